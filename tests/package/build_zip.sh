#!/bin/bash
# Builds the distributed zip with CPack from the build's configuration into a
# folder of its own (the build folder's own package output stays untouched):
#   build_zip.sh CPACK BUILD_DIR OUT_DIR ZIP_NAME
# OUT_DIR then holds ZIP_NAME and no other zip. Like the package target,
# CPack first brings the build up to date (its preinstall step builds all):
# after a full build that is only a check.
set -uo pipefail
cpack=$1 build=$2 out=$3 name=$4
rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
zips=$(cd "$out" && ls -1 -- *.zip 2>/dev/null)
if [ "$zips" != "$name" ]; then
  echo "CPack made '${zips//$'\n'/ }', expected $name"; cat "$out/cpack.log"; exit 1
fi
echo "CPack made $name ($(stat -c %s "$out/$name") bytes)"
