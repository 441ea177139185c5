#!/bin/bash
# glyphhost on the plug-in unpacked from the zip:
#   check_unpacked_with_host.sh info WINE_RUN BUILD_DIR GLYPHHOST UNPACK_DIR VERSION
#     info on the unpacked module: it loads, and names itself Glyphtrove, VERSION
#   check_unpacked_with_host.sh help WINE_RUN BUILD_DIR GLYPHHOST UNPACK_DIR WORK_DIR BUILD_PLUGIN_DIR
#     the unpacked module's help exports: 1 for the unpacked folder and for the
#     build tree's plug-in folder, 0 for an empty folder
set -uo pipefail
mode=$1
run=("$2" "$3" "$4")
unpack=$5
# shellcheck source=../plugin/help_page.sh
source "$(dirname "$0")/../plugin/help_page.sh"
module="$unpack/Glyphtrove/Glyphtrove.lmd"
fail=0
problem() { echo "$*"; fail=1; }

# glyphhost ARGUMENT...: sets status and out (carriage returns removed).
glyphhost() {
  out=$("${run[@]}" "$@" 2>&1)
  status=$?
  out=${out//$'\r'/}
}

case $mode in
info)
  version=$6
  glyphhost info "$(windows_path "$module")"
  [ $status -eq 0 ] || problem "glyphhost info exited with $status"
  # Label, then the value after the column padding.
  value() { sed -n "s/^$1: *//p" <<<"$out" | head -1; }
  [ "$(value Module)" = "$(windows_path "$module")" ] || problem "glyphhost loaded '$(value Module)', not the unpacked module"
  [ "$(value 'Plugin name')" = Glyphtrove ] || problem "plug-in name '$(value 'Plugin name')'"
  [ "$(value 'Plugin version')" = "$version" ] || problem "plug-in version '$(value 'Plugin version')', the package is $version"
  [ $fail -eq 0 ] && echo "info on the unpacked module: $(value 'Plugin name') $(value 'Plugin version')"
  ;;

help)
  work=$6 build_plugin=$7
  rm -rf "$work"
  mkdir -p "$work/empty" "$work/browsers"
  # Wine hands a help page it has an association for to winebrowser, which
  # starts the desktop's browser: stand-ins that only note the call come
  # first in the PATH, so no browser opens whatever the prefix associates.
  for browser in xdg-open firefox konqueror mozilla netscape galeon opera dillo; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$browser" "$work/browsers.log" >"$work/browsers/$browser"
    chmod +x "$work/browsers/$browser"
  done
  export PATH="$work/browsers:$PATH"

  # expect_help FOLDER STATUS RESULT: both exports returned RESULT, and
  # handed the folder's page to the shell (1) or found none (0). STATUS
  # "shell" is what the shell made of the page: 0 when it reported nothing,
  # 7 when it reported that it could not open it (a prefix with no program
  # for .htm files), with a line for each export that says what it reported.
  expect_help() {
    glyphhost help --module "$(windows_path "$module")" "$(windows_path "$1")"
    local page shown expected=$2 refusals
    page="$(windows_path "$1")\Glyphtrove_Help.htm"
    [ "$3" = 1 ] && shown="handed to the shell: open \"$page\"" || shown="not shown: $page does not exist"
    if [ "$expected" = shell ]; then
      refusals=$(grep -cF "glyphhost: the shell could not open $page: " <<<"$out")
      case $refusals in
        0) expected=0 ;;
        2) expected=7 ;;
        *) expected="both exports' shell reports (got $refusals)" ;;
      esac
    fi
    if [ "$status" != "$expected" ] ||
       ! grep -qxF "irPlg_ShowHelpForPlugin: $3 ($shown)" <<<"$out" ||
       ! grep -qxF "irPlg_ShowHelpForAction: $3 ($shown)" <<<"$out"; then
      problem "help for $1: expected both exports to give $3 (exit $expected), got exit $status:"$'\n'"$out"
    else
      echo "help for $1: both exports give $3 (exit $status)"
    fi
  }
  expect_help "$unpack/Glyphtrove" shell 1
  expect_help "$build_plugin" shell 1
  expect_help "$work/empty" 5 0
  sleep 1
  if [ -s "$work/browsers.log" ]; then
    echo "browser stand-ins were asked to open:"; sed 's/^/    /' "$work/browsers.log"
  else
    echo "no browser was asked to open anything (no association for .htm in this prefix)"
  fi
  ;;
*)
  echo "unknown mode $mode"; exit 2 ;;
esac
exit $fail
