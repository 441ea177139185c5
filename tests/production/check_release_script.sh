#!/bin/bash
# scripts/release where it must stop, and what it leaves:
#   check_release_script.sh SOURCE_DIR VERSION
# (VERSION: the project's, which the zips' names carry.)
#  - a wrong command line exits with 2 and creates nothing; so does an
#    OUT_DIR that holds what no release wrote there;
#  - a folder that is not Lua 5.0.2 stops the run at its configure step,
#    which the message names, and OUT_DIR keeps exactly what it held;
#  - a run that passes leaves OUT_DIR holding exactly the zip and SHA256SUMS,
#    an earlier run's results (another C run-time's zip, the folder its zip
#    unpacked to) moved aside to OUT_DIR.previous, and prints the commands
#    that check it, which are those of docs/installing.md and pass as it
#    writes them. (Such a run builds and tests through cmake and ctest stand-ins
#    that make a zip of the real layout: a real run takes the whole suite,
#    which is not repeated here.)
set -uo pipefail
source_dir=$1
version=$2
release="$source_dir/scripts/release"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

mkdir -p "$work/not-lua/include" "$work/not-lua/src"
echo '#define LUA_VERSION "Lua 5.1.5"' >"$work/not-lua/include/lua.h"
touch "$work/not-lua/src/lapi.c"

# Command lines that are wrong, each with the text its message must hold.
cases=(
  "no LUA_RELEASE_DIR|"
  "unknown option --frobnicate|--frobnicate $work/not-lua"
  "is no folder|$work/absent"
  "too many arguments|$work/not-lua $work/out extra"
  "is inside the work folder|--build $work/w $work/not-lua $work/w/out"
  "is inside OUT_DIR|--build $work/out/w $work/not-lua $work/out"
  "holds what no release wrote there (notes.txt)|--build $work/w $work/not-lua $work/mine"
)
mkdir -p "$work/mine"
echo "the user's own" >"$work/mine/notes.txt"
for c in "${cases[@]}"; do
  expected=${c%%|*}
  read -ra args <<<"${c#*|}"
  err=$("$release" "${args[@]}" 2>&1 >/dev/null)
  status=$?
  [ $status -eq 2 ] || problem "release ${args[*]}: exit $status, expected 2"
  grep -qF -- "$expected" <<<"$err" || problem "release ${args[*]}: no '$expected' in: $err"
  [ ! -e "$work/out" ] && [ ! -e "$work/w" ] || problem "release ${args[*]}: created a folder"
done
[ "$(ls -A "$work/mine")" = notes.txt ] || problem "release into a folder of the user's changed it: $(ls -A "$work/mine")"

# A failing step: OUT_DIR holds an earlier result, which stays as it was.
mkdir -p "$work/out"
echo "an earlier zip" >"$work/out/Glyphtrove-$version-win32.zip"
echo "0000  Glyphtrove-$version-win32.zip" >"$work/out/SHA256SUMS"
before=$(cd "$work/out" && find . -printf '%p %s %T@\n' | sort && cat ./*)
err=$("$release" --build "$work/w" "$work/not-lua" "$work/out" 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] || problem "release on a Lua 5.1 folder: exit $status, expected 1"
grep -q "step 'configure' failed; nothing was written to $work/out" <<<"$err" ||
  problem "release on a Lua 5.1 folder does not name the failing step:"$'\n'"$err"
grep -q "is not Lua 5.0.2" <<<"$err" || problem "release on a Lua 5.1 folder does not show why:"$'\n'"$err"
after=$(cd "$work/out" && find . -printf '%p %s %T@\n' | sort && cat ./*)
[ "$before" = "$after" ] || problem "OUT_DIR changed:"$'\n'"$before"$'\n'"--- now:"$'\n'"$after"
# --- Runs that pass, on stand-ins for cmake and ctest. The configure step
# writes build-info.txt and a module for the C run-time asked for; the
# package step packs it into the zip that build-info.txt names.
mkdir -p "$work/bin"
cat >"$work/bin/cmake" <<'STAND_IN'
#!/bin/bash
set -eu
if [ "$1" = --build ]; then
  dir=$2
  if [ "${*: -1}" = zip ]; then
    (cd "$dir/package" && zip -qrX "$dir/$(sed -n 's/^ZIP=//p' "$dir/build-info.txt")" Glyphtrove)
  fi
  exit 0
fi
crt=msvcrt
while [ $# -gt 0 ]; do
  case $1 in
    -B) dir=$2; shift 2 ;;
    -DGLYPHTROVE_CRT=*) crt=${1#*=}; shift ;;
    *) shift ;;
  esac
done
suffix=
[ "$crt" = msvcrt ] || suffix=-$crt
mkdir -p "$dir/package/Glyphtrove"
echo "a module on $crt.dll, built at $(date +%s%N)" >"$dir/package/Glyphtrove/Glyphtrove.lmd"
echo "Lua's licence notice" >"$dir/package/Glyphtrove/Lua-COPYRIGHT.txt"
printf '%s\n' NAME=Glyphtrove VERSION=@VERSION@ KIND=production "CRT=$crt" MODULE_FILE=Glyphtrove.lmd \
  "ZIP=Glyphtrove-@VERSION@-win32$suffix.zip" "MODULE=$dir/package/Glyphtrove/Glyphtrove.lmd" \
  "NOTICE=$dir/package/Glyphtrove/Lua-COPYRIGHT.txt" >"$dir/build-info.txt"
STAND_IN
sed -i "s/@VERSION@/$version/g" "$work/bin/cmake"
# shellcheck disable=SC2016 # the text of a script, expanded when it runs
printf '#!/bin/bash\nwhile [ "$1" != --test-dir ]; do shift; done\necho "Test project $(realpath "$2")"\n' \
  >"$work/bin/ctest"
chmod +x "$work/bin/cmake" "$work/bin/ctest"
out=$work/build-release
# passing_release ARGUMENT...: a release into $out that must pass; sets said.
passing_release() {
  said=$(PATH="$work/bin:$PATH" "$release" --build "$work/w" "$@" "$work/not-lua" "$out" 2>"$work/err")
  status=$?
  [ $status -eq 0 ] || problem "release $* on the stand-ins: exit $status:"$'\n'"$(cat "$work/err")"
}
# holds FOLDER FILE...: FOLDER holds exactly the FILEs.
holds() {
  local folder=$1; shift
  local got
  got=$(cd "$folder" 2>/dev/null && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
  [ "$got" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] || problem "$folder holds '$got', not '$*'"
}
# The commands of docs/installing.md that check a release (the block with
# sha256sum -c), but for the copy into a host.
checks=$(awk '/^```sh$/ { on = 1; block = ""; next }
              /^```$/ { if (on && block ~ /sha256sum -c/) { printf "%s", block; exit } on = 0 }
              on { block = block $0 "\n" }' "$source_dir/docs/installing.md" | grep -v '^cp .*/path/to/host')
grep -q '^cd build-release$' <<<"$checks" || problem "docs/installing.md's checks do not start in build-release:"$'\n'"$checks"

passing_release --crt msvcr71
holds "$out" "Glyphtrove-$version-win32-msvcr71.zip" SHA256SUMS
(cd "$out" && unzip -q "Glyphtrove-$version-win32-msvcr71.zip")
passing_release
holds "$out" "Glyphtrove-$version-win32.zip" SHA256SUMS
holds "$out.previous" "Glyphtrove-$version-win32-msvcr71.zip" SHA256SUMS Glyphtrove
grep -qxF "release: what an earlier release left in $out is now in $out.previous" <<<"$said" ||
  problem "the release did not say where the earlier results went:"$'\n'"$said"
# The commands it prints are those of docs/installing.md, from the output folder.
printed=$(sed -n '/^release: check the zip and the module in it with$/,$p' <<<"$said" | sed -n 's/^    //p')
[ "$printed" = "$(printf '%s\n' "$checks" | sed "s|^cd build-release\$|cd $out|; s/ *#.*//")" ] ||
  problem "the release prints"$'\n'"$printed"$'\n'"docs/installing.md says"$'\n'"$checks"
# ... and they pass as written there, with what its comment says.
checked=$(cd "$work" && bash -e <<<"$checks" 2>&1)
status=$?
expected=$(sed -n 's/^sha256sum -c SHA256SUMS *# *//p' <<<"$checks")
[ $status -eq 0 ] && [ "$(grep ': OK$' <<<"$checked" | paste -sd, | sed 's/,/, /g')" = "$expected" ] ||
  problem "docs/installing.md's checks in the release's folder: exit $status:"$'\n'"$checked"$'\n'"(it says: $expected)"
# A second run moves the unpacked folder aside with the rest.
passing_release
holds "$out" "Glyphtrove-$version-win32.zip" SHA256SUMS
holds "$out.previous" "Glyphtrove-$version-win32.zip" SHA256SUMS Glyphtrove

[ $fail -eq 0 ] && echo "release: ${#cases[@]} wrong command lines refused; a failing configure step named, OUT_DIR untouched;" \
  "a passing run leaves the zip and SHA256SUMS alone, the earlier results in OUT_DIR.previous, and the checks of docs/installing.md pass"
exit $fail
