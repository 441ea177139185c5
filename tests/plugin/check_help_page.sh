#!/bin/bash
# The help page, read from Linux: check_help_page.sh PAGE VERSION KIND NOTICE
# (KIND: test or production, the build's; NOTICE: the Lua licence notice
# that goes with the module)
#  - well-formed: no complaint from the HTML parser, and well-formed XML too,
#    so that no element is left open for a browser to guess about;
#  - self-contained: an embedded stylesheet and nothing loaded from elsewhere
#    (no src, no links other than to anchors of the page, no @import or url());
#  - the result table lists exactly the eleven fields of Glyphtrove.Show in
#    order, with their types, and example values that fit together the way
#    the action's values do; the colour table obeys the same rules;
#  - the Lua examples read only fields the table has;
#  - the Licences section is the one of a KIND build: it names the notice
#    file, which the installation lists, and NOTICE's copyright line; a
#    production build's names the Lua release, a test build's says it is
#    built on the project's own implementation.
# Prints every problem found; exits 1 if there was any.
set -uo pipefail
HELP_PAGE=$1
version=$2
build_kind=$3
notice=$4
# shellcheck source=help_page.sh
source "$(dirname "$0")/help_page.sh"

fail=0
problem() { echo "$*"; fail=1; }

# --- Well-formed ---------------------------------------------------------------
html_errors=$(xmllint --html --noout "$HELP_PAGE" 2>&1)
[ -z "$html_errors" ] || problem "HTML parser complains: $html_errors"
xml_errors=$(xmllint --noout "$HELP_PAGE" 2>&1) ||
  problem "not well-formed as XML (an element left open?): $(echo "$xml_errors" | head -3)"
head -c 64 "$HELP_PAGE" | grep -qi '^<!DOCTYPE html>' || problem "no <!DOCTYPE html> at the start"
[ "$(page_query 'string(/html/@lang)')" != "" ] || problem "no lang attribute on <html>"
[ "$(page_query 'count(/html/head/meta[@charset="utf-8"])')" = 1 ] || problem "no <meta charset=\"utf-8\">"
[ -n "$(page_query 'normalize-space(/html/head/title)')" ] || problem "no title"
[ "$(page_query 'count(/html/head/style)')" = 1 ] || problem "no embedded stylesheet in <head>"

# --- Self-contained ------------------------------------------------------------
for element in script link img iframe frame object embed base audio video source form; do
  n=$(page_query "count(//$element)")
  [ "$n" = 0 ] || problem "external content: $n <$element> element(s)"
done
for attribute in src srcset data action formaction poster background; do
  n=$(page_query "count(//@$attribute)")
  [ "$n" = 0 ] || problem "external reference: $n $attribute= attribute(s)"
done
if grep -qiE '@import|url[[:space:]]*\(' "$HELP_PAGE"; then
  problem "the stylesheet loads something: $(grep -niE '@import|url[[:space:]]*\(' "$HELP_PAGE" | head -3)"
fi
# Links stay on the page, but for the two of the contact section.
links=$(page_query 'count(//@href)')
for ((i = 1; i <= links; i++)); do
  href=$(page_query "string((//@href)[$i])")
  id=$(page_query "string((//@href)[$i]/../@id)")
  if [[ $href != \#?* ]]; then
    [[ $id == contact-web || $id == contact-email ]] || problem "href=\"$href\" leaves the page"
  elif [ "$(page_query "count(//*[@id=\"${href#\#}\"])")" != 1 ]; then
    problem "href=\"$href\": no single element with id \"${href#\#}\" on the page"
  fi
done

# --- Sections: each in the contents, the ones a script author needs first there.
for ((i = 1; i <= $(page_query 'count(//h2)'); i++)); do
  id=$(page_query "string((//h2)[$i]/@id)")
  [ "$(page_query "count(//div[@class=\"contents\"]//a[@href=\"#$id\"])")" = 1 ] ||
    problem "the section '$(page_query "normalize-space((//h2)[$i])")' (id '$id') is not in the contents"
done
for id in requirements installation preset licences contact; do
  [ "$(page_query "count(//*[@id=\"$id\"][self::h2 or self::h3])")" = 1 ] || problem "no section with id '$id'"
done

# --- Requirements, installation, contact ----------------------------------------
[[ $(page_query 'normalize-space(//*[@id="lua-version"])') =~ ^Lua\ 5\.0 ]] ||
  problem "the requirements name the Lua library '$(page_query 'normalize-space(//*[@id="lua-version"])')'"
grep -qF '32-bit Windows' <<<"$(page_query 'normalize-space(//li[@data-requirement="windows"])')" ||
  problem "the requirements do not say 32-bit Windows"
[ -n "$(page_query 'normalize-space(//*[@id="install-folder"])')" ] || problem "the installation names no folder"
[ "$(page_query 'count(//ul[@id="install-files"]/li/code)')" -ge 2 ] || problem "the installation lists no files"
web=$(page_query 'normalize-space(//a[@id="contact-web"])')
[[ $web =~ ^https?://[^[:space:]]+$ ]] && [ "$(page_query 'string(//a[@id="contact-web"]/@href)')" = "$web" ] ||
  problem "the web link shows '$web' and goes to '$(page_query 'string(//a[@id="contact-web"]/@href)')'"
email=$(page_query 'normalize-space(//a[@id="contact-email"])')
[[ $email =~ ^[^@[:space:]]+@[^@[:space:]]+$ ]] &&
  [ "$(page_query 'string(//a[@id="contact-email"]/@href)')" = "mailto:$email" ] ||
  problem "the e-mail link shows '$email' and goes to '$(page_query 'string(//a[@id="contact-email"]/@href)')'"
presets=$(page_query 'count(//table[@id="preset-cases"]/tbody/tr)')
names=""
for ((i = 1; i <= presets; i++)); do
  names+="$(page_query "string(//table[@id=\"preset-cases\"]/tbody/tr[$i]/@data-preset)") "
done
[ "$names" = "unknown-face no-size negative-size " ] ||
  problem "the preset cases: expected 'unknown-face no-size negative-size', got '$names'"

# --- Result fields -------------------------------------------------------------
read_result_table
if [ "${PAGE_FIELDS[*]}" != "${RESULT_FIELDS[*]}" ]; then
  problem "result field list: expected '${RESULT_FIELDS[*]}', got '${PAGE_FIELDS[*]}'"
fi
marked=$(page_query 'count(//table[@id="result-fields"]//tr[@data-field])')
[ "$marked" = "${#PAGE_FIELDS[@]}" ] || problem "result fields marked outside the table body: $marked"

for field in "${PAGE_FIELDS[@]}"; do
  [ "${PAGE_NAME[$field]}" = "$field" ] ||
    problem "$field: the row shows the name '${PAGE_NAME[$field]}'"
  expected_type=${RESULT_TYPE[$field]:-}
  [ -z "$expected_type" ] && continue
  [ "${PAGE_TYPE[$field]}" = "$expected_type" ] ||
    problem "$field: type '${PAGE_TYPE[$field]}', expected '$expected_type'"
  example=${PAGE_EXAMPLE[$field]}
  case $expected_type in
    string) [[ $example =~ ^\"[^\"\\]*\"$ ]] || problem "$field: example $example is not a string literal" ;;
    number) [[ $example =~ ^(0|[1-9][0-9]*)$ ]] || problem "$field: example $example is not a whole number" ;;
    boolean) [[ $example =~ ^(true|false)$ ]] || problem "$field: example $example is not true or false" ;;
  esac
done

whole() { [[ ${1:-} =~ ^(0|[1-9][0-9]*)$ ]]; }
# colour_problems LABEL RED GREEN BLUE DECIMAL HEX: what does not fit together.
colour_problems() {
  local label=$1 red=$2 green=$3 blue=$4 decimal=$5 hex=$6 part
  for part in "$red" "$green" "$blue" "$decimal"; do
    whole "$part" || { echo "$label: '$part' is not a whole number"; return; }
  done
  for part in "$red" "$green" "$blue"; do
    ((part <= 255)) || echo "$label: component $part is over 255"
  done
  ((decimal == red + 256 * green + 65536 * blue)) ||
    echo "$label: decimal $decimal is not red + 256 green + 65536 blue = $((red + 256 * green + 65536 * blue))"
  local expected_hex
  expected_hex=$(printf '%02X%02X%02X' "$red" "$green" "$blue")
  [ "$hex" = "$expected_hex" ] || echo "$label: hex '$hex', the components give '$expected_hex'"
}

found=$(colour_problems "example colour" "$(example_value ColorRed)" "$(example_value ColorGreen)" \
  "$(example_value ColorBlue)" "$(example_value ColorDecimal)" "$(example_value ColorHex)")
[ -z "$found" ] || problem "$found"
size=$(example_value Size)
whole "$size" && ((size >= 1)) || problem "Size: example '$size' is no size in whole points"
[ -n "$(example_value Font)" ] || problem "Font: the example names no face"

# --- Colour table --------------------------------------------------------------
read_colour_table
[ ${#COLOUR_NAMES[@]} -ge 2 ] || problem "the colour table has ${#COLOUR_NAMES[@]} rows"
example_colour=""
for name in "${COLOUR_NAMES[@]}"; do
  found=$(colour_problems "colour $name" "${COLOUR_RED[$name]}" "${COLOUR_GREEN[$name]}" \
    "${COLOUR_BLUE[$name]}" "${COLOUR_DECIMAL[$name]}" "${COLOUR_HEX[$name]}")
  [ -z "$found" ] || problem "$found"
  [[ " ${COLOUR_LABEL[$name]} " == *" $name "* ]] || problem "colour $name: the row is labelled '${COLOUR_LABEL[$name]}'"
  swatch=$(echo "${COLOUR_SWATCH[$name]}" | tr -d ' ;' | tr '[:lower:]' '[:upper:]')
  [ "$swatch" = "BACKGROUND:#${COLOUR_HEX[$name]}" ] ||
    problem "colour $name: swatch '${COLOUR_SWATCH[$name]}' does not show #${COLOUR_HEX[$name]}"
  [ "${COLOUR_DECIMAL[$name]}" = "$(example_value ColorDecimal)" ] && example_colour=$name
done
if [ -z "$example_colour" ]; then
  problem "the example colour $(example_value ColorDecimal) is not in the colour table"
elif [ "${COLOUR_HEX[$example_colour]}" != "$(example_value ColorHex)" ]; then
  problem "the example colour is $(example_value ColorHex), the colour table says ${COLOUR_HEX[$example_colour]}"
fi

# --- Arguments, errors, version ------------------------------------------------
arguments=$(page_query 'count(//table[@id="arguments-table"]/tbody/tr)')
names=""
for ((i = 1; i <= arguments; i++)); do
  names+="$(page_query "string(//table[@id=\"arguments-table\"]/tbody/tr[$i]/@data-arg)") "
done
[ "$names" = "Font Size " ] || problem "arguments: expected 'Font Size', got '$names'"
for kind in argument-count argument-type; do
  message=$(page_query "normalize-space(//table[@id=\"error-messages\"]//tr[@data-error=\"$kind\"]/td[@class=\"message\"])")
  [ -n "$message" ] || problem "no message for the $kind error"
done
[ "$(page_query 'normalize-space(//*[@id="version"])')" = "$version" ] ||
  problem "the page names version '$(page_query 'normalize-space(//*[@id="version"])')', the project is $version"

# --- Licences --------------------------------------------------------------------
licence='//div[@id="lua-licence"]'
licence_text=$(page_query "normalize-space($licence)")
built_for=$(page_query "string($licence/@data-build)")
[ "$built_for" = "$build_kind" ] ||
  problem "the Licences section is written for a '$built_for' build, this is a $build_kind build"
notice_file=$(page_query "normalize-space($licence//*[@id=\"notice-file\"])")
[ "$notice_file" = "$(basename "$notice")" ] ||
  problem "the Licences section names the notice file '$notice_file', the module's is $(basename "$notice")"
[ "$(page_query "count(//ul[@id=\"install-files\"]/li/code[normalize-space()=\"$notice_file\"])")" = 1 ] ||
  problem "the notice file '$notice_file' is not in the installation list"
copyright=$(tr -d '\r' <"$notice" | sed -n 's/^[[:space:]]*\(Copyright ([Cc]) .*\)/\1/p' | head -1 | tr -s ' \t' ' ' | sed 's/ $//')
[ -n "$copyright" ] || problem "$notice holds no copyright line"
[ "$(page_query "normalize-space($licence//*[@id=\"lua-copyright\"])")" = "$copyright" ] ||
  problem "the copyright line on the page is '$(page_query "normalize-space($licence//*[@id=\"lua-copyright\"])")', the notice's '$copyright'"
library=$(page_query "normalize-space($licence//*[@id=\"licence-library\"])")
case $build_kind in
  production)
    [ "$library" = "$(page_query 'normalize-space(//*[@id="lua-version"])')" ] ||
      problem "the Licences section names the Lua library '$library', the requirements $(page_query 'normalize-space(//*[@id="lua-version"])')"
    grep -qF 'MIT licence' <<<"$licence_text" || problem "the Licences section does not name the MIT licence"
    grep -qiF 'test build' <<<"$licence_text" && problem "the Licences section of a production build speaks of a test build" ;;
  test)
    [[ $library == *"own implementation of the Lua 5.0 C API"* ]] ||
      problem "the Licences section names the Lua library '$library', not the project's own implementation"
    grep -qF 'This is a test build.' <<<"$licence_text" || problem "the Licences section does not say that this is a test build" ;;
  *) problem "unknown build kind '$build_kind'" ;;
esac

# --- Lua examples: only fields the action returns --------------------------------
examples=$(page_query 'count(//pre[@class="lua"])')
[ "$examples" -ge 2 ] || problem "only $examples Lua example(s)"
[ "$(page_query 'count(//pre[@class="lua"][contains(., "Glyphtrove.Show(")])')" -ge 1 ] ||
  problem "no Lua example calls Glyphtrove.Show"
used=$(for ((i = 1; i <= examples; i++)); do page_query "string((//pre[@class=\"lua\"])[$i])"; echo; done |
  grep -oE '\<choice\.[A-Za-z_][A-Za-z0-9_]*' | sort -u | sed 's/^choice\.//')
for field in $used; do
  [[ " ${RESULT_FIELDS[*]} " == *" $field "* ]] || problem "a Lua example reads choice.$field, which the result has not"
done
[ -n "$used" ] || problem "the Lua examples read no field of the result"

[ $fail -eq 0 ] && echo "help page: well-formed, self-contained, ${#PAGE_FIELDS[@]} fields and ${#COLOUR_NAMES[@]} colours consistent"
exit $fail
