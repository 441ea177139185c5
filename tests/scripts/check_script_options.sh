#!/bin/bash
# The command lines of every script in scripts/, as a user types them:
#   check_script_options.sh SOURCE_DIR WORK_DIR
#  - every script in scripts/: --help and -h print its usage on standard
#    output and exit 0; a wrong command line (an option the script does not
#    know, a value it cannot take) exits 2 with the reason and the usage on
#    standard error; either way the script does nothing else. The programs a script
#    would go on to run (cmake, ctest, apt-get, wine ...) are stand-ins
#    first in the PATH that note each call and fail;
#  - one run at a time on a build folder: a script that wants a folder
#    another run holds says who has it, waits, and goes on once it is free.
set -uo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/build"
fail=0
problem() { echo "$*"; fail=1; }

for tool in cmake ctest dpkg-query dpkg apt-get sudo wine wineserver wineboot Xvfb clang-tidy cppcheck \
            chromium xmllint i686-w64-mingw32-objdump zip unzip; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$work/calls" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
export PATH="$work/bin:$PATH"

# run SCRIPT ARGUMENT...: sets status, out, err and calls.
run() {
  rm -f "$work/calls"
  local script=$1
  shift
  (cd "$work" && "$source_dir/scripts/$script" "$@") >"$work/out" 2>"$work/err" </dev/null
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  calls=$(cat "$work/calls" 2>/dev/null)
}

# Every script in scripts/ (lib/ holds what they share, no script).
scripts=()
for file in "$source_dir"/scripts/*; do
  [ -f "$file" ] && [ -x "$file" ] && scripts+=("$(basename "$file")")
done
[[ " ${scripts[*]} " == *" test "* ]] || problem "no scripts/test among the scripts found: ${scripts[*]}"
for script in "${scripts[@]}"; do
  for help in --help -h; do
    run "$script" "$help"
    if [ $status -ne 0 ] || ! grep -qE "^usage: scripts/$script( |\$)" <<<"${out%%$'\n'*}" || [ -n "$err" ] || [ -n "$calls" ]; then
      problem "scripts/$script $help: expected exit 0 and the usage alone, got exit $status:"$'\n'"$out$err"$'\n'"ran: $calls"
    fi
  done
done

# SCRIPT ARGUMENTS|WHAT THE ERROR LINE SAYS
wrong=(
  "test --lua-relase $work|scripts/test: unknown option --lua-relase"
  "test --repeat x|scripts/test: --repeat needs a count of runs"
  "test -R|scripts/test: -R needs a value"
  "test extra|scripts/test: unexpected argument extra"
  "test --checking --normal|scripts/test: --normal and --checking together"
  "release --frobnicate $work|scripts/release: unknown option --frobnicate"
  "bench --runs 0|scripts/bench: --runs needs a number of 1 or more"
  "bench --memory-dialog 10|scripts/bench: unknown option --memory-dialog"
  "bench --build|scripts/bench: --build needs a value"
  "bench --lua-release $work/absent|scripts/bench: --lua-release $work/absent is no folder"
  "lint --fix|scripts/lint: unknown option --fix"
  "lint build other|scripts/lint: one BUILD_DIR at most"
  "lint absent|scripts/lint: absent: no such folder"
  "lint build|scripts/lint: build is no configured build folder (it has no compile_commands.json)"
  "coverage -j 0|scripts/coverage: -j needs a count of 1 or more"
  "coverage --build|scripts/coverage: --build needs a value"
  "coverage extra|scripts/coverage: unexpected argument extra"
  "screenshot --help-pages|scripts/screenshot: unknown option --help-pages"
  "screenshot 1200|scripts/screenshot: unexpected argument 1200"
  "screenshot --help-page 1 2 3|scripts/screenshot: --help-page takes WIDTH and HEIGHT at most"
  "demo --no-display|scripts/demo: unknown option --no-display"
  "setup --yes|scripts/setup: unknown option --yes"
  "wine-run --stop|scripts/wine-run: unknown option --stop (the build folder comes first)"
  "wine-run $source_dir --restart|scripts/wine-run: $source_dir is not a build folder"
  "glyphhost --bulid $work info|scripts/glyphhost: unknown option --bulid"
  "glyphhost --stop info|scripts/glyphhost: --stop takes no command"
)
for case in "${wrong[@]}"; do
  IFS='|' read -r line expected <<<"$case"
  read -ra args <<<"$line"
  run "${args[@]}"
  if [ $status -ne 2 ] || ! grep -qF -- "$expected" <<<"$err" || ! grep -qE "^usage: scripts/${args[0]}( |\$)" <<<"$err" ||
     [ -n "$out" ] || [ -n "$calls" ]; then
    problem "scripts/$line: expected exit 2, '$expected' and the usage alone, got exit $status:"$'\n'"$out$err"$'\n'"ran: $calls"
  fi
done

# --- A folder named on the command line is taken from the working folder
# (here $work, where rel/ is and the project's folder has none): the script
# takes it and goes on to its set-up (the stand-ins, which fail).
mkdir -p "$work/rel"
for line in "test --lua-release rel" "bench --lua-release rel" "bench --build rel" "coverage --build rel"; do
  read -ra args <<<"$line"
  run "${args[@]}"
  if [ $status -eq 2 ] || ! grep -q "^dpkg-query" <<<"$calls"; then
    problem "scripts/$line from another folder: expected rel/ taken and the set-up begun, got exit $status:"$'\n'"$err"
  fi
done
[ ! -e "$source_dir/rel" ] || problem "a script made rel/ in the project's folder"

# --- One run at a time: the folder is held as a run holds it; bench waits
# for it and goes on once it is let go (to the stand-ins, which fail).
lock="$work/build/.glyphtrove-run.lock"
echo "scripts/test (pid 4242, since 12:00:00)" >"$lock.holder"
exec 5<>"$lock"
flock 5
(cd "$work" && "$source_dir/scripts/bench" --build "$work/build") >"$work/out" 2>"$work/err" </dev/null 5>&- &
waiting=$!
said=no
for _ in $(seq 200); do
  grep -qF "scripts/bench: $work/build is in use by scripts/test (pid 4242, since 12:00:00): waiting for it to end" \
    "$work/err" && { said=yes; break; }
  sleep 0.05
done
[ $said = yes ] || problem "scripts/bench on a held build folder did not say that it waits: $(cat "$work/err")"
kill -0 $waiting 2>/dev/null || problem "scripts/bench on a held build folder did not wait: $(cat "$work/err")"
rm -f "$work/calls"
exec 5>&-
wait $waiting
grep -qF "scripts/bench: $work/build is free now: going on" "$work/err" && grep -q "^dpkg-query" "$work/calls" ||
  problem "scripts/bench did not go on once the folder was free: $(cat "$work/err")"

[ $fail -eq 0 ] && echo "${#scripts[@]} scripts answer --help and -h alone; ${#wrong[@]} wrong command lines refused" \
  "with the usage, running nothing; a run waits for the build folder another holds, and says so"
exit $fail
