#!/bin/bash
# scripts/wine-run's sessions for programs that run side by side:
#   check_wine_slots.sh WINE_RUN BUILD_DIR WORK_DIR
# WORK_DIR stands in for a build folder: its prefix is BUILD_DIR's, its slots
# are its own, so that their sessions can be ended and started here.
#  - starting a slot's session leaves none of the caller's descriptors open in
#    what stays running (wineserver, Xvfb, Wine's services), nor does the program;
#  - the program sees the slot's copy of the prefix and the slot's own display,
#    whatever DISPLAY says;
#  - a program started while another runs gets a slot of its own; a later one
#    takes the first free slot again;
#  - without GLYPHTROVE_WINE_SLOTS (by hand) the program runs in the build's
#    own session: its prefix, and its Xvfb display when none is set (the
#    session of the build whose prefix WORK_DIR links to).
set -uo pipefail
wine_run=$1
build=$2
work=$3
mkdir -p "$work"
ln -sfn "$build/wineprefix" "$work/wineprefix"
slots="$work/wine-slots"
export GLYPHTROVE_WINE_SLOTS=1 DISPLAY=:4242
fail=0
problem() { echo "$*"; fail=1; }

# The sessions of WORK_DIR's slots end, their copies of the prefix stay.
# (WORK_DIR's own session is BUILD_DIR's, whose prefix it links to.)
end_sessions() {
  local slot
  for slot in "$slots"/*/; do
    [ -d "$slot" ] || continue
    WINEPREFIX="${slot}prefix" wineserver -k 2>/dev/null
    [ -s "${slot}xvfb.pid" ] && kill "$(cat "${slot}xvfb.pid")" 2>/dev/null
    rm -f "${slot}xvfb.pid" "${slot}display"
  done
}
trap end_sessions EXIT
end_sessions

# in_slot [COMMANDS& ]: the prefix and the display a program is given.
in_slot() {
  "$wine_run" "$work" cmd /c "${1:-}echo %WINEPREFIX% %DISPLAY%"
}
expected() { echo "$slots/$1/prefix :$(cat "$slots/$1/display" 2>/dev/null)"; }

# --- Descriptors: the reader of a pipe sees its end once the caller closes it.
rm -f "$work/eof"
exec 5> >(cat >/dev/null; touch "$work/eof")
reader=$!
pipe=$(readlink /proc/$$/fd/5)
first=$(in_slot | tr -d '\r') || problem "the first program ended with $?"
exec 5>&-
for _ in $(seq 100); do [ -e "$work/eof" ] && break; sleep 0.05; done
if [ ! -e "$work/eof" ]; then
  holders=$(for fd in /proc/[0-9]*/fd/*; do
              pid=$(cut -d/ -f3 <<<"$fd")
              [ "$pid" != "$reader" ] && [ "$(ps -o ppid= -p "$pid" | tr -d ' ')" != "$reader" ] &&
                [ "$(readlink "$fd" 2>/dev/null)" = "$pipe" ] && ps -o args= -p "$pid"
            done | sort -u)
  problem "the caller's descriptor stays open after the program ended, in: ${holders:-?}"
fi
kill -0 "$(cat "$slots/0/xvfb.pid" 2>/dev/null)" 2>/dev/null ||
  problem "the session of slot 0 did not stay running after its program"

# --- The slot's prefix and display.
[ "$first" = "$(expected 0)" ] || problem "the first program saw '$first', not '$(expected 0)'"
[ "${first##* }" != "$DISPLAY" ] || problem "the program was given the caller's display"

# --- Side by side, then the first free slot again.
rm -f "$work/a.out"
in_slot "echo %WINEPREFIX% %DISPLAY%& ping -n 3 127.0.0.1 >nul& " >"$work/a.out" &
long=$!
for _ in $(seq 200); do [ -s "$work/a.out" ] && break; sleep 0.05; done
[ -s "$work/a.out" ] || problem "the long program said nothing in 10 s"
second=$(in_slot | tr -d '\r') || problem "the program beside the long one ended with $?"
wait $long || problem "the long program ended with $?"
a=$(head -1 "$work/a.out" | tr -d '\r')
[ "$a" = "$(expected 0)" ] || problem "the long program saw '$a', not '$(expected 0)'"
[ "$second" = "$(expected 1)" ] || problem "the program beside it saw '$second', not '$(expected 1)'"
third=$(in_slot | tr -d '\r') || problem "the program after both ended with $?"
[ "$third" = "$(expected 0)" ] || problem "a program after both saw '$third', not the first free slot '$(expected 0)'"

# --- By hand: the build's own session.
by_hand=$(env -u GLYPHTROVE_WINE_SLOTS -u DISPLAY "$wine_run" "$work" cmd /c "echo %WINEPREFIX% %DISPLAY%" | tr -d '\r') ||
  problem "the program by hand ended with $?"
own="$work/wineprefix :$(cat "$build/wine-session/display" 2>/dev/null)"
[ "$by_hand" = "$own" ] || problem "by hand the program saw '$by_hand', not the build's own session '$own'"

[ $fail -eq 0 ] && echo "wine-run slots: own prefix and display, one program per slot, no descriptor left open;" \
  "by hand the build's own session"
exit $fail
