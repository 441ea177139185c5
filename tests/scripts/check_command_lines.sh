#!/bin/bash
# scripts/wine-run and scripts/glyphhost as a user types them:
#   check_command_lines.sh SOURCE_DIR BUILD_DIR WORK_DIR
#  - a missing or wrong build folder or program gets wine-run's own error
#    line and usage (exit 2), never a message of bash itself;
#  - scripts/glyphhost --build BUILD_DIR runs glyphhost from another working
#    folder, with paths taken from that folder;
#  - with no display anyone can see, show ends with Cancel at once and says
#    so on standard error, unless --answer is given;
#  - a wrong command line of glyphhost's, through scripts/glyphhost, names
#    the wrapper's command that prints glyphhost's manual, and it does;
#  - a result that cannot be written to standard output ends with exit 4.
set -uo pipefail
source_dir=$1
build=$2
work=$3
wine_run=$source_dir/scripts/wine-run
glyphhost=$source_dir/scripts/glyphhost
fail=0
problem() { echo "$*"; fail=1; }
rm -rf "$work"
mkdir -p "$work/not-a-build" "$work/elsewhere"
touch "$work/a-file"

# run COMMAND...: sets status, out and err (carriage returns removed).
run() {
  "$@" >"$work/out" 2>"$work/err"
  status=$?
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err")
}

# --- wine-run's errors: arguments | text its stderr must hold
errors=(
  "|usage: scripts/wine-run BUILD_DIR PROGRAM.exe"
  "$work/missing x.exe|wine-run: $work/missing: no such build folder"
  "$work/a-file x.exe|wine-run: $work/a-file is a file, not a build folder"
  "$work/not-a-build x.exe|wine-run: $work/not-a-build is not a build folder"
  "$build|wine-run: no program given"
  "$build $work/missing.exe|wine-run: $work/missing.exe: no such program"
  "$build $work|wine-run: $work is a folder, not a program"
  "$build --begin|wine-run: unknown option --begin"
)
for case in "${errors[@]}"; do
  IFS='|' read -r args expected <<<"$case"
  # shellcheck disable=SC2086  # the arguments are words
  run "$wine_run" $args
  if [ $status -ne 2 ] || ! grep -qF -- "$expected" <<<"$err" || [ -n "$out" ]; then
    problem "wine-run $args: expected exit 2 and '$expected', got exit $status:"$'\n'"$err$out"
  elif grep -qE 'line [0-9]+:' <<<"$err"; then
    problem "wine-run $args: bash speaks: $err"
  fi
done
# A build folder named from the wrong working folder: the hint names the
# right one, from wine-run and from scripts/glyphhost --build alike.
if [ -d "$source_dir/build" ]; then
  for command in "$wine_run build x.exe" "$glyphhost --build build info"; do
    # shellcheck disable=SC2086  # the command is words
    hint=$(cd "$work/elsewhere" && $command 2>&1)
    grep -qF "did you mean $source_dir/build?" <<<"$hint" || problem "${command##*/} from another folder: $hint"
  done
fi

# --- scripts/glyphhost from another folder, a relative path in its arguments.
cp "$(sed -n 's/^MODULE=//p' "$build/build-info.txt")" "$work/elsewhere/copy.lmd"
# The module is named as it was written.
(cd "$work/elsewhere" && run "$glyphhost" --build "$build" info copy.lmd
 [ "$status" -eq 0 ] && grep -qx 'Module: *copy.lmd' <<<"$out" && grep -qx 'Plugin name: *Glyphtrove' <<<"$out") ||
  problem "scripts/glyphhost --build BUILD info copy.lmd from another folder:"$'\n'"$(cat "$work/out" "$work/err")"
run "$glyphhost" --build "$work/not-a-build" info
[ $status -eq 2 ] && grep -qF "is not a configured build folder" <<<"$err" ||
  problem "scripts/glyphhost --build on a folder that is no build: exit $status: $err"
run "$glyphhost"
[ $status -eq 2 ] && grep -qF "usage: scripts/glyphhost [--build DIR] COMMAND" <<<"$err" ||
  problem "scripts/glyphhost without arguments: exit $status: $err"

# --- A wrong command line names the command that prints glyphhost's manual
# as the user types it here (scripts/glyphhost --help is the wrapper's own).
run "$glyphhost" --build "$build" frobnicate
manual=$(sed -n "s/^Try \`\(.*\)'\.\$/\1/p" <<<"$err")
if [ $status -ne 2 ] || [ "$manual" != "scripts/glyphhost show --help" ]; then
  problem "scripts/glyphhost frobnicate: expected exit 2 and the wrapper's way to the manual, got exit $status: $err"
else
  # shellcheck disable=SC2086  # the command is words; run on this build
  run "$source_dir/scripts/glyphhost" --build "$build" ${manual#scripts/glyphhost }
  [ $status -eq 0 ] && [[ $out == "NAME"$'\n'"    glyphhost - "* ]] ||
    problem "$manual, which a wrong command line names, printed no manual: exit $status:"$'\n'"${out:0:300}$err"
fi

# --- No display anyone sees: Cancel at once, and a line that says so.
# (The program runs on an Xvfb display of its own whatever DISPLAY says.)
headless_line="glyphhost: no display anyone can see (GLYPHTROVE_HEADLESS is set): the dialog is answered with Cancel; --answer ITEMS chooses"
for display in "" ":0"; do
  run env -u GLYPHTROVE_HEADLESS DISPLAY="$display" timeout 60 "$glyphhost" --build "$build" show Arial 12
  if [ $status -ne 0 ] || [ "$out" != nil ] || [ "$err" != "$headless_line" ]; then
    problem "show with DISPLAY='$display': expected nil and the one line, got exit $status:"$'\n'"$out"$'\n'"$err"
  fi
done
run env -u GLYPHTROVE_HEADLESS timeout 60 "$glyphhost" --build "$build" show --answer size=14 Arial 12
[ $status -eq 0 ] && [[ $out == *"Size = 14"* ]] && [ -z "$err" ] ||
  problem "show --answer with no display: exit $status: $out $err"

# --- A result that cannot be written (a full disk) is no success.
"$glyphhost" --build "$build" info >/dev/full 2>"$work/err"
status=$?
err=$(tr -d '\r' <"$work/err")
[ $status -eq 4 ] && [ "$err" = "glyphhost: could not write to standard output: No space left on device" ] ||
  problem "glyphhost info into a full disk: expected exit 4 and the reason, got exit $status: $err"

[ $fail -eq 0 ] && echo "wine-run: ${#errors[@]} wrong command lines answered in its own words;" \
  "scripts/glyphhost from another folder; a wrong command line names the manual;" \
  "show without a display cancels and says so; a full disk is exit 4"
exit $fail
