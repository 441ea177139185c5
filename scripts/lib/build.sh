# shellcheck shell=bash disable=SC2154 # script_name is set by cli.sh, sourced first
# Configuring and building a build folder, as every script does it (sourced
# after cli.sh, whose script_name names the script in what it says).
#
#   configure_build DIR [CMAKE_OPTION...]
#       cmake --preset mingw -B DIR with the options: the mingw preset's
#       toolchain and build type, in DIR. Its report is left out; its
#       warnings and errors are shown, and a failure ends the script
#   build_targets DIR LOG [TARGET...]
#       builds the TARGETs in DIR (without any, everything), as many jobs at
#       once as parallel_jobs says, with the output in LOG. A failure shows
#       the last lines of LOG on standard error and ends the script
# shellcheck source=jobs.sh
source "$(dirname "${BASH_SOURCE[0]}")/jobs.sh"

configure_build() {
  local dir=$1
  shift
  cmake --preset mingw -B "$dir" "$@" >/dev/null || exit 1
}

build_targets() {
  local dir=$1 log=$2
  shift 2
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  if ! cmake --build "$dir" "${targets[@]}" -j "$(parallel_jobs)" >"$log" 2>&1; then
    tail -50 "$log" >&2
    echo "$script_name: the build failed (its log: $log)" >&2
    exit 1
  fi
}
