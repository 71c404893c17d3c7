#!/usr/bin/env bash
# Passes when every library that PROGRAM needs is one of the ALLOWED names (the C and C++
# runtimes), and fails on any other, on a program that needs none, and when readelf fails.
# Usage: check_links.sh PROGRAM ALLOWED... (a name may be a shell pattern)
set -euo pipefail
program=$1
shift
dynamic=$(readelf -d "$program")
needed=$(sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p' <<<"$dynamic")
if [[ -z $needed ]]; then
  echo "no NEEDED entries in $program" >&2
  exit 1
fi
status=0
while read -r library; do
  allowed=no
  for name in "$@"; do
    # shellcheck disable=SC2053 # a name may be a pattern (libasan.so.*)
    [[ $library == $name ]] && allowed=yes
  done
  echo "$library: $allowed"
  [[ $allowed == yes ]] || status=1
done <<<"$needed"
exit $status
