# shellcheck shell=bash
# The C run-times, for shell scripts (sourced by scripts/release and the
# tests). A person's or a host's choice is checked against crt_names.
#
#   crt_names         the run-times the build can target, one a line, as
#                     cmake/c_runtimes.txt lists them ("msvcr71")
#   crt_of_dll NAME   the C run-time DLL that a DLL name belongs to, in lower
#                     case, or nothing: msvcrt.dll, msvcrtNN.dll, msvcrNN.dll
#                     (and their debug forms ending in d), crtdll.dll, and
#                     ucrtbase.dll for the Universal C run-time, whose
#                     api-ms-win-crt-*.dll names count as it
#   crt_imports FILE  the C run-time DLLs that the Windows image FILE imports,
#                     one a line, sorted; read with OBJDUMP (default
#                     i686-w64-mingw32-objdump), which must read the file

# shellcheck disable=SC2034 # for the scripts that source this file
crt_names=$(sed -n 's/^\([a-z0-9]*\) 0x[0-9A-F]*$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../cmake/c_runtimes.txt")

crt_of_dll() {
  local dll=${1,,}
  case "$dll" in
    api-ms-win-crt-*.dll | ucrtbase.dll | ucrtbased.dll) echo ucrtbase.dll ;;
    *) if [[ "$dll" =~ ^(msvcrtd?|msvcrt[0-9]+d?|msvcr[0-9]+d?|crtdll)\.dll$ ]]; then echo "$dll"; fi ;;
  esac
}

crt_imports() {
  local tables dll
  tables=$("${OBJDUMP:-i686-w64-mingw32-objdump}" -p "$1") || return 1
  sed -n 's/^\s*DLL Name: //p' <<<"$tables" | while read -r dll; do crt_of_dll "$dll"; done | sort -u
}
