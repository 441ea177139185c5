#!/bin/bash
# The module on each C run-time the build can target, but for this build's
# own (whose module the rest of the suite tests):
#   check_crt_builds.sh SOURCE_DIR OWN_CRT OBJDUMP WINE_RUN BUILD_DIR [LUA_DIR]
# Each run-time gets a build folder of its own, configured like this build
# (on LUA_DIR, when given, else on lua50/, and a checking build when this one
# is) with GLYPHTROVE_CRT set, in which only the
# module, the host stand-in glyphhost and crt_binding_check are built, side
# by side. Then, for each:
#  - from Linux: the module imports that run-time and no other (and the
#    programs too), its version resource, its zip name and its help page
#    say which (this build's page too);
#  - under Wine (WINE_RUN BUILD_DIR PROGRAM ARGS...), module and programs together:
#    the run-time DLL is loaded and the module calls its functions as the
#    program does; glyphhost runs the Show action (a choice, a cancel) and
#    its two argument errors, and finds module and host agree on the run-time.
# Last, a program on one run-time refuses the module built on another.
set -uo pipefail
source_dir=$1 own_crt=$2
export OBJDUMP=$3
wine_run=("$4" "$5")
lua_dir=${6:-}
checking=OFF
grep -qx 'CHECKING=1' "$5/build-info.txt" && checking=ON
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/lib/c_runtimes.sh
source "$source_dir/scripts/lib/c_runtimes.sh"
# shellcheck source=../../scripts/lib/jobs.sh
source "$source_dir/scripts/lib/jobs.sh"
# shellcheck source=../../scripts/lib/build_info.sh
source "$source_dir/scripts/lib/build_info.sh"
fail=0
problem() { echo "$*"; fail=1; }

mapfile -t crts < <(grep -vxF -- "$own_crt" <<<"$crt_names")
[ ${#crts[@]} -ge 2 ] || { echo "fewer than two other run-times to build: ${crts[*]}"; exit 1; }

# build_on CRT: configures and builds $work/CRT; its log is $work/CRT.log.
build_on() {
  local dir="$work/$1"
  cmake -S "$source_dir" -B "$dir" --toolchain "$source_dir/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DGLYPHTROVE_CRT="$1" -DGLYPHTROVE_LUA_SOURCE_DIR="$lua_dir" \
    -DGLYPHTROVE_CHECKING=$checking -DGLYPHTROVE_BUILD_TESTS=ON >"$dir.log" 2>&1 &&
    cmake --build "$dir" --target Glyphtrove glyphhost crt_binding_check -j "$(parallel_share "${#crts[@]}")" >>"$dir.log" 2>&1
}
started=$(date +%s)
pids=()
for crt in "${crts[@]}"; do
  build_on "$crt" &
  pids+=($!)
done
for i in "${!crts[@]}"; do
  wait "${pids[$i]}" || { echo "the build on ${crts[$i]} failed:"; grep -E 'error|undefined' "$work/${crts[$i]}.log" | head -20;
                          tail -20 "$work/${crts[$i]}.log"; exit 1; }
done
echo "built on ${crts[*]} in $(($(date +%s) - started)) s"

# The answer glyphhost gives the dialog, and the result the script sees.
answer=style=bold,size=14,color=blue
choice='{ Font = "Arial", Size = 14, Bold = true, Italics = false, Underline = false, StrikeOut = false, ColorDecimal = 16711680, ColorRed = 0, ColorGreen = 0, ColorBlue = 255, ColorHex = "0000FF" }'

# expect LABEL STATUS OUT ERR COMMAND...: COMMAND exits with STATUS, its
# standard output is OUT and its error output holds ERR.
expect() {
  local label=$1 status=$2 out=$3 err=$4
  shift 4
  local got_out got_err got_status
  "$@" >"$work/out" 2>"$work/err"
  got_status=$?
  got_out=$(tr -d '\r' <"$work/out")
  got_err=$(tr -d '\r' <"$work/err")
  [ "$got_status" -eq "$status" ] || problem "$label: exit $got_status, expected $status; stderr: $got_err"
  [ "$got_out" = "$out" ] || problem "$label: printed '$got_out', expected '$out'"
  grep -qF -- "$err" <<<"$got_err" || problem "$label: no '$err' in its error output: $got_err"
}

# page_names_crt BUILD CRT: the help page of BUILD names CRT's DLL as the
# run-time the plug-in needs.
page_names_crt() {
  local named
  named=$(xmllint --html --xpath 'normalize-space(//li[@data-requirement="crt"]//*[@id="crt-dll"])' \
    "$(build_fact "$1" HELP_PAGE)" 2>/dev/null)
  [ "$named" = "$2.dll" ] || problem "$2: the help page names the C run-time '$named'"
}
page_names_crt "$5" "$own_crt"

for crt in "${crts[@]}"; do
  dir="$work/$crt"
  page_names_crt "$dir" "$crt"
  module=$(build_fact "$dir" MODULE)
  glyphhost=$(build_fact "$dir" GLYPHHOST)
  check="$dir/tests/crt/crt_binding_check.exe"

  binary=$(bash "$source_dir/tests/plugin/check_binary.sh" "$OBJDUMP" "$module" "$crt") ||
    problem "$crt: the module's tables: $binary"
  for program in "$glyphhost" "$check"; do
    [ "$(crt_imports "$program")" = "$crt.dll" ] ||
      problem "$crt: $(basename "$program") imports the run-times $(crt_imports "$program" | tr '\n' ' ')"
  done
  # msvcrt, the default, is named nowhere; every other run-time in the
  # version resource's Comments and in the zip's name.
  resource=$(strings -el "$module")
  if [ "$crt" = msvcrt ]; then
    ! grep -qx Comments <<<"$resource" || problem "$crt: the version resource has a Comments entry"
    zip_name="-win32"
  else
    grep -qxF "For a host application built on the C run-time $crt.dll" <<<"$resource" ||
      problem "$crt: the version resource does not name the run-time"
    zip_name="-win32-$crt"
  fi
  # A checking build has no zip to name.
  zip_line="^ZIP=Glyphtrove-[0-9.]+$zip_name(-TEST-BUILD)?\.zip$"
  [ $checking = OFF ] || zip_line="^ZIP=$"
  grep -qx "CRT=$crt" "$dir/build-info.txt" && grep -qE "$zip_line" "$dir/build-info.txt" ||
    problem "$crt: the zip's name does not say the run-time as it should: $(cat "$dir/build-info.txt")"

  bound=$("${wine_run[@]}" "$check" "$module" "$crt.dll" 2>&1 | tr -d '\r') || problem "$crt: $bound"
  echo "$crt: $bound"
  grep -qiF "$crt.dll loaded from C:\\windows\\system32\\$crt.dll" <<<"$bound" ||
    problem "$crt: $crt.dll is not the system's: $bound"
  expect "$crt: Show with a choice" 0 "$choice" "" \
    env GLYPHTROVE_HEADLESS=1 "${wine_run[@]}" "$glyphhost" show --module "$module" --answer "$answer" Arial 12
  expect "$crt: Show cancelled" 0 "nil" "" \
    env GLYPHTROVE_HEADLESS=1 "${wine_run[@]}" "$glyphhost" show --module "$module" --cancel Arial 12
  expect "$crt: Show with one argument" 1 "" "glyphhost syntax error: 2 arguments required." \
    "${wine_run[@]}" "$glyphhost" show --module "$module" Arial
  expect "$crt: Show with a nil face" 1 "" "glyphhost syntax error: Argument 1 must be a string." \
    "${wine_run[@]}" "$glyphhost" show --module "$module" nil 12
  info=$("${wine_run[@]}" "$glyphhost" info "$module" --host-exe "$glyphhost" 2>&1 | tr -d '\r') ||
    problem "$crt: glyphhost info --host-exe failed: $info"
  grep -qx "Run-time match:  yes: the module and the host share $crt.dll" <<<"$info" ||
    problem "$crt: glyphhost info does not find module and host agree:"$'\n'"$info"
done

# The check can fail: a program on the first run-time, the module on the second.
refused=$("${wine_run[@]}" "$work/${crts[0]}/tests/crt/crt_binding_check.exe" \
  "$(build_fact "$work/${crts[1]}" MODULE)" "${crts[0]}.dll" 2>&1) &&
  problem "a program on ${crts[0]} took the module built on ${crts[1]}: $refused"
grep -qF "imports the C run-times ${crts[1]}.dll, not ${crts[0]}.dll" <<<"$refused" ||
  problem "the mismatch is not named: $refused"

[ $fail -eq 0 ] && echo "the module on ${crts[*]}: each imports its run-time alone, and runs Show and its errors in a host on the same"
exit $fail
