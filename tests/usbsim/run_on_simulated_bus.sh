#!/bin/sh
# Runs a test program that uses UsbSimulator: umockdev's preload library redirects its
# sysfs, udev and device-node access to the simulated bus. Under AddressSanitizer that
# library comes ahead of the ASan runtime in the library list, which ASan must be told is
# intended; options already in ASAN_OPTIONS come later and win. Leak checking stays on.
ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
# umockdev's threads read the environment from the moment the simulator exists. A variable the
# program adds after that may make glibc move the environment under them (a program crashed in
# getenv that way); QTest adds this one in qExec, so it is there from the start and qExec only
# sets it again.
QT_QTESTLIB_RUNNING=1
export QT_QTESTLIB_RUNNING
exec umockdev-wrapper "$@"
