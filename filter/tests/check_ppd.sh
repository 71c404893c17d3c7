#!/usr/bin/env bash
# cupstestppd over the queue's printer description file, with the built filter in place under a
# private root so that the filter declaration is checked too. Usage: check_ppd.sh PPD FILTER
set -euo pipefail
ppd=$1
filter=$2
# cupstestppd accepts a filter only when root owns it, so the check needs root.
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root (cupstestppd checks that root owns the filter)"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root$(cups-config --serverbin)/filter"
install -m 755 "$filter" "$root$(cups-config --serverbin)/filter/tavrin-portable-printer-filter"
cupstestppd -R "$root" "$ppd"
