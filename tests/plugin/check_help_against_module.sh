#!/bin/bash
# What the help page says, against the module itself (Windows programs, run
# under Wine):
#   check_help_against_module.sh MODE PAGE WINE_RUN BUILD_DIR PROGRAM
# MODE
#   template  the argument table against the action template the module hands
#             out (PROGRAM: dump_action_xml.exe)
#   colours   the colour examples against RGB/GetRValue... and the module's
#             FormatColourHex (PROGRAM: colour_forms_check.exe)
#   errors    the two error messages against what Glyphtrove.Show raises
#             under glyphhost, whose formatter puts "glyphhost syntax error: "
#             before the message (PROGRAM: glyphhost.exe)
#   choice    the example result: glyphhost answers the dialog with the page's
#             example choice, and the table printed must be the page's
#             example, field by field; the second example script's message
#             for that choice must be the one its comment gives
#             (PROGRAM: glyphhost.exe)
#   statements what the argument and result tables say that glyphhost can
#             show: the sizes each rounding example gives, a numeric string
#             as a size, a size with a fraction typed into the dialog, a
#             number accepted as the face and the values that are no face
#             refused, and nil on Cancel (PROGRAM: glyphhost.exe)
#   about     the requirements and the contact section against what glyphhost
#             info reads from the module: its Lua version, and the maker, web
#             address and e-mail of its version resource and author text; a
#             module glyphhost loads is a 32-bit Windows DLL (PROGRAM: glyphhost.exe)
#   presets   each case of the preset table, confirmed as the dialog opens:
#             an unknown face comes back as another face, no size and a
#             negative size as a positive size (PROGRAM: glyphhost.exe)
set -uo pipefail
mode=$1
HELP_PAGE=$2
run=("$3" "$4" "$5")
# shellcheck source=help_page.sh
source "$(dirname "$0")/help_page.sh"

fail=0
problem() { echo "$*"; fail=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $mode in
template)
  xml="$work/actions.xml"
  "${run[@]}" "$(windows_path "$xml")" || { echo "the template dump failed"; exit 1; }
  arg='/ActionTemplates/Action/Arguments/Arg'
  template() { xmllint --xpath "$1" "$xml" 2>/dev/null || true; }
  row='//table[@id="arguments-table"]/tbody/tr'
  count=$(template "count($arg)")
  # No argument in either would leave nothing to compare.
  [[ $count =~ ^[1-9][0-9]*$ ]] || problem "the module's template names no argument (count '$count')"
  [ "$(page_query "count($row)")" = "$count" ] ||
    problem "the template has $count arguments, the page $(page_query "count($row)")"
  for ((i = 1; i <= count; i++)); do
    name=$(template "string(${arg}[$i]/Name)")
    [ "$(page_query "string(${row}[$i]/@data-arg)")" = "$name" ] ||
      problem "argument $i: the template names $name, the page $(page_query "string(${row}[$i]/@data-arg)")"
    for item in 'Type|td[@class="type"]' 'Default|td[@class="default"]/@data-value' \
                'EasyMode/Default|td[@class="easy-default"]/@data-value'; do
      IFS='|' read -r element cell <<<"$item"
      expected=$(template "string(${arg}[$i]/$element)")
      got=$(page_query "normalize-space(${row}[$i]/$cell)")
      [ "$got" = "$expected" ] || problem "$name: $element is '$expected' in the template, '$got' on the page"
    done
    echo "$name: $(template "string(${arg}[$i]/Type)"), default '$(template "string(${arg}[$i]/Default)")'," \
      "easy mode '$(template "string(${arg}[$i]/EasyMode/Default)")': as on the page"
  done
  ;;

colours)
  # The checker itself rejects the classic mix-up, blue's value with red's parts.
  if "${run[@]}" 16711680:255:0:0:FF0000 >"$work/out" 2>&1; then
    problem "colour_forms_check accepted 16711680 as red: $(cat "$work/out")"
  fi
  read_result_table
  read_colour_table
  forms=("$(example_value ColorDecimal):$(example_value ColorRed):$(example_value ColorGreen):$(example_value ColorBlue):$(example_value ColorHex)")
  for name in "${COLOUR_NAMES[@]}"; do
    forms+=("${COLOUR_DECIMAL[$name]}:${COLOUR_RED[$name]}:${COLOUR_GREEN[$name]}:${COLOUR_BLUE[$name]}:${COLOUR_HEX[$name]}")
  done
  "${run[@]}" "${forms[@]}" || problem "colour examples disagree with the module's colour handling"
  ;;

errors)
  expect_error() {  # KIND ARGUMENT...: Glyphtrove.Show(ARGUMENT...) raises the page's message
    local kind=$1; shift
    local message status
    message=$(page_query "normalize-space(//table[@id=\"error-messages\"]//tr[@data-error=\"$kind\"]/td[@class=\"message\"])")
    # --cancel: if the action wrongly opened the dialog, it is closed at once.
    "${run[@]}" show --cancel -- "$@" >"$work/out" 2>"$work/err"
    status=$?
    tr -d '\r' <"$work/err" >"$work/err.txt"
    if [ $status -ne 1 ]; then
      problem "Show($*): glyphhost exited with $status, not 1 (an error): $(tr -d '\r' <"$work/out")"
    elif ! grep -qxF "glyphhost syntax error: $message" "$work/err.txt"; then
      problem "Show($*): the page says '$message', the action raised '$(cat "$work/err.txt")'"
    else
      echo "Show($*): $message"
    fi
  }
  expect_error argument-count Arial
  expect_error argument-type nil 12
  ;;

choice)
  read_result_table
  read_colour_table
  colour=""
  for name in "${COLOUR_NAMES[@]}"; do
    [ "${COLOUR_DECIMAL[$name]}" = "$(example_value ColorDecimal)" ] && colour=$name
  done
  [ -n "$colour" ] || { echo "the example colour is not in the colour table"; exit 1; }
  case "$(example_value Bold) $(example_value Italics)" in
    "false false") style=regular ;;
    "false true") style=italic ;;
    "true false") style=bold ;;
    "true true") style=bold-italic ;;
  esac
  answer="face=$(example_value Font),size=$(example_value Size),style=$style,color=$colour"
  [ "$(example_value Underline)" = true ] && answer+=",underline"
  [ "$(example_value StrikeOut)" = true ] && answer+=",strikeout"
  expected="{ "
  for field in "${PAGE_FIELDS[@]}"; do
    expected+="$field = ${PAGE_EXAMPLE[$field]}, "
  done
  expected="${expected%, } }"
  "${run[@]}" show --answer "$answer" Arial 12 >"$work/out" 2>"$work/err"
  status=$?
  got=$(tr -d '\r' <"$work/out")
  if [ $status -ne 0 ]; then
    problem "glyphhost show --answer '$answer' exited with $status: $(tr -d '\r' <"$work/err")"
  elif [ "$got" != "$expected" ]; then
    problem "answering the dialog with $answer:"$'\n'"  the action returned $got"$'\n'"  the page shows    $expected"
  else
    echo "answering the dialog with $answer returns the page's example: $got"
  fi
  # The second example's message for this choice, as its string.format
  # makes it from the fields and the style, against the comment above it.
  example=$(page_query 'string(//pre[@id="example-remember"]/code)')
  said=$(sed -n '/The result for the example choice/{n;s/^ *-- *"\(.*\)"$/\1/p}' <<<"$example")
  format=$(sed -n 's/.*string\.format("\([^"]*\)",.*/\1/p' <<<"$example")
  [ "$style" = bold-italic ] && style="bold italic"
  # shellcheck disable=SC2059  # the format is the example's own
  message=$(printf "${format/\%d/%s}" "$(example_value Font)" "$(example_value Size)" "$style" "$(example_value ColorHex)")
  if [ -z "$said" ] || [ -z "$format" ]; then
    problem "the second example has no message for the example choice, or no string.format"
  elif [ "$message" != "$said" ]; then
    problem "the second example says \"$said\" for the example choice; its format gives \"$message\""
  else
    echo "the second example's message for that choice: $message"
  fi
  ;;

statements)
  # show_size FACE SIZE ANSWER: the Size that Show(FACE, SIZE) returns,
  # answered with ANSWER; empty when it did not return a table.
  show_size() {
    "${run[@]}" show --answer "$3" -- "$1" "$2" >"$work/out" 2>"$work/err"
    sed -n 's/.* Size = \([-0-9]*\),.*/\1/p' <(tr -d '\r' <"$work/out")
  }
  arg_text() { page_query "normalize-space(//table[@id=\"arguments-table\"]//tr[@data-arg=\"$1\"]/td[@class=\"meaning\"])"; }
  size_text=$(arg_text Size)
  # Each "X gives Y" of the Size argument: the dialog opens at X, rounded.
  roundings=$(grep -oE '[0-9]+\.[0-9]+ gives [0-9]+' <<<"$size_text")
  [ -n "$roundings" ] || problem "the Size argument gives no example of its rounding: $size_text"
  while read -r given _ expected; do
    [ -n "$given" ] || continue
    got=$(show_size Arial "$given" '')
    if [ "$got" = "$expected" ]; then
      echo "Show(\"Arial\", $given), confirmed: Size $got, as the page says"
    else
      problem "Show(\"Arial\", $given): Size $got, the page says $given gives $expected"
    fi
  done <<<"$roundings"
  # "A numeric string such as "14" works as well".
  numeral=$(grep -oE 'numeric string such as "[0-9]+"' <<<"$size_text" | grep -oE '[0-9]+')
  got=$(show_size Arial "\"$numeral\"" '')
  [ -n "$numeral" ] && [ "$got" = "$numeral" ] ||
    problem "Show(\"Arial\", \"$numeral\"): Size $got, the page says a numeric string works: $size_text"
  # The result's Size: "A fractional size typed into the dialog is cut to its whole part (X gives Y)".
  field_text=$(page_query 'normalize-space(//table[@id="result-fields"]//tr[@data-field="Size"]/td[@class="meaning"])')
  read -r typed _ whole < <(grep -oE '[0-9]+\.[0-9]+ gives [0-9]+' <<<"$field_text")
  got=$(show_size Arial 12 "size=$typed")
  if [ -n "$typed" ] && [ "$got" = "$whole" ]; then
    echo "size $typed typed into the dialog: Size $got, as the page says"
  else
    problem "size $typed typed into the dialog: Size $got, the page says: $field_text"
  fi
  # The face: a number is taken as its text; nil, a boolean and a table raise.
  font_text=$(arg_text Font)
  grep -qF 'A number is accepted' <<<"$font_text" || problem "the Font argument no longer says a number is accepted"
  "${run[@]}" show --cancel -- 12 10 >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq 0 ] && [ "$(tr -d '\r' <"$work/out")" = nil ] ||
    problem "Show(12, 10) cancelled: exit $status, $(tr -d '\r' <"$work/out" "$work/err")"
  for value in nil true '{}'; do
    "${run[@]}" show --cancel -- "$value" 10 >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 1 ] && grep -qF 'Argument 1 must be a string.' <(tr -d '\r' <"$work/err") ||
      problem "Show($value, 10): exit $status, $(tr -d '\r' <"$work/err"), though the page says it raises an error"
  done
  grep -qF '(nil, a boolean, a table) raises an error' <<<"$font_text" ||
    problem "the Font argument no longer names nil, a boolean and a table as errors: $font_text"
  # Cancel gives nil.
  "${run[@]}" show --cancel Arial 12 >"$work/out" 2>"$work/err"
  [ "$(tr -d '\r' <"$work/out")" = nil ] || problem "a cancelled dialog gave $(tr -d '\r' <"$work/out" "$work/err")"
  grep -qF 'the action returns nil' <<<"$(page_query 'normalize-space(//h2[@id="errors"]/following-sibling::p[1])')" ||
    problem "the page no longer says that Cancel returns nil"
  [ $fail -eq 0 ] && echo "a numeric string as the size; Show(12, 10) takes the number as the face;" \
    "Show(nil|true|{}, 10) raise; Cancel gives nil: as the page says"
  ;;

about)
  "${run[@]}" info >"$work/out" 2>"$work/err" ||
    { echo "glyphhost info failed: $(tr -d '\r' <"$work/err")"; exit 1; }
  info=$(tr -d '\r' <"$work/out")
  # info_value LABEL: the value after LABEL and the column padding.
  info_value() { sed -n "s/^ *$1 *//p" <<<"$info" | head -1; }
  lua=$(info_value 'Lua version:')
  lua=${lua%% (*}
  [ "$(page_query 'normalize-space(//*[@id="lua-version"])')" = "$lua" ] ||
    problem "the requirements name $(page_query 'normalize-space(//*[@id="lua-version"])'), the module reports $lua"
  grep -qx 'Exports: *all 9 resolved' <<<"$info" || problem "glyphhost did not take the module for a plug-in"
  for item in 'maker|CompanyName' 'contact-web|Web' 'contact-email|E-Mail'; do
    IFS='|' read -r id entry <<<"$item"
    expected=$(info_value "$entry")
    got=$(page_query "normalize-space(//*[@id=\"$id\"])")
    [ -n "$expected" ] && [ "$got" = "$expected" ] ||
      problem "the page's $id is '$got', the module's $entry is '$expected'"
  done
  author=$(sed -n '/^Author info:/,/^[^ ]/p' <<<"$info")
  grep -qxF "    $(page_query 'normalize-space(//*[@id="contact-web"])')" <<<"$author" ||
    problem "the module's author text does not give the page's web address:"$'\n'"$author"
  [ $fail -eq 0 ] && echo "requirements: $lua; contact: $(info_value CompanyName)," \
    "$(info_value Web), $(info_value E-Mail): as the module says"
  ;;

presets)
  rows='//table[@id="preset-cases"]/tbody/tr'
  for ((i = 1; i <= $(page_query "count($rows)"); i++)); do
    preset=$(page_query "string(${rows}[$i]/@data-preset)")
    face=$(page_query "string(${rows}[$i]/@data-face)")
    size=$(page_query "string(${rows}[$i]/@data-size)")
    "${run[@]}" show --answer '' -- "$face" "$size" >"$work/out" 2>"$work/err"
    status=$?
    result=$(tr -d '\r' <"$work/out")
    got_face=$(sed -n 's/^{ Font = "\([^"]*\)".*/\1/p' <<<"$result")
    got_size=$(sed -n 's/.* Size = \([-0-9]*\),.*/\1/p' <<<"$result")
    if [ $status -ne 0 ] || [ -z "$got_size" ]; then
      problem "$preset: Show($face, $size) confirmed gave exit $status: $result $(tr -d '\r' <"$work/err")"
      continue
    fi
    case $preset in
      unknown-face)
        [ -n "$got_face" ] && [ "$got_face" != "$face" ] && ((got_size > 0)) ||
          problem "$preset: Show(\"$face\", $size) came back as \"$got_face\", $got_size" ;;
      no-size | negative-size)
        ((got_size > 0)) || problem "$preset: Show(\"$face\", $size) came back with Size $got_size" ;;
      *)
        problem "the page has a preset case '$preset' that this check does not know" ;;
    esac
    echo "$preset: Show(\"$face\", $size), confirmed as it opened: Font \"$got_face\", Size $got_size"
  done
  ;;

*)
  echo "unknown mode $mode"; exit 2 ;;
esac
exit $fail
