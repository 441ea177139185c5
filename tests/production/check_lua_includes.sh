#!/bin/bash
# C++ reaches the Lua API only through luaapi/lua_c_api.h. The official
# release's headers have no C++ guards: a C++ file (or a header that C++
# code includes) that includes lua.h itself gives the API C++ linkage and
# does not link; this check names the file at once. C files and the
# stand-in's own sources include lua.h.
#   check_lua_includes.sh SOURCE_DIR
# Checks the tracked files of SOURCE_DIR, then a planted tree, on which the
# check must find exactly the planted includes.
set -euo pipefail
source_dir=$1

# Lines "file:line: text" of the C++ files and headers of a tree that include
# a Lua header directly.
direct_lua_includes() {
  local tree=$1
  (
    cd "$tree"
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      git ls-files -z
    else
      find . -type f -printf '%P\0'
    fi
  ) | grep -zE '\.(cpp|cc|cxx|hpp|hh|h)$' | grep -zvE '^(lua50/|luaapi/lua_c_api\.h$)' |
    (cd "$tree" && xargs -0 -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?(lua|lualib|lauxlib)\.h[">]' /dev/null) || true
}

found=$(direct_lua_includes "$source_dir")
if [ -n "$found" ]; then
  echo "C++ code includes a Lua header directly; include \"lua_c_api.h\" instead:"
  echo "$found"
  exit 1
fi

# The planted tree: two direct includes from C++, and the includes that are allowed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lua50" "$work/luaapi" "$work/host"
printf '#include <string>\n#include "lua.h"\n' >"$work/host/planted.cpp"
printf '// shared with C\n#  include <lualib.h>\n' >"$work/host/planted.h"
printf '#include "lua_c_api.h"  /* not lua.h */\n' >"$work/host/door.cpp"
printf '#include "lua.h"\n' >"$work/host/callbacks.c"
printf '#include "lua.h"\n' >"$work/lua50/lapi.c"
printf '#include "lua.h"\n' >"$work/lua50/lstate.h"
printf 'extern "C" {\n#include "lua.h"\n}\n' >"$work/luaapi/lua_c_api.h"
git -C "$work" init -q
git -C "$work" add .
planted=$(direct_lua_includes "$work" | sort)
expected=$(printf '%s\n' 'host/planted.cpp:2:#include "lua.h"' 'host/planted.h:2:#  include <lualib.h>')
if [ "$planted" != "$expected" ]; then
  echo "the check does not find exactly the planted includes:"
  diff <(echo "$expected") <(echo "$planted") || true
  exit 1
fi
echo "no C++ file includes a Lua header directly (and the planted ones are found)"
