#!/bin/bash
# The production branch of the build: a folder laid out like the official
# Lua 5.0.2 release is compiled in place of lua50/, with its own headers.
# The folder is made from lua50/ (make_release_folder.sh), its lua.h without
# C++ guards, and every target is built with the tests on, so that all C++
# code must reach the API through lua_c_api.h.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

release="$work/lua-5.0.2"
bash "$source_dir/tests/production/make_release_folder.sh" "$source_dir" "$release"

cmake -S "$source_dir" -B "$work/build" --toolchain "$source_dir/cmake/i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DGLYPHTROVE_LUA_SOURCE_DIR="$release" -DGLYPHTROVE_BUILD_TESTS=ON \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
grep -q "Lua: official release from $release" "$work/configure.log" || { echo "release not taken"; exit 1; }
cmake --build "$work/build" -j8 >"$work/build.log" 2>&1 || { grep -E 'error|undefined' "$work/build.log" | head -40; tail -20 "$work/build.log"; exit 1; }
bash "$source_dir/tests/plugin/check_binary.sh" i686-w64-mingw32-objdump "$work/build/plugin/Glyphtrove.lmd"

# A folder that is not a 5.0.2 release is refused at configure time.
mkdir -p "$work/not-lua/include" "$work/not-lua/src"
echo '#define LUA_VERSION "Lua 5.1.5"' >"$work/not-lua/include/lua.h"
touch "$work/not-lua/src/lapi.c"
if cmake -S "$source_dir" -B "$work/build2" --toolchain "$source_dir/cmake/i686-w64-mingw32.cmake" \
     -DGLYPHTROVE_LUA_SOURCE_DIR="$work/not-lua" -DGLYPHTROVE_BUILD_TESTS=OFF >"$work/configure2.log" 2>&1; then
  echo "a Lua 5.1 folder was accepted"; exit 1
fi
grep -q "is not Lua 5.0.2" "$work/configure2.log" || { cat "$work/configure2.log"; exit 1; }
echo "production build: every target built against the release folder; other versions refused"
