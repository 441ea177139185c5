#!/bin/bash
# The module's export and import tables, read from Linux with objdump:
# exactly the exports of the interface by name (listed here on their own, so
# that a change of plugin/export_list.h shows), and imports only from Windows
# system DLLs and from one C run-time, CRT (the build's GLYPHTROVE_CRT,
# default msvcrt), among them InitCommonControls:
#   check_binary.sh OBJDUMP MODULE [CRT]
set -euo pipefail
objdump=$1
module=$2
crt=${3:-msvcrt}
tables=$("$objdump" -p "$module")
fail=0

# Read from here-strings: with pipefail, `echo | grep -q` fails whenever grep
# stops reading before echo has written everything.
grep -q 'file format pei-i386' <<<"$tables" || { echo "not a PE32 i386 file"; fail=1; }
grep -q '^Characteristics.*' <<<"$tables" && grep -qE '^\s+DLL$' <<<"$tables" ||
  { echo "not a DLL"; fail=1; }

exports=$(echo "$tables" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^\s*\[ *[0-9]*\] \([A-Za-z_][A-Za-z0-9_@]*\)$/\1/p' | sort)
expected=$(printf '%s\n' ShowDialog irPlg_Action_RegisterActions irPlg_GetAuthorInfo \
  irPlg_GetLuaVersion irPlg_GetPluginActionXML irPlg_GetPluginName irPlg_GetPluginVersion \
  irPlg_ShowHelpForAction irPlg_ShowHelpForPlugin | sort)
if [ "$exports" != "$expected" ]; then
  echo "exports differ:"; diff <(echo "$expected") <(echo "$exports") || true; fail=1
fi

allowed="^(kernel32|user32|gdi32|comdlg32|comctl32|shell32|$crt)\.dll\$"
imports=$(echo "$tables" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
[ -n "$imports" ] || { echo "no import table found"; fail=1; }
for dll in $imports; do
  [[ "$dll" =~ $allowed ]] || { echo "imports from $dll"; fail=1; }
done
grep -qxF "$crt.dll" <<<"$imports" || { echo "does not import its C run-time $crt.dll"; fail=1; }
# The attach step registers the common controls the dialog may draw with.
grep -qE '^\s+[0-9a-f]+\s+[0-9]+\s+InitCommonControls$' <<<"$tables" ||
  { echo "does not call InitCommonControls"; fail=1; }

[ $fail -eq 0 ] && echo "exports: $(wc -w <<<"$exports"), imports: ${imports//$'\n'/ }"
exit $fail
