#!/bin/sh
# Runs a test program that uses UsbSimulator: umockdev's preload library redirects its
# sysfs, udev and device-node access to the simulated bus. Under AddressSanitizer that
# library comes ahead of the ASan runtime in the library list, which ASan must be told is
# intended; options already in ASAN_OPTIONS come later and win. Leak checking stays on.
ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
exec umockdev-wrapper "$@"
