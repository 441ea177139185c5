# shellcheck shell=bash
# What a build folder makes, as its build-info.txt says (written when the
# folder is configured, by cmake/Package.cmake): the module's path, the help
# page's, glyphhost's, the names of the files, the kind of build. Sourced by
# the scripts, so that none of them spells out a path the build chooses.
#   build_fact BUILD NAME   the value of the line NAME=VALUE of
#                           BUILD/build-info.txt; fails, saying so, when the
#                           folder has no such line
build_fact() {
  local value
  value=$(sed -n "s/^$2=//p" "$1/build-info.txt" 2>/dev/null)
  if [ -z "$value" ]; then
    echo "${script_name:-$0}: $1/build-info.txt names no $2: configure $1 again (cmake --preset mingw -B $1)" >&2
    return 1
  fi
  printf '%s\n' "$value"
}
