#!/bin/bash
# scripts/release where it must stop: check_release_script.sh SOURCE_DIR
#  - a wrong command line exits with 2 and creates nothing;
#  - a folder that is not Lua 5.0.2 stops the run at its configure step,
#    which the message names, and OUT_DIR keeps exactly what it held.
# (A run that passes takes the whole suite; it is not repeated here.)
set -uo pipefail
source_dir=$1
release="$source_dir/scripts/release"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

mkdir -p "$work/not-lua/include" "$work/not-lua/src"
echo '#define LUA_VERSION "Lua 5.1.5"' >"$work/not-lua/include/lua.h"
touch "$work/not-lua/src/lapi.c"

# Command lines that are wrong, each with the text its message must hold.
cases=(
  "no LUA_RELEASE_DIR|"
  "unknown option --frobnicate|--frobnicate $work/not-lua"
  "is no folder|$work/absent"
  "too many arguments|$work/not-lua $work/out extra"
  "is inside the work folder|--build $work/w $work/not-lua $work/w/out"
  "is inside OUT_DIR|--build $work/out/w $work/not-lua $work/out"
)
for c in "${cases[@]}"; do
  expected=${c%%|*}
  read -ra args <<<"${c#*|}"
  err=$("$release" "${args[@]}" 2>&1 >/dev/null)
  status=$?
  [ $status -eq 2 ] || problem "release ${args[*]}: exit $status, expected 2"
  grep -qF -- "$expected" <<<"$err" || problem "release ${args[*]}: no '$expected' in: $err"
  [ ! -e "$work/out" ] && [ ! -e "$work/w" ] || problem "release ${args[*]}: created a folder"
done

# A failing step: OUT_DIR holds an earlier result, which stays as it was.
mkdir -p "$work/out"
echo "an earlier zip" >"$work/out/Glyphtrove-1.0.0.0-win32.zip"
echo "0000  Glyphtrove-1.0.0.0-win32.zip" >"$work/out/SHA256SUMS"
before=$(cd "$work/out" && find . -printf '%p %s %T@\n' | sort && cat ./*)
err=$("$release" --build "$work/w" "$work/not-lua" "$work/out" 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] || problem "release on a Lua 5.1 folder: exit $status, expected 1"
grep -q "step 'configure' failed; nothing was written to $work/out" <<<"$err" ||
  problem "release on a Lua 5.1 folder does not name the failing step:"$'\n'"$err"
grep -q "is not Lua 5.0.2" <<<"$err" || problem "release on a Lua 5.1 folder does not show why:"$'\n'"$err"
after=$(cd "$work/out" && find . -printf '%p %s %T@\n' | sort && cat ./*)
[ "$before" = "$after" ] || problem "OUT_DIR changed:"$'\n'"$before"$'\n'"--- now:"$'\n'"$after"
[ $fail -eq 0 ] && echo "release: ${#cases[@]} wrong command lines refused; a failing configure step named, OUT_DIR untouched"
exit $fail
