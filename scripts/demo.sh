#!/usr/bin/env bash
# The main job: installs what is missing, builds the filter, turns a sample label (a PDF) into a
# CUPS raster with CUPS's real filter chain and the project's printer description file, runs the
# filter on it, and leaves the printer command stream and a PNG preview of what the printer
# would print. Extra arguments go to cupsfilter, e.g. -o PageSize=Label72x50 -o PrintDensity=8.
#   SAMPLE=path/to/label.pdf ./scripts/demo.sh     another input document
#   OUT=folder ./scripts/demo.sh                   another output folder (default: out/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export PATH="$PATH:/usr/sbin:/sbin"  # cupsfilter lives in /usr/sbin
./scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tavrin-portable-printer-filter tavrin-decode-stream

sample=${SAMPLE:-$root/filter/tests/data/sample-label.pdf}
out=${OUT:-$root/out}
mkdir -p "$out"
out=$(cd "$out" && pwd)
ppd=$root/installer/resources/tavrin-portable-printer.ppd

echo "== CUPS filter chain: $(basename "$sample") -> CUPS raster"
cupsfilter -p "$ppd" -m application/vnd.cups-raster "$@" "$sample" >"$out/label.ras" 2>"$out/cupsfilter.log" || {
  echo "cupsfilter failed; see $out/cupsfilter.log" >&2
  exit 1
}

echo "== Label printer filter: CUPS raster -> printer command stream"
status=0
build/filter/tavrin-portable-printer-filter 1 "$(id -un)" "$(basename "$sample")" 1 "" "$out/label.ras" \
  >"$out/label.prn" 2>"$out/filter.log" || status=$?
tail -n 1 "$out/filter.log"
if [ "$status" -ne 0 ]; then
  echo "the filter ended with status $status; see $out/filter.log" >&2
  exit "$status"
fi

echo "== Decoded command stream"
build/tests/tools/tavrin-decode-stream "$out/label.prn" "$out/label.png" | tee "$out/summary.txt"

cat <<DONE

Outputs in $out:
  label.ras        CUPS raster made by cupsfilter from $(basename "$sample")
  label.prn        the printer command stream (what CUPS would send to the printer)
  label.png        preview of what the printer would print
  filter.log       the filter's log, as CUPS would record it
  summary.txt      the decoded stream's commands and settings
  cupsfilter.log   the CUPS filter chain's log
DONE
