#!/bin/bash
# glyphhost show from a UTF-8 terminal, under a double-byte and a
# single-byte ANSI code page:
#   check_code_pages.sh WINE_RUN BUILD_DIR GLYPHHOST_EXE WORK_DIR
# Wine takes the code page from the locale: ja_JP.UTF-8 gives 932,
# C.UTF-8 gives 1252. The face is typed in UTF-8 and the choice is printed in
# UTF-8; glyphhost converts both ways. A text that the code page cannot hold
# is refused with exit 2 and the character named.
set -uo pipefail
wine_run=$1
build=$2
glyphhost=$3
work=$4
fail=0
problem() { echo "$*"; fail=1; }
rm -rf "$work"
mkdir -p "$work"

# expect LOCALE STATUS OUT ERR ARGUMENT...: glyphhost with the arguments,
# under the locale, ends with the status and prints exactly OUT and ERR
# (carriage returns removed).
expect() {
  local locale=$1 status=$2 out=$3 err=$4 got got_out got_err
  shift 4
  LC_ALL=$locale "$wine_run" "$build" "$glyphhost" "$@" >"$work/out" 2>"$work/err"
  got=$?
  got_out=$(tr -d '\r' <"$work/out")
  got_err=$(tr -d '\r' <"$work/err")
  if [ "$got" != "$status" ] || [ "$got_out" != "$out" ] || [ "$got_err" != "$err" ]; then
    problem "LC_ALL=$locale glyphhost $*: expected exit $status, out '$out', err '$err';" \
      "got exit $got, out '$got_out', err '$got_err'"
  fi
}

# The choice of a face at 12 points, black regular, as show prints it.
choice() {
  echo "{ Font = \"$1\", Size = 12, Bold = false, Italics = false, Underline = false, StrikeOut = false," \
    "ColorDecimal = 0, ColorRed = 0, ColorGreen = 0, ColorBlue = 0, ColorHex = \"000000\" }"
}

# refusal TEXT CODE_PAGE CHARACTER: the error for a text the code page cannot hold.
refusal() {
  echo "glyphhost: \"$1\" cannot be written in the system's ANSI code page ($2), in which the module and the" \
    "font dialog take their texts: it has no \"$3\""
  echo "Try \`glyphhost --help'."
}

ja=ja_JP.UTF-8
# IPAGothic's name in a Japanese system locale, preset and kept, or picked;
# in a quoted string, an escape is a byte of the text in code page 932.
expect $ja 0 "$(choice IPAゴシック)" "" show --answer '' IPAゴシック 12
expect $ja 0 "$(choice IPAゴシック)" "" show --answer face=IPAゴシック 'Liberation Sans' 12
expect $ja 0 "$(choice IPAゴシック)" "" show --answer '' "'IPA\\131S\\131V\\131b\\131N'" 12
# A face the dialog does not list, named back in the terminal's characters:
# the second byte of ソ in code page 932 is a backslash.
expect $ja 4 nil 'glyphhost: the dialog: the face list has no "ソフト"; cancelled' \
  show --answer face=ソフト Arial 12
expect $ja 2 "" "$(refusal face=Café 932 é)" show --answer face=Café Arial 12

c=C.UTF-8
expect $c 2 "" "$(refusal IPAゴシック 1252 ゴ)" show IPAゴシック 12
expect $c 2 "" "$(refusal face=IPAゴシック 1252 ゴ)" show --answer face=IPAゴシック Arial 12
expect $c 4 nil 'glyphhost: the dialog: the face list has no "Café"; cancelled' show --answer face=Café Arial 12

[ $fail -eq 0 ] && echo "glyphhost show: faces typed in UTF-8 under code pages 932 and 1252 printed back in" \
  "UTF-8, or refused with the character the code page lacks"
exit $fail
