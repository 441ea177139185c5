#!/bin/bash
# The distributed zip, unpacked with unzip into a fresh folder:
#   check_zip.sh ZIP UNPACK_DIR MODULE HELP_PAGE
# It holds the folder Glyphtrove/ with exactly the built module and the help
# page, and its name says TEST-BUILD exactly when the module is marked as a
# test build. The unpacked folder is what the glyphhost tests load.
set -uo pipefail
zip=$1 unpack=$2 module=$3 page=$4
source "$(dirname "$0")/module_kind.sh"
fail=0
problem() { echo "$*"; fail=1; }

kind=$(module_kind "$module")
name=$(basename "$zip")
case $kind in
  test) [[ $name == *-TEST-BUILD.zip ]] || problem "$name holds a test build, and its name does not say so" ;;
  production) [[ $name != *TEST-BUILD* ]] || problem "$name holds a production build" ;;
esac

entries=$(unzip -Z1 "$zip") || { echo "unzip cannot read $zip"; exit 1; }
files=$(grep -v '/$' <<<"$entries" | sort)
folders=$(grep '/$' <<<"$entries" | sort)
expected=$(printf '%s\n' Glyphtrove/Glyphtrove.lmd Glyphtrove/Glyphtrove_Help.htm)
[ "$files" = "$expected" ] || problem "the zip holds the files:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"
[ -z "$folders" ] || [ "$folders" = Glyphtrove/ ] || problem "the zip holds the folders: ${folders//$'\n'/ }"

rm -rf "$unpack"
mkdir -p "$unpack"
unzip -q "$zip" -d "$unpack" || { echo "unzip failed"; exit 1; }
got=$(cd "$unpack" && find . -mindepth 1 | sed 's#^\./##' | sort)
[ "$got" = "$(printf '%s\n' Glyphtrove "$expected")" ] || problem "unpacked:"$'\n'"$got"
cmp -s "$module" "$unpack/Glyphtrove/Glyphtrove.lmd" || problem "the module in the zip is not the built one"
cmp -s "$page" "$unpack/Glyphtrove/Glyphtrove_Help.htm" || problem "the help page in the zip is not the built one"
[ $fail -eq 0 ] && echo "zip of a $kind build: $(echo $files)"
exit $fail
