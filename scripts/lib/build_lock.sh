# shellcheck shell=bash disable=SC2154 # script_name is set by cli.sh, sourced first
# One run at a time on a build folder (sourced; needs cli.sh's script_name).
#
#   hold_build_folder DIR    DIR (created if need be) is this script's until
#                            it ends or lets it go; a second script that asks
#                            for it meanwhile says who has it, and waits
#   release_build_folder     lets it go again
#
# Building, or testing what was built, while another run rebuilds the same
# files or clears the same test folders would make both runs' results
# worthless. The lock is an flock on DIR/.glyphtrove-run.lock, held by the
# script's own shell; the programs it starts (ctest, and the scripts ctest
# runs) find DIR in GLYPHTROVE_HELD_BUILDS and do not ask again, since their
# caller holds it for them. Background processes that outlive the script
# never get the descriptor (scripts/wine-run starts them with every
# descriptor closed), so the folder is free again when the script ends,
# however it ends.
hold_build_folder() {
  local dir lock holder
  mkdir -p -- "$1"
  dir=$(cd -- "$1" && pwd)
  case ":${GLYPHTROVE_HELD_BUILDS:-}:" in *":$dir:"*) return 0 ;; esac
  lock="$dir/.glyphtrove-run.lock"
  exec {build_lock_fd}<>"$lock"
  if ! flock -n "$build_lock_fd"; then
    holder=$(cat "$lock.holder" 2>/dev/null || true)
    echo "$script_name: $dir is in use by ${holder:-another run}: waiting for it to end" >&2
    flock "$build_lock_fd"
    echo "$script_name: $dir is free now: going on" >&2
  fi
  echo "$script_name (pid $$, since $(date '+%H:%M:%S'))" >"$lock.holder"
  build_lock_others=${GLYPHTROVE_HELD_BUILDS-}
  export GLYPHTROVE_HELD_BUILDS="${build_lock_others:+$build_lock_others:}$dir"
}

release_build_folder() {
  [ -n "${build_lock_fd:-}" ] || return 0
  exec {build_lock_fd}>&-
  unset build_lock_fd
  if [ -n "$build_lock_others" ]; then
    GLYPHTROVE_HELD_BUILDS=$build_lock_others
  else
    unset GLYPHTROVE_HELD_BUILDS
  fi
}
