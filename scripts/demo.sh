#!/usr/bin/env bash
# The main job. Installs what is missing, builds, and shows the driver at work:
#   ./scripts/demo.sh [road]        the installer's whole road: the real installer program,
#                                   offscreen with real waits, walked through its window against
#                                   a simulated printer on USB, a private CUPS scheduler and the
#                                   printer's raw port on a loopback address: the terms, the
#                                   printer named "Shop Labels" and set up for Wi-Fi, the filter
#                                   and the queue installed, the test label printed at once, the
#                                   horizontal offset set to +2 mm and the label printed again,
#                                   Finish. Leaves a picture of every page as it was shown, the
#                                   installer's log, the printed labels as PNGs and a summary in
#                                   out/road/. Needs root (the private scheduler); run as another
#                                   user it asks sudo.
#   ./scripts/demo.sh usb           the same for a printer set up for USB, plugged in after the
#                                   welcome page; the label goes through CUPS's own usb backend.
#   ./scripts/demo.sh filter [ARGS] the filter alone: turns a sample label (a PDF) into a CUPS
#                                   raster with CUPS's real filter chain and the project's printer
#                                   description file, runs the filter on it, and leaves the printer
#                                   command stream and a PNG preview of the label in out/. ARGS go
#                                   to cupsfilter, e.g. -o PageSize=Label72x50 -o PrintDensity=8.
#   SAMPLE=path/to/label.pdf ./scripts/demo.sh filter   another input document
#   OUT=folder ./scripts/demo.sh                        another output folder (default: out/)
#   JOBS=N ./scripts/demo.sh                            build with N jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export PATH="$PATH:/usr/sbin:/sbin"  # cupsd and cupsfilter live in /usr/sbin
mode=${1:-road}
[ $# -gt 0 ] && shift
case "$mode" in
  road | usb | filter) ;;
  *) echo "usage: $0 [road | usb | filter [cupsfilter arguments]]" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(nproc)}
./scripts/deps.sh

out=${OUT:-$root/out}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

filter_demo() {
  cmake --build build -j "$jobs" --target tavrin-portable-printer-filter tavrin-decode-stream
  local sample=${SAMPLE:-$root/filter/tests/data/sample-label.pdf}
  local ppd=$root/installer/resources/tavrin-portable-printer.ppd

  echo "== CUPS filter chain: $(basename "$sample") -> CUPS raster"
  cupsfilter -p "$ppd" -m application/vnd.cups-raster "$@" "$sample" >"$out/label.ras" 2>"$out/cupsfilter.log" || {
    echo "cupsfilter failed; see $out/cupsfilter.log" >&2
    exit 1
  }

  echo "== Label printer filter: CUPS raster -> printer command stream"
  local status=0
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
}

road_demo() {
  local road=$1
  cmake --build build -j "$jobs" --target tavrin-road
  rm -rf "$out/road"
  local runner=(tests/usbsim/run_on_simulated_bus.sh build/tests/road/tavrin-road --out "$out/road" "$road")
  echo "== The installer's road ($road), offscreen with real waits"
  if [ "$(id -u)" -eq 0 ]; then
    "${runner[@]}"
  else
    if ! command -v sudo >/dev/null; then
      echo "the road starts a private CUPS scheduler, which needs root: run this as root, or install sudo" >&2
      exit 1
    fi
    echo "(the private CUPS scheduler needs root: asking sudo)"
    local status=0
    sudo "${runner[@]}" || status=$?
    sudo chown -R "$(id -u):$(id -g)" "$out/road"
    [ "$status" -eq 0 ] || exit "$status"
  fi
  cat <<DONE

Outputs in $out/road:
  pages/           a picture of every page of the installer as it was shown (pages.txt lists them)
  log.txt          the installer's log (its standard output; stderr.txt holds its standard error)
  label-*.png      the test labels as the printer received them, decoded
  summary.txt      the exit status, the event loop's lateness, the queue and the labels
DONE
}

case "$mode" in
  filter) filter_demo "$@" ;;
  road) road_demo wifi ;;
  usb) road_demo usb ;;
esac
