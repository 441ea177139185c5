#!/bin/bash
# The production branch of the build: a folder laid out like the official
# Lua 5.0.2 release (include/, src/*.c, src/lib/*.c) is compiled in place of
# lua50/, with its own headers. The stand-in release is made from lua50/, with
# the C++ guards taken out of lua.h as the release's header has none, so the
# module's C++ code must give the API C linkage itself.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

release="$work/lua-5.0.2"
mkdir -p "$release/include" "$release/src/lib"
sed '/^#ifdef __cplusplus$/,/^#endif$/d' "$source_dir/lua50/lua.h" >"$release/include/lua.h"
grep -q 'extern "C"' "$release/include/lua.h" && { echo "guards still in lua.h"; exit 1; }
cp "$source_dir"/lua50/*.c "$release/src/"
cp "$source_dir"/lua50/*.h "$release/src/"
rm "$release/src/lua.h"
# The release's standard libraries live in src/lib; one stands in for them here.
echo 'int glyphtrove_stand_in_lib;' >"$release/src/lib/lstdlib.c"

cmake -S "$source_dir" -B "$work/build" --toolchain "$source_dir/cmake/i686-w64-mingw32.cmake" \
  -DGLYPHTROVE_LUA_SOURCE_DIR="$release" -DGLYPHTROVE_BUILD_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
grep -q "Lua: official release from $release" "$work/configure.log" || { echo "release not taken"; exit 1; }
cmake --build "$work/build" --target Glyphtrove glyphhost -j8 >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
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
echo "production build: module built against the release folder; other versions refused"
