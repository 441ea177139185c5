#!/bin/bash
# A checking build is never packaged:
#   check_not_packaged.sh CMAKE BUILD_DIR WORK_DIR MODULE SOURCE_DIR
# it has no zip target, cmake --install refuses it (the plug-in and the
# tools alike) and installs nothing, the zip packer fails on it and leaves no
# zip, its build-info.txt names no zip, and its module is marked as a test
# build whose SpecialBuild entry says it is a checking build.
set -uo pipefail
cmake=$1 build=$2 work=$3 module=$4 source_dir=$5
source "$(dirname "$0")/module_kind.sh"
fail=0
problem() { echo "$*"; fail=1; }

rm -rf "$work"
mkdir -p "$work"

"$cmake" --build "$build" --target zip >"$work/zip-target.log" 2>&1 &&
  problem "the checking build has a zip target: $(tail -3 "$work/zip-target.log")"

for component in "" plugin tools; do
  prefix="$work/install-${component:-all}"
  "$cmake" --install "$build" --prefix "$prefix" ${component:+--component "$component"} >"$prefix.log" 2>&1 &&
    problem "cmake --install ${component:+--component $component }took the checking build"
  grep -q "CHECKING BUILD" "$prefix.log" || problem "cmake --install ${component:+--component $component }does not say why: $(cat "$prefix.log")"
  [ -z "$(find "$prefix" -type f 2>/dev/null)" ] || problem "cmake --install ${component:+--component $component }wrote $(find "$prefix" -type f)"
done

bash "$source_dir/cmake/package_zip.sh" "$cmake" "$build" "$work/Glyphtrove.zip" "$source_dir" >"$work/package.log" 2>&1 &&
  problem "the zip packer took the checking build"
[ ! -e "$work/Glyphtrove.zip" ] || problem "the zip packer left $work/Glyphtrove.zip"

grep -qx 'CHECKING=1' "$build/build-info.txt" && grep -qx 'KIND=test' "$build/build-info.txt" &&
  grep -qx 'ZIP=' "$build/build-info.txt" ||
  problem "build-info.txt does not say a checking test build without a zip: $(cat "$build/build-info.txt")"

[ "$(module_kind "$module")" = test ] || problem "the module is not marked as a test build"
strings -el "$module" | grep -q '^Checking build' ||
  problem "the module's SpecialBuild entry does not say a checking build: $(strings -el "$module" | grep -A1 -x SpecialBuild)"

[ $fail -eq 0 ] && echo "checking build: no zip target, cmake --install and the packer refuse it, marked as a checking test build"
exit $fail
