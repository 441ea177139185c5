#!/bin/bash
# The production branch of the build: a folder laid out like the official
# Lua 5.0.2 release is compiled in place of lua50/, with its own headers.
# The folder is made from lua50/ (make_release_folder.sh), and every target
# is built with the tests on, with the release's layout of headers.
#
# Such a folder still carries the stand-in's mark (LUA_STAND_IN in lua.h): its
# build is a test build, marked in the module and in the zip's name, and the
# same again when built in another folder. The same folder with the mark
# taken out is what the official release looks like to the build: a
# production build, unmarked, whose help page and zip carry the folder's
# licence notice. Other Lua versions are refused, and so is a folder without
# its notice (COPYRIGHT) or with a notice that has no copyright line.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../package/module_kind.sh
source "$source_dir/tests/package/module_kind.sh"
# shellcheck source=../../scripts/lib/jobs.sh
source "$source_dir/scripts/lib/jobs.sh"

release="$work/lua-5.0.2"
make_folder=$source_dir/tests/production/make_release_folder.sh
"$make_folder" "$source_dir" "$release" >/dev/null

# The folder as a user makes it: from any working folder, lua50/ named
# relatively or by default; a run that fails leaves nothing behind, and a
# folder of someone else's is refused untouched.
mkdir "$work/elsewhere" "$work/broken-lua50" "$work/theirs"
(cd "$work/elsewhere" && "$make_folder" "$(realpath --relative-to=. "$source_dir/lua50")" made >/dev/null &&
  "$make_folder" again >/dev/null) || { echo "make_release_folder.sh from another working folder failed"; exit 1; }
diff -r "$release" "$work/elsewhere/made" && diff -r "$release" "$work/elsewhere/again" ||
  { echo "make_release_folder.sh made another folder from another working folder"; exit 1; }
cp "$source_dir"/lua50/{lua.h,lapi.c,README} "$work/broken-lua50/"
ln -s nowhere.c "$work/broken-lua50/lost.c"
touch "$work/theirs/notes.txt"
for operands in "$work/broken-lua50 $work/half" "$source_dir $work/theirs"; do
  # shellcheck disable=SC2086  # two folders
  if "$make_folder" $operands >/dev/null 2>&1; then echo "make_release_folder.sh $operands succeeded"; exit 1; fi
done
[ ! -e "$work/half" ] && [ -z "$(find "$work" -maxdepth 1 -name '.half.new-*')" ] ||
  { echo "a failed make_release_folder.sh left a half-made folder"; exit 1; }
[ "$(ls -A "$work/theirs")" = notes.txt ] || { echo "make_release_folder.sh changed a folder it did not make"; exit 1; }

unmarked="$work/lua-5.0.2-unmarked"
cp -r "$release" "$unmarked"
sed -i '/^#define LUA_STAND_IN /d' "$unmarked/include/lua.h"
cmp -s "$release/include/lua.h" "$unmarked/include/lua.h" && { echo "no stand-in mark in lua.h to take out"; exit 1; }

# configure BUILD LUA_DIR TESTS: configures BUILD against LUA_DIR, with the
# tests ON or OFF; the log is BUILD.log.
configure() {
  cmake -S "$source_dir" -B "$1" --toolchain "$source_dir/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DGLYPHTROVE_LUA_SOURCE_DIR="$2" -DGLYPHTROVE_BUILD_TESTS="$3" >"$1.log" 2>&1 ||
    { cat "$1.log"; exit 1; }
  grep -q "Lua: the release folder $2" "$1.log" || { echo "release $2 not taken"; cat "$1.log"; exit 1; }
}
# build BUILD [TARGET...]: builds TARGETs, or everything.
build() {
  local dir=$1; shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$dir" "${targets[@]}" -j "$(parallel_jobs)" >"$dir.build.log" 2>&1 ||
    { grep -E 'error|undefined' "$dir.build.log" | head -40; tail -20 "$dir.build.log"; exit 1; }
}
# built BUILD NAME: the path of a file of BUILD as its build-info.txt names it
# (MODULE, HELP_PAGE).
built() { sed -n "s/^$2=//p" "$1/build-info.txt"; }
# expect_kind BUILD KIND ZIP_END: the build says it is KIND, names its zip
# NAME-VERSION followed by ZIP_END, and its module is marked so.
expect_kind() {
  local zip
  zip="$(sed -n 's/^NAME=//p' "$1/build-info.txt")-$(sed -n 's/^VERSION=//p' "$1/build-info.txt")$3"
  grep -qx "KIND=$2" "$1/build-info.txt" || { echo "$1 is not a $2 build:"; cat "$1/build-info.txt"; exit 1; }
  grep -qx "ZIP=$zip" "$1/build-info.txt" || { echo "$1 does not name its zip $zip:"; cat "$1/build-info.txt"; exit 1; }
  [ "$(module_kind "$(built "$1" MODULE)")" = "$2" ] || { echo "the module of $1 is not marked as a $2 build"; exit 1; }
}

configure "$work/build" "$release" ON
# (CMake wraps a warning's lines.)
tr -s ' \n' ' ' <"$work/build.log" | grep -q "holds the project's Lua 5.0 stand-in" ||
  { echo "no warning for the stand-in's folder"; cat "$work/build.log"; exit 1; }
build "$work/build"
bash "$source_dir/tests/plugin/check_binary.sh" i686-w64-mingw32-objdump "$(built "$work/build" MODULE)"
expect_kind "$work/build" test -win32-TEST-BUILD.zip
bash "$source_dir/tests/plugin/check_help_page.sh" "$(built "$work/build" HELP_PAGE)" \
  "$(sed -n 's/^VERSION=//p' "$work/build/build-info.txt")" test "$(sed -n 's/^NOTICE=//p' "$work/build/build-info.txt")" ||
  { echo "the help page of the build on the stand-in's release folder fails its check"; exit 1; }

configure "$work/build-again" "$release" OFF
build "$work/build-again" Glyphtrove
cmp "$(built "$work/build" MODULE)" "$(built "$work/build-again" MODULE)" ||
  { echo "the module differs when built again in another folder"; exit 1; }

configure "$work/build-production" "$unmarked" OFF
grep -q "Build: production build" "$work/build-production.log" || { cat "$work/build-production.log"; exit 1; }
build "$work/build-production" Glyphtrove
expect_kind "$work/build-production" production -win32.zip

# The production build's help page and zip: the Licences section names the
# release and the folder's copyright line, the zip holds the notice.
page="$(built "$work/build-production" HELP_PAGE)"
notice=$(sed -n 's/^NOTICE=//p' "$work/build-production/build-info.txt")
version=$(sed -n 's/^VERSION=//p' "$work/build-production/build-info.txt")
bash "$source_dir/tests/plugin/check_help_page.sh" "$page" "$version" production "$notice" ||
  { echo "the production build's help page fails its check"; exit 1; }
bash "$source_dir/tests/plugin/check_help_layout.sh" "$page" "$work/layout" ||
  { echo "the production build's help page fails in the browser"; exit 1; }
zip="$work/$(sed -n 's/^ZIP=//p' "$work/build-production/build-info.txt")"
bash "$source_dir/cmake/package_zip.sh" cmake "$work/build-production" "$zip" "$source_dir" ||
  { echo "the production build's zip cannot be made"; exit 1; }
bash "$source_dir/tests/package/check_zip.sh" "$zip" "$work/unpacked" \
  "$(built "$work/build-production" MODULE)" "$page" "$notice" "$unmarked/COPYRIGHT" ||
  { echo "the production build's zip fails its check"; exit 1; }

# Folders the configure step refuses, each with the reason it must give:
# reason | what is done to a copy of the unmarked folder
refused=(
  'is not Lua 5.0.2|sed -i "s/\"Lua 5\.0\.2\"/\"Lua 5.1.5\"/" include/lua.h'
  'has no COPYRIGHT file|rm COPYRIGHT'
  'holds no copyright line|sed -i "/^Copyright (C)/d" COPYRIGHT'
)
n=0
for case in "${refused[@]}"; do
  reason=${case%%|*} edit=${case#*|}
  n=$((n + 1))
  folder="$work/refused-$n"
  cp -r "$unmarked" "$folder"
  (cd "$folder" && eval "$edit") || { echo "cannot prepare the folder for '$reason'"; exit 1; }
  if cmake -S "$source_dir" -B "$folder.build" --toolchain "$source_dir/cmake/i686-w64-mingw32.cmake" \
       -DGLYPHTROVE_LUA_SOURCE_DIR="$folder" -DGLYPHTROVE_BUILD_TESTS=OFF >"$folder.log" 2>&1; then
    echo "a folder that $reason was accepted"; exit 1
  fi
  # (CMake wraps an error's lines.)
  tr -s ' \n' ' ' <"$folder.log" | grep -qF "$reason" ||
    { echo "the refusal does not say that the folder $reason:"; cat "$folder.log"; exit 1; }
done
echo "production build: every target built against the stand-in's release folder, a marked test build,"
echo "  the same module when built again; without the mark, a production build with the folder's notice"
echo "  in its page and zip; other versions, and folders without a notice, refused"
