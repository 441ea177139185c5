#!/bin/bash
# .ci/run, on stand-ins for the scripts it runs (a copy of it in a clone of
# their own, with ../shared/lua-5.0.2 beside it or not):
#  - with the release beside the clone, it runs scripts/test, the release
#    into build-ci/release, the zip's check with the commands the release
#    prints, and the checking suite on the release; without it, scripts/test
#    alone;
#  - a step that fails fails the run, which names it and shows its log, and
#    the other steps still run (but the zip's check, without a release);
#  - the zip's check fails on a checksum that does not match, and on a test
#    build's zip.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

clone=$work/clone
mkdir -p "$clone/.ci" "$clone/scripts" "$work/shared/lua-5.0.2"
cp "$source_dir/.ci/run" "$clone/.ci/run"
printf '#!/bin/bash\nexit 0\n' >"$clone/scripts/setup"
# scripts/test: fails with FAIL_TEST (both suites) or FAIL_CHECKING (--checking).
cat >"$clone/scripts/test" <<'STAND_IN'
#!/bin/bash
echo "scripts/test${*:+ $*}" >>"$CALLS"
echo "the output of scripts/test${*:+ $*}"
if [ "${1:-}" = --checking ]; then exit "${FAIL_CHECKING:-0}"; fi
exit "${FAIL_TEST:-0}"
STAND_IN
# scripts/release LUA OUT: a zip (ZIP_NAME, whose version plays no part) and
# SHA256SUMS in OUT, a wrong sum with BAD_SUM, and the commands that check
# them; fails with FAIL_RELEASE.
cat >"$clone/scripts/release" <<'STAND_IN'
#!/bin/bash
echo "scripts/release $*" >>"$CALLS"
[ -z "${FAIL_RELEASE:-}" ] || { echo "scripts/release: step 'test' failed"; exit 1; }
zip=${ZIP_NAME:-Glyphtrove-VERSION-win32.zip}
mkdir -p "$2/stage/Glyphtrove"
echo module >"$2/stage/Glyphtrove/Glyphtrove.lmd"
(cd "$2/stage" && zip -qr "../$zip" Glyphtrove && cd .. && sha256sum "$zip" stage/Glyphtrove/Glyphtrove.lmd |
  sed 's| stage/| |' >SHA256SUMS) && rm -r "$2/stage"
[ -z "${BAD_SUM:-}" ] || sed -i '2s/^./0/' "$2/SHA256SUMS"
echo "release: check the zip and the module in it with"
printf '    cd %q\n    unzip -o %q\n    sha256sum -c SHA256SUMS\n' "$2" "$zip"
STAND_IN
chmod +x "$clone/scripts/"*

# ci [VARIABLE=VALUE...]: runs .ci/run with the stand-ins' settings; sets
# status, out (its output) and calls (the scripts it ran, sorted).
ci() {
  rm -f "$work/calls"
  out=$(env -u GLYPHTROVE_LUA_RELEASE CALLS="$work/calls" "$@" bash "$clone/.ci/run" 2>&1)
  status=$?
  calls=$(sort "$work/calls" 2>/dev/null | sed "s|$work|W|g" | tr '\n' ';')
}
all_steps="scripts/release W/shared/lua-5.0.2 W/clone/build-ci/release;scripts/test;scripts/test --checking --lua-release W/shared/lua-5.0.2;"

# settings | exit | the step that failed ("" when none) | a line of its log
cases=(
  "|0||"
  "FAIL_TEST=1|1|test|the output of scripts/test"
  "FAIL_CHECKING=1|1|checking-release|the output of scripts/test --checking --lua-release $work/shared/lua-5.0.2"
  "FAIL_RELEASE=1|1|release|scripts/release: step 'test' failed"
  "BAD_SUM=1|1|zip|sha256sum: WARNING: 1 computed checksum did NOT match"
  "ZIP_NAME=Glyphtrove-VERSION-win32-TEST-BUILD.zip|1|zip|the zip is a test build's: $work/shared/lua-5.0.2 is not taken for the official release"
)
for case in "${cases[@]}"; do
  IFS='|' read -r settings expected_status failed log_line <<<"$case"
  expected_calls=$all_steps
  read -ra variables <<<"$settings"
  ci "${variables[@]}"
  label=".ci/run ${settings:-with every step passing}"
  [ "$status" = "$expected_status" ] || problem "$label: exit $status, expected $expected_status:"$'\n'"$out"
  [ "$calls" = "$expected_calls" ] || problem "$label: ran '$calls', expected '$expected_calls'"
  [ "$failed" != release ] || [ ! -e "$clone/build-ci/zip.log" ] || problem "$label: checked a zip that was not made"
  if [ -z "$failed" ]; then
    grep -qx "ci: every step passed" <<<"$out" || problem "$label: does not say that every step passed:"$'\n'"$out"
  else
    grep -qx "ci: FAILED: $failed" <<<"$out" && grep -qx "===== ci: step $failed FAILED; its log, build-ci/$failed.log:" <<<"$out" ||
      problem "$label: does not name the step $failed that failed:"$'\n'"$out"
    grep -qxF -- "$log_line" <<<"$(sed -n "/^===== ci: step $failed FAILED/,\$p" <<<"$out")" ||
      problem "$label: does not show the log of $failed ('$log_line'):"$'\n'"$out"
  fi
done
grep -q "Glyphtrove/Glyphtrove.lmd: OK" "$clone/build-ci/zip.log" 2>/dev/null ||
  problem "the zip's check did not run sha256sum -c in the unpacked zip"

# Without the release beside the clone: scripts/test alone, and it says so.
rm -r "$work/shared"
ci
[ "$status" = 0 ] && [ "$calls" = "scripts/test;" ] || problem ".ci/run without the release: exit $status, ran '$calls'"
grep -q "no Lua 5.0.2 release at ../shared/lua-5.0.2" <<<"$out" ||
  problem ".ci/run without the release does not say so:"$'\n'"$out"
ci FAIL_TEST=1
[ "$status" = 1 ] || problem ".ci/run without the release: a failing scripts/test gives exit $status"

[ $fail -eq 0 ] && echo ".ci/run: ${#cases[@]} runs with the release beside the clone, each failing step named with its log;" \
  "without the release, scripts/test alone"
exit $fail
