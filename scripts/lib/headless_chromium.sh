# shellcheck shell=bash
# Headless Chromium for looks at the help page (sourced):
#   headless_chromium WIDTH HEIGHT PROFILE_DIR CHROMIUM_ARGUMENT...
# runs Chromium with a window of WIDTH x HEIGHT pixels and a fresh profile in
# PROFILE_DIR, quietly: no first-run pages, no network of its own (updates,
# sync, QUIC), no GPU. Its sandbox cannot start as root, so it is switched
# off there only; /dev/shm, often small in containers, is not used. A run
# that takes longer than a minute is ended (exit status 124). Chromium's own
# log lines go to PROFILE_DIR/chromium.log.
headless_chromium() {
  local width=$1 height=$2 profile=$3
  shift 3
  local sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
  rm -rf "$profile"
  mkdir -p "$profile"
  command -v chromium >/dev/null ||
    { echo "chromium is not installed (scripts/setup installs it)" >"$profile/chromium.log"; return 127; }
  timeout -k 5 60 chromium --headless "${sandbox[@]}" --disable-gpu --disable-dev-shm-usage --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --disable-quic --disable-extensions \
    --user-data-dir="$profile/profile" --window-size="$width,$height" "$@" 2>"$profile/chromium.log"
}
