#!/bin/bash
# The page checker against broken copies of the page:
#   check_help_page_faults.sh CHECKER PAGE WORK_DIR VERSION KIND NOTICE [K/N]
# (VERSION, KIND and NOTICE go to the checker, check_help_page.sh.)
# Each case applies one sed edit to a copy and expects the checker to fail
# with a message naming the fault. An edit that no longer changes the page
# fails too, so the table follows the page. With K/N only every N-th case,
# from the K-th on, is run (a share that can run beside the others).
set -uo pipefail
checker=$1
page=$2
work=$3
version=$4
kind=$5
notice=$6
shard=${7:-1/1}
shard_index=${shard%/*} shards=${shard#*/}
if ! [[ $shard =~ ^[0-9]+/[0-9]+$ ]] || ((shard_index < 1 || shard_index > shards)); then
  echo "check_help_page_faults.sh: the share must be K/N with 1 <= K <= N, not '$shard'"; exit 2
fi

# description | sed edit | text the checker's report must contain
faults=(
  'a field renamed|s#data-field="Italics"#data-field="Italic"#|result field list'
  'a field name shown differently|s#<td class="field"><code>StrikeOut</code>#<td class="field"><code>Strikeout</code>#|StrikeOut: the row shows'
  'hex example in lower case|s#<code>"0000FF"</code>#<code>"0000ff"</code>#|hex '"'"'0000ff'"'"''
  'hex example without its leading zeros|s#<code>"0000FF"</code>#<code>"FF"</code>#|the components give '"'"'0000FF'"'"''
  'decimal example off by one|s#<code>16711680</code>#<code>16711681</code>#|example colour: decimal 16711681'
  'decimal example with components swapped|s#<code>16711680</code>#<code>255</code>#|example colour: decimal 255'
  'component over 255|s#<td class="example"><code>255</code>#<td class="example"><code>256</code>#|component 256'
  'boolean written as a number|s#<td class="example"><code>true</code>#<td class="example"><code>1</code>#|Bold: example 1'
  'fractional size|s#<td class="example"><code>12</code>#<td class="example"><code>12.5</code>#|Size: example 12.5'
  'string example without quotes|s#<code>"Liberation Sans"</code>#<code>Liberation Sans</code>#|Font: example Liberation Sans'
  'wrong type|s#<td class="type">boolean</td>#<td class="type">number</td>#|Bold: type'
  'an image|s#<h1>#<img src="logo.png" alt=""/><h1>#|<img>'
  'a link to another file|s#href="\#syntax"#href="syntax.htm"#|leaves the page'
  'a link to a missing anchor|s#href="\#syntax"#href="\#synopsis"#|no single element with id "synopsis"'
  'a stylesheet import|s#<style>#<style>@import "x.css";#|the stylesheet loads'
  'a background image|s#background: \#ffffff;#background: url(paper.png);#|the stylesheet loads'
  'no embedded stylesheet|s#<style>#<style-sheet>#;s#</style>#</style-sheet>#|no embedded stylesheet'
  'an element left open|s#<p>For example:#<p><span>For example:#|not well-formed'
  'an element the HTML parser does not know|s#<h1>Glyphtrove.Show</h1>#<header>Glyphtrove.Show</header>#|HTML parser complains'
  'a Lua example reads an unknown field|s#choice\.Italics#choice.Italic#|choice.Italic'
  'a colour row that does not add up|s#<td class="decimal">32896</td>#<td class="decimal">32897</td>#|colour Olive: decimal 32897'
  'a swatch in another colour|s#background: \#808000#background: \#800080#|colour Olive: swatch'
  'the example colour missing from the colour table|/<tr data-colour="Blue">/,/<\/tr>/d|is not in the colour table'
  'another version|s#<span id="version">[^<]*#<span id="version">0.9#|names version '"'"'0.9'"'"''
  'a section left out of the contents|/<li><a href="\#contact">/d|'"'"'Contact'"'"' (id '"'"'contact'"'"') is not in the contents'
  'the web link going elsewhere|s#<a id="contact-web" href="[^"]*"#<a id="contact-web" href="https://elsewhere.example/"#|the web link shows'
  'the e-mail link without mailto:|s#<a id="contact-email" href="mailto:#<a id="contact-email" href="#|the e-mail link shows'
  'a link elsewhere|s#<li><a href="\#contact">#<li><a href="https://elsewhere.example/">#|leaves the page'
  'a preset case left out|/<tr data-preset="negative-size"/,/<\/tr>/d|the preset cases'
  'no Lua library named|s#<span id="lua-version">[^<]*#<span id="lua-version">#|the requirements name the Lua library'
  'no Licences section|/<h2 id="licences">/,/^<\/div>/d|no section with id '"'"'licences'"'"''
  'the Licences section of the other kind of build|s#data-build="test"#data-build="production"#;t;s#data-build="production"#data-build="test"#|the Licences section is written for a'
  'another Lua library in the Licences section|s#<span id="licence-library">[^<]*#<span id="licence-library">Lua 5.1#|the Licences section names the Lua library'
  'a copyright line that is not the notice'"'"'s|s#<span id="lua-copyright">Copyright (C) [0-9]*#<span id="lua-copyright">Copyright (C) 1999#|the copyright line on the page'
  'the notice file under another name|s#<code id="notice-file">[^<]*#<code id="notice-file">COPYRIGHT#|the Licences section names the notice file'
  'the notice file left out of the installation list|/<li><code>Lua-COPYRIGHT\.txt</,/<\/li>/d|is not in the installation list'
)

rm -rf "$work"
mkdir -p "$work"
fail=0

# The unbroken copy passes where the broken ones are checked.
cp "$page" "$work/unbroken.htm"
if ! out=$(bash "$checker" "$work/unbroken.htm" "$version" "$kind" "$notice" 2>&1); then
  echo "the unbroken page fails the checker:"; echo "$out"; exit 1
fi

n=0 checked=0
for fault in "${faults[@]}"; do
  IFS='|' read -r description edit expected <<<"$fault"
  n=$((n + 1))
  (((n - 1) % shards == shard_index - 1)) || continue
  checked=$((checked + 1))
  copy="$work/fault-$n.htm"
  sed -e "$edit" "$page" >"$copy"
  if cmp -s "$page" "$copy"; then
    echo "[$description] the edit no longer changes the page: $edit"; fail=1; continue
  fi
  out=$(bash "$checker" "$copy" "$version" "$kind" "$notice" 2>&1)
  status=$?
  if [ $status -eq 0 ]; then
    echo "[$description] the checker passed the broken page"; fail=1
  elif ! grep -qF -- "$expected" <<<"$out"; then
    echo "[$description] the report does not mention '$expected':"; printf '%s\n' "$out" | sed 's/^/    /'; fail=1
  fi
done
if [ $fail -eq 0 ]; then
  if ((shards > 1)); then
    echo "help page checker: all $checked broken copies of share $shard (of $n) rejected for the right reason"
  else
    echo "help page checker: all $n broken copies rejected for the right reason"
  fi
fi
exit $fail
