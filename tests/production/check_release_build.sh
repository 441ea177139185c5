#!/bin/bash
# The production branch of the build: a Lua 5.0.2 release folder compiled in
# place of lua50/, with its own headers. Checked from Linux:
#   check_release_build.sh SOURCE_DIR RELEASE=DIR SUITE_LUA=DIR
# RELEASE is the official Lua 5.0.2 release (empty: none at hand), SUITE_LUA
# the release folder that the suite's own build is on (empty: lua50/).
#
#  - lua50/ laid out like the release (make_release_folder.sh, which makes
#    such a folder from any working folder and never leaves half of one)
#    keeps the stand-in's mark, LUA_STAND_IN: its build is a test build,
#    warned of when configured, marked in the module, the help page and the
#    zip's name;
#  - the production build on RELEASE: every target, tests included, built
#    against the release's own headers (unless the suite's own build is on
#    RELEASE: it is that build, and the module alone is built here), an
#    unmarked module whose help page and zip carry the release's licence
#    notice, the same module again when built in another folder (which
#    package_reproducible shows in a suite on RELEASE). Other Lua versions,
#    and folders without a notice or whose notice has no copyright line,
#    are refused, each with its reason.
# Without RELEASE, the production build is tried on lua50/ laid out like the
# release with the mark taken out, and the check says so: lua50/ behaves like
# the release, but only the release shows that the build takes it.
set -euo pipefail
source_dir=$1
release=${2#RELEASE=}
suite_lua=${3#SUITE_LUA=}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../package/module_kind.sh
source "$source_dir/tests/package/module_kind.sh"
# shellcheck source=../../scripts/lib/jobs.sh
source "$source_dir/scripts/lib/jobs.sh"

stand_in="$work/lua-5.0.2-stand-in"
make_folder=$source_dir/tests/production/make_release_folder.sh
"$make_folder" "$source_dir" "$stand_in" >/dev/null

# The folder as a user makes it: from any working folder, lua50/ named
# relatively or by default; a run that fails leaves nothing behind, and a
# folder of someone else's is refused untouched.
mkdir "$work/elsewhere" "$work/broken-lua50" "$work/theirs"
(cd "$work/elsewhere" && "$make_folder" "$(realpath --relative-to=. "$source_dir/lua50")" made >/dev/null &&
  "$make_folder" again >/dev/null) || { echo "make_release_folder.sh from another working folder failed"; exit 1; }
diff -r "$stand_in" "$work/elsewhere/made" && diff -r "$stand_in" "$work/elsewhere/again" ||
  { echo "make_release_folder.sh made another folder from another working folder"; exit 1; }
cp "$source_dir"/lua50/{lua.h,lapi.c,README} "$work/broken-lua50/"
ln -s nowhere.c "$work/broken-lua50/lost.c"
touch "$work/theirs/notes.txt"
for operands in "$work/broken-lua50 $work/half" "$source_dir $work/theirs"; do
  # shellcheck disable=SC2086  # two folders
  if "$make_folder" $operands >/dev/null 2>&1; then echo "make_release_folder.sh $operands succeeded"; exit 1; fi
done
[ ! -e "$work/half" ] && [ -z "$(find "$work" -maxdepth 1 -name '.half.new-*')" ] ||
  { echo "make_release_folder.sh left a half-made folder"; exit 1; }
[ "$(ls -A "$work/theirs")" = notes.txt ] || { echo "make_release_folder.sh changed a folder it did not make"; exit 1; }

# The production folder: the release, or the stand-in's folder without its mark.
if [ -n "$release" ]; then
  release=$(realpath -- "$release")
  ! grep -q '^#define LUA_STAND_IN ' "$release/include/lua.h" 2>/dev/null ||
    { echo "$release holds lua50/ laid out like the release, not the official Lua 5.0.2 release"; exit 1; }
  production_on="the Lua 5.0.2 release in $release"
else
  release="$work/lua-5.0.2-unmarked"
  cp -r "$stand_in" "$release"
  sed -i '/^#define LUA_STAND_IN /d' "$release/include/lua.h"
  cmp -s "$stand_in/include/lua.h" "$release/include/lua.h" && { echo "no stand-in mark in lua.h to take out"; exit 1; }
  production_on="lua50/ laid out like the release, its mark taken out: NO OFFICIAL LUA 5.0.2 RELEASE AT HAND"
  echo "production build: no official Lua 5.0.2 release at hand (GLYPHTROVE_LUA_RELEASE, GLYPHTROVE_TEST_LUA_RELEASE):"
  echo "  the production build is tried on lua50/ laid out like the release, with the stand-in's mark taken out"
fi
[ -z "$suite_lua" ] || suite_lua=$(realpath -- "$suite_lua")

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
# built BUILD NAME: what BUILD's build-info.txt says of NAME (MODULE, HELP_PAGE ...).
built() { sed -n "s/^$2=//p" "$1/build-info.txt"; }
# expect_kind BUILD KIND ZIP_END: the build says it is KIND, names its zip
# NAME-VERSION followed by ZIP_END, and its module is marked so.
expect_kind() {
  local zip
  zip="$(built "$1" NAME)-$(built "$1" VERSION)$3"
  grep -qx "KIND=$2" "$1/build-info.txt" || { echo "$1 is not a $2 build:"; cat "$1/build-info.txt"; exit 1; }
  grep -qx "ZIP=$zip" "$1/build-info.txt" || { echo "$1 does not name its zip $zip:"; cat "$1/build-info.txt"; exit 1; }
  [ "$(module_kind "$(built "$1" MODULE)")" = "$2" ] || { echo "the module of $1 is not marked as a $2 build"; exit 1; }
}
# check_page BUILD KIND: the build's help page passes the page's check for KIND.
check_page() {
  bash "$source_dir/tests/plugin/check_help_page.sh" "$(built "$1" HELP_PAGE)" "$(built "$1" VERSION)" "$2" \
    "$(built "$1" NOTICE)" || { echo "the help page of $1 fails its check"; exit 1; }
}

# The stand-in's folder: a test build, and said to be one.
configure "$work/build-stand-in" "$stand_in" OFF
# (CMake wraps a warning's lines.)
tr -s ' \n' ' ' <"$work/build-stand-in.log" | grep -q "holds the project's Lua 5.0 stand-in" ||
  { echo "no warning for the stand-in's folder"; cat "$work/build-stand-in.log"; exit 1; }
build "$work/build-stand-in" Glyphtrove
expect_kind "$work/build-stand-in" test -win32-TEST-BUILD.zip
check_page "$work/build-stand-in" test

# The production build. Every target compiles against the release's headers,
# which have no C++ guards, unless the suite's own build has just done so.
production="$work/build-production"
if [ "$suite_lua" = "$release" ]; then
  configure "$production" "$release" OFF
  build "$production" Glyphtrove
else
  configure "$production" "$release" ON
  build "$production"
fi
grep -q "Build: production build" "$production.log" || { cat "$production.log"; exit 1; }
bash "$source_dir/tests/plugin/check_binary.sh" i686-w64-mingw32-objdump "$(built "$production" MODULE)"
expect_kind "$production" production -win32.zip
if [ "$suite_lua" != "$release" ]; then
  configure "$work/build-again" "$release" OFF
  build "$work/build-again" Glyphtrove
  cmp "$(built "$production" MODULE)" "$(built "$work/build-again" MODULE)" ||
    { echo "the module differs when built again in another folder"; exit 1; }
fi

# Its help page and zip: the Licences section names the release and the
# folder's copyright line, the zip holds the notice.
check_page "$production" production
bash "$source_dir/tests/plugin/check_help_layout.sh" "$(built "$production" HELP_PAGE)" "$work/layout" ||
  { echo "the production build's help page fails in the browser"; exit 1; }
zip="$work/$(built "$production" ZIP)"
bash "$source_dir/cmake/package_zip.sh" cmake "$production" "$zip" "$source_dir" ||
  { echo "the production build's zip cannot be made"; exit 1; }
bash "$source_dir/tests/package/check_zip.sh" "$zip" "$work/unpacked" "$(built "$production" MODULE)" \
  "$(built "$production" HELP_PAGE)" "$(built "$production" NOTICE)" "$release/COPYRIGHT" ||
  { echo "the production build's zip fails its check"; exit 1; }

# Folders the configure step refuses, each a copy of the production folder
# (the release is never written to) changed as the case says:
# reason | what is done to the copy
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
  cp -r "$release" "$folder"
  chmod -R u+w "$folder"
  (cd "$folder" && eval "$edit") || { echo "cannot prepare the folder for '$reason'"; exit 1; }
  if cmake -S "$source_dir" -B "$folder.build" --toolchain "$source_dir/cmake/i686-w64-mingw32.cmake" \
       -DGLYPHTROVE_LUA_SOURCE_DIR="$folder" -DGLYPHTROVE_BUILD_TESTS=OFF >"$folder.log" 2>&1; then
    echo "a folder that $reason was accepted"; exit 1
  fi
  # (CMake wraps an error's lines.)
  tr -s ' \n' ' ' <"$folder.log" | grep -qF "$reason" ||
    { echo "the refusal does not say that the folder $reason:"; cat "$folder.log"; exit 1; }
done
echo "production build on $production_on:"
if [ "$suite_lua" = "$release" ]; then
  echo "  the module (every target is the suite's own build), unmarked, with the folder's notice in its page and zip;"
else
  echo "  every target built, an unmarked module, the same when built again, the folder's notice in its page and zip;"
fi
echo "  other versions, and folders without a notice, refused; lua50/ laid out like the release: a marked test build"
