#!/bin/bash
# The distributed zip, unpacked with unzip into a fresh folder:
#   check_zip.sh ZIP UNPACK_DIR MODULE HELP_PAGE NOTICE NOTICE_SOURCE
# It holds the folder Glyphtrove/ with exactly the built module, the help
# page and the Lua licence notice, the files the page's installation lists;
# the notice is NOTICE_SOURCE's text with every line ended by CR LF. Its
# name says TEST-BUILD exactly when the module is marked as a test build.
# The unpacked folder is what the glyphhost tests load.
set -uo pipefail
zip=$1 unpack=$2 module=$3 page=$4 notice=$5 notice_source=$6
# shellcheck source=module_kind.sh
source "$(dirname "$0")/module_kind.sh"
HELP_PAGE=$page
# shellcheck source=../plugin/help_page.sh
source "$(dirname "$0")/../plugin/help_page.sh"
fail=0
problem() { echo "$*"; fail=1; }

kind=$(module_kind "$module")
name=$(basename "$zip")
case $kind in
  test) [[ $name == *-TEST-BUILD.zip ]] || problem "$name holds a test build, and its name does not say so" ;;
  production) [[ $name != *TEST-BUILD* ]] || problem "$name holds a production build" ;;
esac

entries=$(unzip -Z1 "$zip") || { echo "unzip cannot read $zip"; exit 1; }
files=$(grep -v '/$' <<<"$entries" | LC_ALL=C sort)
folders=$(grep '/$' <<<"$entries" | LC_ALL=C sort)
notice_entry=Glyphtrove/$(basename "$notice")
expected=$(printf '%s\n' Glyphtrove/Glyphtrove.lmd Glyphtrove/Glyphtrove_Help.htm "$notice_entry" | LC_ALL=C sort)
[ "$files" = "$expected" ] || problem "the zip holds the files:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"
listed=$(for ((i = 1; i <= $(page_query 'count(//ul[@id="install-files"]/li/code)'); i++)); do
  echo "Glyphtrove/$(page_query "normalize-space((//ul[@id=\"install-files\"]/li/code)[$i])")"
done | LC_ALL=C sort)
[ "$listed" = "$files" ] || problem "the help page's installation lists:"$'\n'"$listed"$'\n'"the zip holds:"$'\n'"$files"
[ -z "$folders" ] || [ "$folders" = Glyphtrove/ ] || problem "the zip holds the folders: ${folders//$'\n'/ }"

rm -rf "$unpack"
mkdir -p "$unpack"
unzip -q "$zip" -d "$unpack" || { echo "unzip failed"; exit 1; }
got=$(cd "$unpack" && find . -mindepth 1 | sed 's#^\./##' | LC_ALL=C sort)
[ "$got" = "$(printf '%s\n' Glyphtrove "$expected")" ] || problem "unpacked:"$'\n'"$got"
cmp -s "$module" "$unpack/Glyphtrove/Glyphtrove.lmd" || problem "the module in the zip is not the built one"
cmp -s "$page" "$unpack/Glyphtrove/Glyphtrove_Help.htm" || problem "the help page in the zip is not the built one"
cmp -s "$notice" "$unpack/$notice_entry" || problem "the notice in the zip is not the built one"
expected_notice=$(mktemp)
trap 'rm -f "$expected_notice"' EXIT
perl -pe 's/\r?\n\z/\r\n/' "$notice_source" >"$expected_notice"
cmp -s "$expected_notice" "$unpack/$notice_entry" ||
  problem "$notice_entry is not $notice_source with CR LF line ends: $(cmp "$expected_notice" "$unpack/$notice_entry" 2>&1)"
[ $fail -eq 0 ] && echo "zip of a $kind build: ${files//$'\n'/ }"
exit $fail
