#!/bin/bash
# The action template parsed by a real XML parser: well-formed, one root
# ActionTemplates, one Action, two Arg elements in the order Font, Size.
set -euo pipefail
run=("$@")
xml=$(mktemp --suffix=.xml)
trap 'rm -f "$xml"' EXIT
"${run[@]}" "Z:${xml//\//\\}"

xmllint --noout "$xml"
query() { xmllint --xpath "$1" "$xml"; echo; }
fail=0
expect() {
  local got; got=$(query "$1")
  if [ "$got" != "$2" ]; then echo "$1: expected '$2', got '$got'"; fail=1; fi
}
expect 'name(/*)' ActionTemplates
expect 'count(/ActionTemplates/*)' 1
expect 'count(/ActionTemplates/Action)' 1
expect 'string(/ActionTemplates/Action/Name)' Glyphtrove.Show
expect 'string(/ActionTemplates/Action/ReturnValueType)' table
expect 'count(/ActionTemplates/Action/Arguments/Arg)' 2
expect 'string(/ActionTemplates/Action/Arguments/Arg[1]/Name)' Font
expect 'string(/ActionTemplates/Action/Arguments/Arg[1]/Type)' string
expect 'string(/ActionTemplates/Action/Arguments/Arg[1]/EasyMode/Default)' '"Arial"'
expect 'string(/ActionTemplates/Action/Arguments/Arg[2]/Name)' Size
expect 'string(/ActionTemplates/Action/Arguments/Arg[2]/Type)' number
expect 'string(/ActionTemplates/Action/Arguments/Arg[2]/Default)' 12
expect 'count(//Required[.="1"])' 2
[ $fail -eq 0 ] && echo "action template: well-formed, structure as expected"
exit $fail
