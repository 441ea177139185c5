# shellcheck shell=bash
# Command lines of the project's scripts (sourced by each of them).
#
# A script's usage is its header comment, the lines after "#!/bin/bash" up
# to the first line that is not a comment: the first paragraph is the
# synopsis, the rest tells more.
#   script_help              the whole header on standard output, and exit 0
#   script_refuse WHY...     "scripts/NAME: WHY", the synopsis and where the
#                            rest is, on standard error, and exit 2
#   script_value OPTION N    refuses OPTION when N (the arguments left with
#                            it) leaves it no value
#   script_operands "$@"     for a script that takes no option but --help:
#                            the other words in the array operands
#   script_no_arguments "$@" for a script that takes no argument but --help
script_file=$(realpath -- "$0")
script_name=${script_file#"$(realpath -- "$(dirname -- "${BASH_SOURCE[0]}")/../..")"/}

script_header() {
  sed -n '2,/^[^#]/{/^[^#]/q;s/^# \{0,1\}//;p}' "$script_file"
}

script_help() {
  script_header
  exit 0
}

script_refuse() {
  {
    echo "$script_name: $*"
    # the synopsis: the lines before the first empty one. sed reads to the
    # end, so that the header is never cut off by a closed pipe (SIGPIPE,
    # which under pipefail and set -e ended a script with 141 instead of 2)
    script_header | sed -n '/^$/,$!p'
    echo "($script_name --help tells more)"
  } >&2
  exit 2
}

script_value() {
  [ "$2" -ge 2 ] || script_refuse "$1 needs a value"
}

script_operands() {
  local arg
  operands=()
  for arg; do
    case "$arg" in
      --help|-h) script_help ;;
      -*) script_refuse "unknown option $arg" ;;
      *) operands+=("$arg") ;;
    esac
  done
}

script_no_arguments() {
  script_operands "$@"
  [ ${#operands[@]} -eq 0 ] || script_refuse "unexpected argument ${operands[0]}"
}
