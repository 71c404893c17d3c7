#!/usr/bin/env bash
# Rewrites the fuzz seed corpus and the hostile regression inputs (files saved from fuzzer
# findings in regression/ are left alone).
#   tests/fuzz/make-seeds.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-fuzz-seeds}

cmake -S "$root" -B "$build" -G Ninja -DTAVRIN_BUILD_INSTALLER=OFF >/dev/null
cmake --build "$build" --target tavrin_fuzz_seeds
"$build/tests/fuzz/tavrin_fuzz_seeds" "$here/corpus" "$here/regression"

# One label from CUPS's own filter chain: a text file through cupsfilter with the project PPD.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Tavrin label\n\nPART-4711   qty 3\nLot 2026-12\n' > "$work/label.txt"
cupsfilter -p "$root/installer/resources/tavrin-portable-printer.ppd" \
  -m application/vnd.cups-raster -o PageSize=Label72x25 -o PrintDensity=8 -o HorizontalOffset=OffsetMinus2 \
  "$work/label.txt" > "$here/corpus/cups-chain-text.ras" 2> "$work/cupsfilter.log" \
  || { cat "$work/cupsfilter.log" >&2; exit 1; }
du -sh "$here/corpus" "$here/regression"
