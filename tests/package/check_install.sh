#!/bin/bash
# The installed plug-in folder:
#   check_install.sh CMAKE BUILD_DIR WORK_DIR MODULE HELP_PAGE NOTICE [GLYPHHOST]
# `cmake --install BUILD_DIR --prefix DIR` lays out DIR/Glyphtrove with the
# built module, the help page and the Lua licence notice and nothing else,
# and warns exactly when the module is a test build; the build tree has the
# same page and notice next to the module; with GLYPHHOST, the tools
# component holds glyphhost.exe alone.
set -uo pipefail
cmake=$1 build=$2 work=$3 module=$4 page=$5 notice=$6 glyphhost=${7:-}
notice_name=$(basename "$notice")
# shellcheck source=module_kind.sh
source "$(dirname "$0")/module_kind.sh"
fail=0
problem() { echo "$*"; fail=1; }

# layout DIR EXPECTED...: DIR holds exactly the EXPECTED paths (files and folders).
layout() {
  local dir=$1; shift
  local got expected
  got=$(cd "$dir" && find . -mindepth 1 | sed 's#^\./##' | sort)
  expected=$(printf '%s\n' "$@" | sort)
  [ "$got" = "$expected" ] || problem "$dir holds:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
}

rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$work/default" >"$work/default.log" 2>&1 ||
  { cat "$work/default.log"; exit 1; }
layout "$work/default" Glyphtrove Glyphtrove/Glyphtrove.lmd Glyphtrove/Glyphtrove_Help.htm "Glyphtrove/$notice_name"
cmp -s "$module" "$work/default/Glyphtrove/Glyphtrove.lmd" || problem "the installed module is not the built one"
cmp -s "$page" "$work/default/Glyphtrove/Glyphtrove_Help.htm" || problem "the installed help page is not the built one"
cmp -s "$notice" "$work/default/Glyphtrove/$notice_name" || problem "the installed notice is not the built one"
kind=$(module_kind "$module")
warned=no
grep -q "CMake Warning" "$work/default.log" && grep -q "TEST BUILD" "$work/default.log" && warned=yes
case $kind:$warned in
  test:no) problem "installing a test build gave no warning:"$'\n'"$(cat "$work/default.log")" ;;
  production:yes) problem "installing a production build warned:"$'\n'"$(cat "$work/default.log")" ;;
esac

# The build folder works as a plug-in folder too.
cmp -s "$page" "$(dirname "$module")/Glyphtrove_Help.htm" ||
  problem "no copy of the help page next to the built module in $(dirname "$module")"
[ "$(dirname "$notice")" = "$(dirname "$module")" ] ||
  problem "the notice $notice is not next to the built module in $(dirname "$module")"

if [ -n "$glyphhost" ]; then
  "$cmake" --install "$build" --prefix "$work/tools" --component tools >"$work/tools.log" 2>&1 ||
    { cat "$work/tools.log"; exit 1; }
  layout "$work/tools" tools tools/glyphhost.exe
  cmp -s "$glyphhost" "$work/tools/tools/glyphhost.exe" || problem "the installed glyphhost is not the built one"
fi
[ $fail -eq 0 ] && echo "install of a $kind build (warning: $warned): Glyphtrove/Glyphtrove.lmd, Glyphtrove/Glyphtrove_Help.htm and Glyphtrove/$notice_name${glyphhost:+; tools: tools/glyphhost.exe}"
exit $fail
