#!/bin/bash
# The verdict on a test program, shown on each way it can end:
#   check_verdicts.sh VERDICT WINE_RUN BUILD_DIR PROBE WORK_DIR
# VERDICT (gtest_verdict.py) runs one test of PROBE (verdict_probe.exe) at a
# time, and its last line must say what happened: passed; a failed test; a
# filter that selects nothing; a program that ends before its end; a crash,
# also one that Wine would have taken in a timer callback (both within
# seconds); the program killed; its Wine session ended under it;
# `wine-run --stop` beside a running program, which leaves its session
# alone (the program passes); a thread left running at the program's end;
# and the start of Wine's line for a thread it ended, left open at the
# program's end (the verdict is still a line of its own). WINE_RUN alone,
# as the shell-script tests run programs, exits 137 for the kill and 125 for
# the ended session, where Wine's own status is 0. A program that started a child process (which
# Wine starts detached from it) and whose run is ended, by a signal to
# wine-run or as ctest ends a test at its timeout, leaves nothing running:
# after every case no process of it is left. In a checking build, also each
# of its checks: a write past a heap block (Wine's heap checking; WINE_RUN
# alone exits 70), past a local array (the stack protector) and a signed
# overflow (an undefined-behaviour check). WORK_DIR/build stands in for a
# build folder: its prefix and its build-info.txt are BUILD_DIR's, its slots
# are its own, so that their sessions can be ended here.
set -uo pipefail
verdict=$1 wine_run=$2 build=$3 probe=$4 work=$5
stand_in=$work/build
mkdir -p "$stand_in"
ln -sfn "$build/wineprefix" "$stand_in/wineprefix"
cp "$build/build-info.txt" "$stand_in/"
export GLYPHTROVE_WINE_SLOTS=1
fail=0
problem() { echo "$*"; fail=1; }

# NAME|RUNNER|FILTER|ACTION|SECONDS|STATUS|LAST LINE: the status and the
# last line (an extended regular expression) of RUNNER (verdict or
# wine-run) on the test FILTER selects, after ACTION while it waits (kill:
# the program; end-session: its wineserver; stop: wine-run --stop on the
# build; signal-SIG: signal SIG to wine-run; timeout: the runner's process
# tree killed as ctest kills a test that ran out of time), at most SECONDS
# later than the passing case beside it (both
# include the start of a Wine session, which a loaded machine stretches to
# many seconds; a crash must not add more than a few). A case that has not
# ended after 120 s is ended.
ended_itself="did not end by itself"
cases=(
  "passes|verdict|Probe.Passes|-|60|0|^verdict: passed: 1 test ran to their end$"
  "fails|verdict|Probe.Passes:Probe.Fails|-|60|1|^verdict: FAILED: 1 of 2 tests failed: Probe.Fails$"
  "selects-none|verdict|Probe.NoSuchTest|-|60|1|^verdict: FAILED: verdict_probe.exe ran no test: its filter selects none$"
  "exits-early|verdict|Probe.ExitsEarly|-|60|1|^verdict: FAILED: verdict_probe.exe ended with status 0 but never reached its end: it wrote no result file while Probe.ExitsEarly ran$"
  "crashes|verdict|Probe.Crashes|-|5|1|^verdict: FAILED: verdict_probe.exe crashed: wine: Unhandled page fault on write access to 00000000 at address [0-9A-F]+ .* while Probe.Crashes ran$"
  "crashes-in-a-timer-callback|verdict|Probe.CrashesInATimerCallback|-|5|1|^verdict: FAILED: verdict_probe.exe crashed: fault stop: access violation \(0xC0000005\) writing 0x00000000 at 0x[0-9A-F]+ \(verdict_probe.exe\+0x[0-9A-F]+\) in a timer callback; the program ends while Probe.CrashesInATimerCallback ran$"
  "killed|verdict|Probe.Waits|kill|60|1|^verdict: FAILED: verdict_probe.exe $ended_itself: it was killed by signal 9 \(KILL\) while Probe.Waits ran$"
  "session-ended|verdict|Probe.Waits|end-session|60|1|^verdict: FAILED: verdict_probe.exe $ended_itself: its Wine session ended under it \(the wineserver went away\) while Probe.Waits ran$"
  "stopped-beside|verdict|Probe.Waits|stop|60|0|^verdict: passed: 1 test ran to their end$"
  "wine-run-killed|wine-run|Probe.Waits|kill|60|137|^wine-run: verdict_probe.exe $ended_itself: it was killed by signal 9 \(KILL\)$"
  "wine-run-session-ended|wine-run|Probe.Waits|end-session|60|125|^wine-run: verdict_probe.exe $ended_itself: its Wine session ended under it \(the wineserver went away\)$"
  "timed-out-with-a-child|verdict|Probe.StartsAWaitingChild|timeout|60|137|^\[ RUN      \] Probe.Waits$"
  "wine-run-terminated|wine-run|Probe.StartsAWaitingChild|signal-TERM|60|143|^wine-run: verdict_probe.exe $ended_itself: wine-run was ended by signal 15 \(TERM\), and the program with it$"
  "wine-run-interrupted|wine-run|Probe.StartsAWaitingChild|signal-INT|60|130|^wine-run: verdict_probe.exe $ended_itself: wine-run was ended by signal 2 \(INT\), and the program with it$"
  "wine-run-hung-up|wine-run|Probe.StartsAWaitingChild|signal-HUP|60|129|^wine-run: verdict_probe.exe $ended_itself: wine-run was ended by signal 1 \(HUP\), and the program with it$"
  "leaves-a-thread|verdict|Probe.LeavesAThreadRunning|-|60|1|^verdict: FAILED: verdict_probe.exe left a thread running: thread check: 1 thread besides the main one still runs at the program's end: 0x[0-9A-F]{4,} \(started at verdict_probe.exe\+0x[0-9A-F]+\)$"
  "wine-client-error|verdict|Probe.LeavesWinesLineOpen|-|60|1|^verdict: FAILED: verdict_probe.exe had a thread ended by Wine: wine client error:[0-9a-f]+: ?$"
)
if grep -qx 'CHECKING=1' "$build/build-info.txt"; then
  cases+=(
    "heap-fault|verdict|Probe.WritesPastAHeapBlock|-|5|1|^verdict: FAILED: verdict_probe.exe had a heap fault: [0-9a-f]+:err:heap:validate_used_block heap [0-9A-F]+, block [0-9A-F]+: invalid block tail while Probe.WritesPastAHeapBlock ran$"
    "wine-run-heap-fault|wine-run|Probe.WritesPastAHeapBlock|-|5|70|^wine-run: verdict_probe.exe had a heap fault: [0-9a-f]+:err:heap:validate_used_block .*: invalid block tail$"
    "stack-overrun|verdict|Probe.WritesPastALocalArray|-|5|1|^verdict: FAILED: verdict_probe.exe failed a check: \*\*\* stack smashing detected \*\*\*: a function's frame was written past its end while Probe.WritesPastALocalArray ran$"
    "signed-overflow|verdict|Probe.OverflowsASignedInteger|-|5|1|^verdict: FAILED: verdict_probe.exe crashed: wine: Unhandled illegal instruction at address [0-9A-F]+ .* while Probe.OverflowsASignedInteger ran$"
  )
fi

# wait_for FILE: true once FILE exists (at most 60 s).
wait_for() {
  local tries
  for ((tries = 0; tries < 1200; tries++)); do
    [ -e "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# ctest_kill PID: ends PID and the processes below it as ctest (3.25) ends a
# test that ran out of time: each stopped, then those below it looked for
# by their parent and ended in the same way, then it is killed (KILL).
ctest_kill() {
  local child
  kill -STOP "$1" 2>/dev/null || return 0
  for child in $(pgrep -P "$1"); do
    ctest_kill "$child"
  done
  kill -KILL "$1"
}

# left_of NAME: the processes of case NAME's program and its child still
# alive (a killed process may take a moment to go; at most 5 s).
left_of() {
  local tries pid left
  for ((tries = 0; tries < 100; tries++)); do
    left=
    for pid in $(pgrep -f -- "--probe-case=$1(-child)?( |$)"); do
      [ "$(ps -o stat= -p "$pid" | cut -c1)" = Z ] || left+=" $pid"
    done
    [ -z "$left" ] && return 0
    sleep 0.05
  done
  ps -o pid=,args= -p "${left# }" | tr -d '\r'
}

# act NAME ACTION: what the harness does to the waiting program.
act() {
  local name=$1 action=$2 ready="$work/$1.ready" pid
  wait_for "$ready" || { echo "the program never said it was waiting"; return 1; }
  case $action in
    kill)
      pid=$(pgrep -f -- "^$probe --gtest_filter=Probe.Waits --probe-case=$name( |$)") ||
        { echo "no process of the program found"; return 1; }
      kill -KILL "$pid" ;;
    end-session)
      WINEPREFIX=$(tr -d '\r\n' <"$ready") wineserver -k ;;
    stop)
      "$wine_run" "$stand_in" --stop 2>&1 ;;
    # The runner's process alone: the timeout(1) above it names the same
    # command, and a signal to it would be passed on and followed by its KILL
    # five seconds later.
    signal-*)
      pid=$(pgrep -f -- "^[^ ]*bash [^ ]*wine-run $stand_in $probe --gtest_filter=[^ ]* --probe-case=$name( |$)") ||
        { echo "no wine-run of the case found"; return 1; }
      kill -s "${action#signal-}" "$pid" ;;
    timeout)
      pid=$(pgrep -f -- "^[^ ]*python[0-9.]* [^ ]*gtest_verdict.py $wine_run $stand_in $probe --gtest_filter=[^ ]* --probe-case=$name( |$)") ||
        { echo "no runner of the case found"; return 1; }
      ctest_kill "$pid" ;;
  esac
  touch "$work/$name.go"
}

# run_case NAME RUNNER FILTER ACTION: the runner's output in WORK_DIR/NAME.out,
# its status and seconds in NAME.status, what ACTION said in NAME.action.
run_case() {
  local name=$1 runner=$2 filter=$3 action=$4 started=$SECONDS status
  local command=("$wine_run")
  [ "$runner" = verdict ] && command=(python3 "$verdict" "$wine_run")
  rm -f "$work/$name".*
  GLYPHTROVE_PROBE_READY="Z:${work//\//\\}\\$name.ready" GLYPHTROVE_PROBE_GO="Z:${work//\//\\}\\$name.go" \
    timeout -k 5 120 "${command[@]}" "$stand_in" "$probe" --gtest_filter="$filter" --probe-case="$name" \
    >"$work/$name.out" 2>&1 &
  local run=$!
  if [ "$action" != - ]; then
    act "$name" "$action" >"$work/$name.action" 2>&1 || echo "ACTION FAILED" >>"$work/$name.action"
  fi
  # The case's status says how its run ended; bash's own notice of a job
  # ended by a signal (the timed-out case's) would only stand in a failing
  # run's output as a puzzle.
  wait $run 2>/dev/null
  status=$?
  touch "$work/$name.go"
  echo "$status $((SECONDS - started))" >"$work/$name.status"
}

# The cases run side by side, four at a time: each runs in a Wine session of
# its own, and starting one for every case at once would hold a machine of
# two processors for many seconds and stretch every case's time with it.
at_once=4
for case in "${cases[@]}"; do
  IFS='|' read -r name runner filter action seconds want_status expected <<<"$case"
  while [ "$(jobs -rp | wc -l)" -ge $at_once ]; do
    wait -n
  done
  run_case "$name" "$runner" "$filter" "$action" &
done
wait

read -r _ passing <"$work/passes.status" 2>/dev/null || passing=0
for case in "${cases[@]}"; do
  IFS='|' read -r name runner filter action seconds want_status expected <<<"$case"
  read -r status took <"$work/$name.status" 2>/dev/null || { problem "$name: the case did not finish"; continue; }
  line=$(tail -n 1 "$work/$name.out" | tr -d '\r')
  if ! grep -qE -- "$expected" <<<"$line" || [ "$status" -ne "$want_status" ]; then
    problem "$name: expected exit $want_status and /$expected/, got exit $status:"$'\n'"$(sed 's/^/    /' "$work/$name.out")"
  elif [ "$took" -gt $((passing + seconds)) ]; then
    problem "$name: the verdict took $took s, more than $seconds s past the passing case's $passing s"
  elif grep -q "ACTION FAILED" "$work/$name.action" 2>/dev/null; then
    problem "$name: $(cat "$work/$name.action")"
  elif left=$(left_of "$name") && [ -n "$left" ]; then
    problem "$name: processes of the program were left running:"$'\n'"$left"
  else
    echo "$name: exit $status, ${line#verdict: } ($took s)"
  fi
done
# --stop beside the running program said that it left its session running.
grep -q "left running: programs still run in them" "$work/stopped-beside.action" ||
  problem "wine-run --stop beside a running program did not say it left its session: $(cat "$work/stopped-beside.action")"

# The sessions of the stand-in's slots end; the copies stay for the next run.
"$wine_run" "$stand_in" --stop >/dev/null 2>&1
[ $fail -eq 0 ] && echo "the verdict and wine-run name each way a test program ends (${#cases[@]} cases)"
exit $fail
