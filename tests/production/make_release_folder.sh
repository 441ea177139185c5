#!/bin/bash
# usage: tests/production/make_release_folder.sh [LUA50_DIR] OUT_DIR
#        tests/production/make_release_folder.sh --help
#
# Makes OUT_DIR, a folder laid out like the official Lua 5.0.2 release
# (COPYRIGHT, include/lua.h, src/*.c and *.h, src/lib/), from the project's
# own Lua 5.0 implementation, for building and testing the production
# configuration where the release itself is not at hand. scripts/release
# runs end to end on such a folder; what it builds is a test build (lua.h
# keeps the stand-in's mark, LUA_STAND_IN), and its zip is named so.
#
#   LUA50_DIR  the implementation to lay out: a lua50/ folder, or a folder
#              that holds one (the project's own folder); default the
#              project's lua50/
#   OUT_DIR    the folder to make. One that this script made before is made
#              afresh; any other that holds something is refused.
#
# Both are taken from the working folder. lua.h goes to include/; like the
# release's, it has no C++ guards. The folder's COPYRIGHT is lua50's own
# notice, its README, which carries Lua's copyright line and licence notice
# as the release's COPYRIGHT does. The folder is made whole beside OUT_DIR
# and then renamed into place, so a run that fails leaves nothing half-made.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/cli.sh"
script_operands "$@"
case ${#operands[@]} in
  0) script_refuse "no OUT_DIR given" ;;
  1) lua50=$(dirname "$0")/../../lua50; release=${operands[0]} ;;
  2) lua50=${operands[0]}; release=${operands[1]} ;;
  *) script_refuse "too many arguments: ${operands[*]}" ;;
esac
[ -n "$release" ] || script_refuse "OUT_DIR is the empty text"
[ -d "$lua50" ] || script_refuse "$lua50: no such folder"
[ -f "$lua50/lapi.c" ] || [ ! -f "$lua50/lua50/lapi.c" ] || lua50=$lua50/lua50
[ -f "$lua50/lua.h" ] && [ -f "$lua50/lapi.c" ] && [ -f "$lua50/README" ] ||
  script_refuse "$lua50 is not the project's lua50/ (nor a folder that holds it): it lacks lua.h, lapi.c or README"

# A folder made here before is made afresh; any other folder that holds
# something is left alone.
marker=.made-from-lua50
if [ -e "$release" ] && [ ! -d "$release" ]; then
  script_refuse "$release is a file, not a folder"
elif [ -n "$(ls -A "$release" 2>/dev/null)" ] && [ ! -e "$release/$marker" ]; then
  script_refuse "$release is not empty and was not made here"
fi

parent=$(dirname -- "$release")
mkdir -p -- "$parent"
new=$(mktemp -d "$parent/.$(basename -- "$release").new-XXXXXX")
trap 'rm -rf -- "$new"' EXIT
mkdir -p "$new/include" "$new/src/lib"
touch "$new/$marker"
cp "$lua50/README" "$new/COPYRIGHT"
cp "$lua50/lua.h" "$new/include/"
cp "$lua50"/*.c "$lua50"/*.h "$new/src/"
rm "$new/src/lua.h"
# The release's standard libraries live in src/lib; one stands in for them here.
echo 'int glyphtrove_stand_in_lib;' >"$new/src/lib/lstdlib.c"
chmod 755 "$new"
rm -rf -- "$release"
mv -- "$new" "$release"
trap - EXIT
echo "$release: lua50/ laid out like the Lua 5.0.2 release (a test build's Lua: lua.h carries LUA_STAND_IN)"
