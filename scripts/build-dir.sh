# Sourced by build.sh, test.sh and run.sh: the build folder in $build, and for a sanitizer
# build the runtime options its programs need.
if [ "${OMBREL_SANITIZE:-0}" = 1 ]; then
  build=${OMBREL_BUILD_DIR:-$top/build-sanitize}
  # Stop at the first fault with its stack. Leak reports are off: the desktop libraries keep
  # allocations of their own until the process ends, which are no fault of the program.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:strict_string_checks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
else
  build=${OMBREL_BUILD_DIR:-$top/build}
fi
