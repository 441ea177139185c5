#!/bin/bash
# The help page in a real browser, headless Chromium:
#   check_help_layout.sh PAGE WORK_DIR
# At 520 and at 1200 pixels wide, nothing on the page reaches past the
# viewport or scrolls sideways, and every link to a place on the page finds
# its element. The look is taken in the page itself: help_layout_check.js,
# put into a copy, appends its report to the page, and Chromium prints the
# page as it stands after loading (--dump-dom). First the look is shown to
# fail: on copies with a planted element wider than the viewport and with a
# link to an id the page lacks.
set -uo pipefail
page=$1
work=$2
here=$(dirname "$0")
# shellcheck source=../../scripts/lib/headless_chromium.sh
source "$here/../../scripts/lib/headless_chromium.sh"
rm -rf "$work"
mkdir -p "$work"
fail=0
problem() { echo "$*"; fail=1; }

# copy_with_check NAME [SED_EDIT]: a copy of the page, edited, with the check.
copy_with_check() {
  local copy="$work/$1.htm"
  {
    sed -e "${2:-}" -e '/<\/body>/,$d' "$page"
    printf '<script>\n%s\n</script>\n</body>\n</html>\n' "$(cat "$here/help_layout_check.js")"
  } >"$copy"
  grep -q '</body>' "$page" || { echo "the page has no </body>"; exit 1; }
  echo "$copy"
}

# look NAME WIDTH: runs Chromium on copy NAME; its report in NAME-WIDTH.report.
look() {
  headless_chromium "$2" 900 "$work/chromium-$1-$2" --dump-dom "file://$work/$1.htm" >"$work/$1-$2.dom"
  sed -n '/<pre id="layout-report">/,/<\/pre>/p' "$work/$1-$2.dom" |
    sed -e 's/<[^>]*>//g' -e 's/&gt;/>/g; s/&lt;/</g; s/&quot;/"/g; s/&amp;/\&/g' >"$work/$1-$2.report"
}

copy_with_check page >/dev/null
copy_with_check wide 's#<h1>#<div style="width: 1500px">planted</div><h1>#' >/dev/null
copy_with_check broken-link 's#href="\#syntax"#href="\#no-such-section"#' >/dev/null
for copy in wide broken-link; do
  cmp -s "$work/page.htm" "$work/$copy.htm" && problem "the planted fault of $copy changes nothing"
done

start=$(date +%s%N)
look page 520 & look page 1200 & look wide 520 & look broken-link 1200 &
wait
milliseconds=$((($(date +%s%N) - start) / 1000000))

# report_of NAME WIDTH: the report, or a problem when there is none.
report_of() {
  if [ ! -s "$work/$1-$2.report" ]; then
    problem "Chromium gave no report for $1 at $2 px:"$'\n'"$(tail -5 "$work/chromium-$1-$2/chromium.log")"
    return 1
  fi
  cat "$work/$1-$2.report"
}

for width in 520 1200; do
  report=$(report_of page $width) || continue
  viewport=$(head -1 <<<"$report")
  [[ $viewport == "viewport $width x "* ]] || problem "at $width px Chromium laid the page out in a $viewport"
  if [ "$(sed -n 2p <<<"$report")" != "no problem" ]; then
    problem "at $width px:"$'\n'"$(tail -n +2 <<<"$report" | sed 's/^/    /')"
  else
    echo "at $width px: nothing overflows, ${viewport##*, } resolve"
  fi
done
report=$(report_of wide 520) &&
  { grep -q 'div ("planted") reaches from' <<<"$report" && grep -q 'the page is .* px wide' <<<"$report" ||
      problem "the look missed the planted wide element:"$'\n'"$report"; }
report=$(report_of broken-link 1200) &&
  { grep -qF 'the link #no-such-section ("Syntax") finds no element' <<<"$report" ||
      problem "the look missed the planted broken link:"$'\n'"$report"; }
echo "four looks with Chromium, side by side: $milliseconds ms"
exit $fail
