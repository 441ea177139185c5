#!/bin/bash
# The same commit built twice gives the same bytes:
#   check_reproducible.sh CMAKE SOURCE_DIR BUILD_DIR SETTINGS MODULE ZIP [LUA_DIR]
# Configures a second build folder with SETTINGS (an initial cache made from
# BUILD_DIR's), builds only the module there and packs its zip; both must be
# byte for byte the MODULE and ZIP of BUILD_DIR. Neither folder's path, nor
# the source's or LUA_DIR's, may appear in the module.
set -uo pipefail
cmake=$1 source=$2 build=$3 settings=$4 module=$5 zip=$6 lua=${7:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
again="$work/build-again"
# shellcheck source=../../scripts/lib/jobs.sh
source "$source/scripts/lib/jobs.sh"
fail=0
problem() { echo "$*"; fail=1; }

"$cmake" -S "$source" -B "$again" -C "$settings" -DGLYPHTROVE_BUILD_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$again" --target Glyphtrove -j "$(parallel_jobs)" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
bash "$source/cmake/package_zip.sh" "$cmake" "$again" "$work/again.zip" "$source" 2>"$work/zip.log" ||
  { cat "$work/zip.log"; exit 1; }

# same FIRST SECOND LABEL: the two files are equal, else where they differ.
same() {
  cmp -s "$1" "$2" && return
  problem "$3 differs between the two builds: $(cmp -l "$1" "$2" 2>&1 | wc -l) bytes, first at $(cmp "$1" "$2" 2>&1 | sed 's/.*differ: //')"
}
same "$module" "$(sed -n 's/^MODULE=//p' "$again/build-info.txt")" "the module"
same "$zip" "$work/again.zip" "the zip"

for path in "$source" "$build" "$again" ${lua:+"$lua"}; do
  grep -qaF -- "$path" "$module" && problem "the module holds the path $path"
done
[ $fail -eq 0 ] && echo "built again in $again: the same module ($(stat -c %s "$module") bytes) and zip ($(stat -c %s "$zip") bytes)"
exit $fail
