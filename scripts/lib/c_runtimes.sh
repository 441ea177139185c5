# shellcheck shell=bash
# The C run-times, for shell scripts (sourced by scripts/release and the
# tests). A person's or a host's choice is checked against crt_names; which
# DLLs are run-times, and why a host is refused, is cmake/c_runtime_rule.txt.
#
#   crt_names           the run-times the build can target, one a line, as
#                       cmake/c_runtimes.txt lists them ("msvcr71")
#   crt_of_dll NAME     the C run-time DLL that a DLL name belongs to, in
#                       lower case, or nothing (the rule's dll lines)
#   crt_imports FILE    the C run-time DLLs that the Windows image FILE
#                       imports, one a line, sorted; read with OBJDUMP
#                       (default i686-w64-mingw32-objdump), which must read
#                       the file
#   crt_refusal CASE [RUNTIMES]
#                       the rule's refusal text for CASE (none, several),
#                       RUNTIMES (one a line) put in for its %s

crt_folder=$(dirname "${BASH_SOURCE[0]}")/../../cmake
# shellcheck disable=SC2034 # for the scripts that source this file
crt_names=$(sed -n 's/^\([a-z0-9]*\) 0x[0-9A-F]*$/\1/p' "$crt_folder/c_runtimes.txt")

crt_of_dll() {
  local dll=${1,,} kind pattern runtime
  while read -r kind pattern runtime; do
    [ "$kind" = dll ] || continue
    if [[ "$dll" =~ $pattern ]]; then
      [ "$runtime" = "=" ] && echo "$dll" || echo "$runtime"
      return
    fi
  done <"$crt_folder/c_runtime_rule.txt"
}

crt_imports() {
  local tables dll
  tables=$("${OBJDUMP:-i686-w64-mingw32-objdump}" -p "$1") || return 1
  sed -n 's/^\s*DLL Name: //p' <<<"$tables" | while read -r dll; do crt_of_dll "$dll"; done | sort -u
}

crt_refusal() {
  local text list
  text=$(sed -n "s/^refuse $1 //p" "$crt_folder/c_runtime_rule.txt")
  list=$(paste -sd, <<<"${2:-}" | sed 's/,/, /g')
  printf '%s\n' "${text//%s/$list}"
}
