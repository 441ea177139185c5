#!/bin/bash
# Makes the distributed zip from the build's plug-in component:
#   package_zip.sh CMAKE BUILD_DIR ZIP [SOURCE_DIR]
# The component is installed into a scratch folder and packed from there:
# the files in name order, no folder entries, no owners or extra times, every
# entry dated by SOURCE_DATE_EPOCH (the time of SOURCE_DIR's last commit when
# it is not set), so that one commit always gives the same zip. ZIP is
# replaced only once the new one is complete.
set -euo pipefail
cmake=$1 build=$2 zip=$3 source=${4:-}

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
elif [ -n "$source" ] && epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  :
else
  epoch=315532800  # 1980-01-01, the earliest time a zip entry can carry
  echo "package_zip: no commit to date the entries by; they carry 1980-01-01" >&2
fi
[[ $epoch =~ ^[0-9]+$ ]] || { echo "package_zip: SOURCE_DATE_EPOCH='$epoch' is not a number of seconds" >&2; exit 1; }

stage=$(mktemp -d)
partial="$zip.partial"
trap 'rm -rf "$stage" "$partial"' EXIT
"$cmake" --install "$build" --component plugin --prefix "$stage/files" >/dev/null
find "$stage/files" -type f -exec chmod 644 {} +
find "$stage/files" -exec touch -h -d "@$epoch" {} +
mapfile -t entries < <(cd "$stage/files" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
# zip writes DOS times in local time: UTC makes them the same everywhere.
mkdir -p "$(dirname "$zip")"
rm -f "$partial"
(cd "$stage/files" && TZ=UTC0 zip -X -D -q "$stage/new.zip" "${entries[@]}")
cp "$stage/new.zip" "$partial"
mv -f "$partial" "$zip"
