# shellcheck shell=bash disable=SC2154 # script_name is set by cli.sh, sourced first
# Configuring, building and testing a build folder, as every script does it,
# on the project's CMake presets (CMakePresets.json; sourced after cli.sh,
# whose script_name names the script in what it says).
#
#   preset_folder PRESET
#       the build folder of the configure preset PRESET
#   configure_preset PRESET DIR [CMAKE_OPTION...]
#       cmake --preset PRESET -B DIR with the options. Its report is left
#       out; its warnings and errors are shown, and a failure ends the script
#   configure_build DIR [CMAKE_OPTION...]
#       the same on the mingw preset, the test build
#   build_targets DIR LOG [TARGET...]
#       builds the TARGETs in DIR (without any, everything), as many jobs at
#       once as parallel_jobs says, with the output in LOG. A failure shows
#       the last lines of LOG on standard error and ends the script
#   preset_tests PRESET DIR [CTEST_OPTION...]
#       ctest on DIR's tests with the test preset PRESET's filters, timeout
#       and output, as many at once as parallel_jobs says, then the options
#       (a later one wins); its status is ctest's
# shellcheck source=jobs.sh
source "$(dirname "${BASH_SOURCE[0]}")/jobs.sh"

build_presets="$(dirname "${BASH_SOURCE[0]}")/presets.py"

preset_folder() {
  python3 "$build_presets" folder "$1" || exit 1
}

configure_preset() {
  local preset=$1 dir=$2
  shift 2
  cmake --preset "$preset" -B "$dir" "$@" >/dev/null || exit 1
}

configure_build() {
  configure_preset mingw "$@"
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

preset_tests() {
  local preset=$1 dir=$2 options
  shift 2
  # ctest --preset would run the preset's own folder whatever --test-dir
  # says: the preset's options go to ctest --test-dir instead.
  options=$(python3 "$build_presets" ctest-options "$preset") || exit 1
  local preset_options=()
  mapfile -t preset_options <<<"$options"
  ctest --test-dir "$dir" "${preset_options[@]}" -j "$(parallel_jobs)" "$@"
}
