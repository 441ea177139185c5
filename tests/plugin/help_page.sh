# shellcheck shell=bash disable=SC2034 # the tables' variables are for the scripts that source this
# Reading the help page's marked tables (sourced by the check scripts).
#
#   <table id="result-fields">   one <tr data-field="NAME"> per result field,
#                                cells .field .type .meaning .example (a Lua literal)
#   <table id="colour-examples"> one <tr data-colour="NAME"> per colour,
#                                cells .red .green .blue .decimal .hex
#   <table id="arguments-table"> one <tr data-arg="NAME"> per argument, cells
#                                .type, .default and .easy-default (value in data-value)
#   <table id="error-messages">  one <tr data-error="KIND"> per error, cell .message

# The fields of the table Glyphtrove.Show returns, in order, and their types.
RESULT_FIELDS=(Font Size Bold Italics Underline StrikeOut
               ColorDecimal ColorRed ColorGreen ColorBlue ColorHex)
declare -A RESULT_TYPE=(
  [Font]=string [Size]=number [Bold]=boolean [Italics]=boolean
  [Underline]=boolean [StrikeOut]=boolean [ColorDecimal]=number
  [ColorRed]=number [ColorGreen]=number [ColorBlue]=number [ColorHex]=string)

# page_query XPATH: the string or number an XPath expression gives on the page
# read by the HTML parser (empty when nothing matches).
page_query() {
  xmllint --html --xpath "$1" "$HELP_PAGE" 2>/dev/null || true
}

RESULT_ROWS='//table[@id="result-fields"]/tbody/tr'
COLOUR_ROWS='//table[@id="colour-examples"]/tbody/tr'

# read_result_table: PAGE_FIELDS (the data-field of each row, in order) and,
# by field, PAGE_NAME (text of .field), PAGE_TYPE and PAGE_EXAMPLE.
read_result_table() {
  PAGE_FIELDS=()
  declare -gA PAGE_NAME=() PAGE_TYPE=() PAGE_EXAMPLE=()
  local count i row field
  count=$(page_query "count($RESULT_ROWS)")
  for ((i = 1; i <= count; i++)); do
    row="${RESULT_ROWS}[$i]"
    field=$(page_query "string($row/@data-field)")
    PAGE_FIELDS+=("$field")
    PAGE_NAME[$field]=$(page_query "normalize-space($row/td[@class=\"field\"])")
    PAGE_TYPE[$field]=$(page_query "normalize-space($row/td[@class=\"type\"])")
    PAGE_EXAMPLE[$field]=$(page_query "normalize-space($row/td[@class=\"example\"])")
  done
}

# read_colour_table: COLOUR_NAMES in order and, by name, COLOUR_RED,
# COLOUR_GREEN, COLOUR_BLUE, COLOUR_DECIMAL, COLOUR_HEX and COLOUR_SWATCH
# (the style attribute of the row's swatch).
read_colour_table() {
  COLOUR_NAMES=()
  declare -gA COLOUR_RED=() COLOUR_GREEN=() COLOUR_BLUE=() COLOUR_DECIMAL=() COLOUR_HEX=()
  declare -gA COLOUR_SWATCH=() COLOUR_LABEL=()
  local count i row name cell
  count=$(page_query "count($COLOUR_ROWS)")
  for ((i = 1; i <= count; i++)); do
    row="${COLOUR_ROWS}[$i]"
    name=$(page_query "string($row/@data-colour)")
    COLOUR_NAMES+=("$name")
    for cell in red green blue decimal hex; do
      declare -n target="COLOUR_${cell^^}"
      target["$name"]=$(page_query "normalize-space($row/td[@class=\"$cell\"])")
      unset -n target
    done
    COLOUR_LABEL[$name]=$(page_query "normalize-space($row/td[@class=\"name\"])")
    COLOUR_SWATCH[$name]=$(page_query "string($row/td[@class=\"name\"]/span[@class=\"swatch\"]/@style)")
  done
}

# example_value FIELD: the example of FIELD without the quotes of a string.
example_value() {
  local literal=${PAGE_EXAMPLE[$1]}
  if [[ $literal =~ ^\"(.*)\"$ ]]; then
    printf '%s' "${BASH_REMATCH[1]}"
  else
    printf '%s' "$literal"
  fi
}

# windows_path PATH: a Unix path as Windows programs under Wine see it.
windows_path() {
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}
