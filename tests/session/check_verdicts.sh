#!/bin/bash
# The verdict on a test program, shown on each way it can end:
#   check_verdicts.sh VERDICT WINE_RUN BUILD_DIR PROBE WORK_DIR
# VERDICT (gtest_verdict.py) runs one test of PROBE (verdict_probe.exe) at a
# time, and its last line must say what happened: passed; a failed test; a
# filter that selects nothing; a program that ends before its end; a crash,
# also one that Wine would have taken in a timer callback (both within
# seconds); the program killed; its Wine session ended under it; and
# `wine-run --stop` beside a running program, which leaves its session
# alone (the program passes). WORK_DIR/build stands in for a build folder:
# its prefix is BUILD_DIR's, its slots are its own, so that their sessions
# can be ended here.
set -uo pipefail
verdict=$1 wine_run=$2 build=$3 probe=$4 work=$5
stand_in=$work/build
mkdir -p "$stand_in"
ln -sfn "$build/wineprefix" "$stand_in/wineprefix"
export GLYPHTROVE_WINE_SLOTS=1
fail=0
problem() { echo "$*"; fail=1; }

# NAME|FILTER|ACTION|SECONDS|VERDICT: the verdict line (an extended regular
# expression) for the test FILTER selects, after ACTION while it waits
# (kill: the program; end-session: its wineserver; stop: wine-run --stop on
# the build), within SECONDS.
cases=(
  "passes|Probe.Passes|-|60|^verdict: passed: 1 test ran to their end$"
  "fails|Probe.Passes:Probe.Fails|-|60|^verdict: FAILED: 1 of 2 tests failed: Probe.Fails$"
  "selects-none|Probe.NoSuchTest|-|60|^verdict: FAILED: verdict_probe.exe ran no test: its filter selects none$"
  "exits-early|Probe.ExitsEarly|-|60|^verdict: FAILED: verdict_probe.exe ended with status 0 but never reached its end: it wrote no result file while Probe.ExitsEarly ran$"
  "crashes|Probe.Crashes|-|15|^verdict: FAILED: verdict_probe.exe crashed: wine: Unhandled page fault on write access to 00000000 at address [0-9A-F]+ .* while Probe.Crashes ran$"
  "crashes-in-a-timer-callback|Probe.CrashesInATimerCallback|-|15|^verdict: FAILED: verdict_probe.exe crashed: fault stop: access violation \(0xC0000005\) writing 0x00000000 at 0x[0-9A-F]+ \(verdict_probe.exe\+0x[0-9A-F]+\) in a timer callback; the program ends while Probe.CrashesInATimerCallback ran$"
  "killed|Probe.Waits|kill|60|^verdict: FAILED: verdict_probe.exe did not end by itself: it was killed by signal 9 \(KILL\) while Probe.Waits ran$"
  "session-ended|Probe.Waits|end-session|60|^verdict: FAILED: verdict_probe.exe did not end by itself: its Wine session ended under it \(the wineserver went away\) while Probe.Waits ran$"
  "stopped-beside|Probe.Waits|stop|60|^verdict: passed: 1 test ran to their end$"
)

# wait_for FILE: true once FILE exists (at most 60 s).
wait_for() {
  local tries
  for ((tries = 0; tries < 1200; tries++)); do
    [ -e "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# act NAME ACTION: what the harness does to the waiting program.
act() {
  local name=$1 action=$2 ready="$work/$1.ready" pid
  wait_for "$ready" || { echo "the program never said it was waiting"; return 1; }
  case $action in
    kill)
      pid=$(pgrep -f -- "^$probe --gtest_filter=Probe.Waits --probe-case=$name") ||
        { echo "no process of the program found"; return 1; }
      kill -KILL $pid ;;
    end-session)
      WINEPREFIX=$(tr -d '\r\n' <"$ready") wineserver -k ;;
    stop)
      "$wine_run" "$stand_in" --stop 2>&1 ;;
  esac
  touch "$work/$name.go"
}

# run_case NAME FILTER ACTION: the verdict's output in WORK_DIR/NAME.out,
# its status and seconds in NAME.status, what ACTION said in NAME.action.
run_case() {
  local name=$1 filter=$2 action=$3 started=$SECONDS status
  rm -f "$work/$name".*
  GLYPHTROVE_PROBE_READY="Z:${work//\//\\}\\$name.ready" GLYPHTROVE_PROBE_GO="Z:${work//\//\\}\\$name.go" \
    python3 "$verdict" "$wine_run" "$stand_in" "$probe" --gtest_filter="$filter" --probe-case="$name" \
    >"$work/$name.out" 2>&1 &
  local run=$!
  if [ "$action" != - ]; then
    act "$name" "$action" >"$work/$name.action" 2>&1 || echo "ACTION FAILED" >>"$work/$name.action"
  fi
  wait $run
  status=$?
  touch "$work/$name.go"
  echo "$status $((SECONDS - started))" >"$work/$name.status"
}

for case in "${cases[@]}"; do
  IFS='|' read -r name filter action seconds expected <<<"$case"
  run_case "$name" "$filter" "$action" &
done
wait

for case in "${cases[@]}"; do
  IFS='|' read -r name filter action seconds expected <<<"$case"
  read -r status took <"$work/$name.status" 2>/dev/null || { problem "$name: the case did not finish"; continue; }
  line=$(tail -n 1 "$work/$name.out" | tr -d '\r')
  want_status=1
  [[ $expected == '^verdict: passed'* ]] && want_status=0
  if ! grep -qE -- "$expected" <<<"$line" || [ "$status" -ne $want_status ]; then
    problem "$name: expected exit $want_status and /$expected/, got exit $status:"$'\n'"$(sed 's/^/    /' "$work/$name.out")"
  elif [ "$took" -gt "$seconds" ]; then
    problem "$name: the verdict took $took s, more than $seconds"
  elif grep -q "ACTION FAILED" "$work/$name.action" 2>/dev/null; then
    problem "$name: $(cat "$work/$name.action")"
  else
    echo "$name: ${line#verdict: } ($took s)"
  fi
done
# --stop beside the running program said that it left its session running.
grep -q "left running: programs still run in them" "$work/stopped-beside.action" ||
  problem "wine-run --stop beside a running program did not say it left its session: $(cat "$work/stopped-beside.action")"

# The sessions of the stand-in's slots end; the copies stay for the next run.
"$wine_run" "$stand_in" --stop >/dev/null 2>&1
[ $fail -eq 0 ] && echo "the verdict names each of ${#cases[@]} ways a test program ends"
exit $fail
