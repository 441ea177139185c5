#!/bin/bash
# Makes a folder laid out like the official Lua 5.0.2 release (COPYRIGHT,
# include/, src/*.c, src/lib/*.c) from the stand-in in lua50/, for building
# and testing the production configuration where the release itself is not
# at hand:
#   make_release_folder.sh SOURCE_DIR OUT_DIR
# lua.h goes to include/; like the release's, it has no C++ guards. The
# folder's COPYRIGHT is lua50's own notice, its README, which carries Lua's
# copyright line and licence notice as the release's COPYRIGHT does.
set -euo pipefail
source_dir=$1
release=$2

# A folder made here before is made afresh; any other folder that holds
# something is left alone.
marker=.made-from-lua50
if [ -n "$(ls -A "$release" 2>/dev/null)" ]; then
  if [ ! -e "$release/$marker" ]; then
    echo "make_release_folder: $release is not empty and was not made here" >&2
    exit 1
  fi
  rm -rf "$release"
fi
mkdir -p "$release/include" "$release/src/lib"
touch "$release/$marker"
cp "$source_dir/lua50/README" "$release/COPYRIGHT"
cp "$source_dir/lua50/lua.h" "$release/include/"
cp "$source_dir"/lua50/*.c "$release/src/"
cp "$source_dir"/lua50/*.h "$release/src/"
rm "$release/src/lua.h"
# The release's standard libraries live in src/lib; one stands in for them here.
echo 'int glyphtrove_stand_in_lib;' >"$release/src/lib/lstdlib.c"
