# shellcheck shell=bash
# Wine sessions shown only the Linux fonts that scripts/setup installs
# (fonts-liberation, fonts-dejavu-core), whatever else the machine has, so
# that a picture of the font dialog comes out the same on every machine
# (sourced by scripts/screenshot and scripts/demo). Wine's own Marlett
# (fonts-wine) draws the window's buttons.
#
#   fixed_fonts_prepare DIR     DIR (an empty folder) gets links to those
#                               fonts, a fontconfig set-up that names only
#                               them, and the place of a fresh Wine prefix:
#                               a prefix keeps in its registry every font it
#                               has seen, and loads them again
#   fixed_fonts_wine DIR ARG... scripts/wine-run on DIR's prefix (DIR/wine,
#                               a build folder of its own), with that
#                               set-up: --start, a program, --stop
fixed_fonts_prepare() {
  local dir=$1
  mkdir "$dir/files" "$dir/cache" "$dir/wine" "$dir/wine/wineprefix"
  dpkg-query -L fonts-liberation fonts-dejavu-core | grep -E '\.ttf$' | while read -r file; do
    ln -s "$file" "$dir/files/"
  done
  cat >"$dir/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$dir/files</dir>
  <cachedir>$dir/cache</cachedir>
</fontconfig>
CONF
}

fixed_fonts_wine() {
  local dir=$1
  shift
  FONTCONFIG_FILE=$dir/fonts.conf "$(dirname "${BASH_SOURCE[0]}")/../wine-run" "$dir/wine" "$@"
}
