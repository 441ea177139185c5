#!/bin/bash
# The C run-time setting where it is chosen, checked from Linux:
#   check_crt_setting.sh SOURCE_DIR crt_host_NAME=PATH...
#  - configuring with a GLYPHTROVE_CRT the build cannot target is refused;
#  - scripts/release --crt and --host-exe: a wrong --crt and a host that
#    imports no run-time, two, or one that cannot be targeted stop the run
#    before anything is built, saying why; a host's run-time, or --crt,
#    reaches the configure step. (Those runs are stopped at that step by a
#    Lua folder that is not 5.0.2; a run that passes takes the whole suite.)
set -uo pipefail
source_dir=$1
shift
declare -A host
for fixture in "$@"; do
  name=${fixture%%=*}
  host[${name#crt_host_}]=${fixture#*=}
done
release="$source_dir/scripts/release"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

# CMake refuses a run-time it cannot target, naming those it can.
if cmake -S "$source_dir" -B "$work/configure" --toolchain "$source_dir/cmake/i686-w64-mingw32.cmake" \
     -DGLYPHTROVE_CRT=msvcr120 -DGLYPHTROVE_BUILD_TESTS=OFF >"$work/configure.log" 2>&1; then
  problem "GLYPHTROVE_CRT=msvcr120 was accepted"
fi
# (CMake wraps a message's lines.)
grep -q "GLYPHTROVE_CRT=msvcr120 is not a C run-time this build can target; choose one of msvcrt, msvcr71, msvcr80, msvcr90, msvcr100" \
  <<<"$(tr -s ' \n' ' ' <"$work/configure.log")" ||
  problem "no clear refusal of GLYPHTROVE_CRT=msvcr120:"$'\n'"$(cat "$work/configure.log")"

mkdir -p "$work/not-lua/include" "$work/not-lua/src"
echo '#define LUA_VERSION "Lua 5.1.5"' >"$work/not-lua/include/lua.h"
touch "$work/not-lua/src/lapi.c"
echo "not a program" >"$work/notes.exe"

# Runs that stop before the build: exit status|text of the message|options.
refused=(
  "2|--crt msvcr120 is not a C run-time this build can target; choose one of msvcrt msvcr71 msvcr80 msvcr90 msvcr100|--crt msvcr120"
  "2|--host-exe $work/absent.exe is no file|--host-exe $work/absent.exe"
  "2|--host-exe needs a file|--host-exe="
  "1|$work/notes.exe is not a Windows program|--host-exe $work/notes.exe"
  "1|imports no C run-time DLL: its run-time is linked in statically, so no module can share its heap|--host-exe ${host[static]}"
  "1|imports more than one C run-time DLL (msvcr71.dll, msvcrt.dll): which one its Lua library uses cannot be told from its imports|--host-exe ${host[two]}"
  "1|imports msvcr120.dll, a C run-time this build cannot target (it can: msvcrt msvcr71 msvcr80 msvcr90 msvcr100)|--host-exe ${host[msvcr120]}"
  "1|imports ucrtbase.dll, a C run-time this build cannot target|--host-exe ${host[ucrt]}"
  "1|imports msvcr71.dll, but --crt names msvcrt|--crt msvcrt --host-exe ${host[msvcr71]}"
)
for c in "${refused[@]}"; do
  IFS='|' read -r expected_status expected options <<<"$c"
  read -ra args <<<"$options"
  err=$("$release" --build "$work/w" "${args[@]}" "$work/not-lua" "$work/out" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq "$expected_status" ] || problem "release $options: exit $status, expected $expected_status"
  grep -qF -- "$expected" <<<"$err" || problem "release $options: no '$expected' in:"$'\n'"$err"
  if [ "$expected_status" -eq 1 ]; then
    grep -q "step 'host' failed" <<<"$err" || problem "release $options: not stopped at the host step:"$'\n'"$err"
  fi
  [ ! -e "$work/w/release-configure.log" ] || problem "release $options: went on to configure"
  [ ! -e "$work/out" ] || problem "release $options: created OUT_DIR"
  rm -rf "$work/w"
done

# Runs whose run-time reaches the configure step: expected run-time|options.
chosen=(
  "msvcr71|--host-exe ${host[msvcr71]}"
  "msvcrt|--host-exe ${host[msvcrt]}"
  "msvcr100|--crt msvcr100 --host-exe ${host[msvcr100]}"
  "msvcr80|--crt msvcr80"
)
for c in "${chosen[@]}"; do
  IFS='|' read -r expected options <<<"$c"
  read -ra args <<<"$options"
  err=$("$release" --build "$work/w" "${args[@]}" "$work/not-lua" "$work/out" 2>&1 >/dev/null)
  grep -q "step 'configure' failed" <<<"$err" || problem "release $options: did not reach configure:"$'\n'"$err"
  grep -q -- "-- C run-time: $expected.dll" "$work/w/release-configure.log" 2>/dev/null ||
    problem "release $options: not configured for $expected.dll:"$'\n'"$(cat "$work/w/release-configure.log" 2>&1)"
  if [[ "$options" == *--host-exe* ]]; then
    grep -q "release: host: .* imports $expected.dll" <<<"$err" || problem "release $options: no word of the host's run-time:"$'\n'"$err"
  fi
  rm -rf "$work/w"
done

[ $fail -eq 0 ] && echo "run-time setting: an unknown GLYPHTROVE_CRT refused; release: ${#refused[@]} hosts and options refused, ${#chosen[@]} run-times chosen"
exit $fail
