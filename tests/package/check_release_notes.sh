#!/bin/bash
# The release notes: check_release_notes.sh CHANGES VERSION
#  - every entry is a heading "## VERSION (YYYY-MM-DD)" with a real date and
#    some text under it;
#  - newest first: versions falling, dates not rising;
#  - the newest entry is VERSION, the project's (project(VERSION)).
# The check is first shown to fail on broken copies of the notes.
set -uo pipefail
notes=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# notes_problems FILE: what is wrong with FILE, one line a problem.
notes_problems() {
  local file=$1 heading entry_version entry_date body previous_version="" previous_date="" first=""
  local entries
  entries=$(grep -c '^## ' "$file")
  [ "$entries" -ge 1 ] || { echo "no entry (a heading '## VERSION (DATE)')"; return; }
  while IFS= read -r heading; do
    if [[ ! $heading =~ ^##\ ([0-9]+(\.[0-9]+){1,3})\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]]; then
      echo "the heading '$heading' is not '## VERSION (YYYY-MM-DD)'"
      continue
    fi
    entry_version=${BASH_REMATCH[1]} entry_date=${BASH_REMATCH[3]}
    [ "$(date -u -d "$entry_date" +%F 2>/dev/null)" = "$entry_date" ] || echo "$entry_version: $entry_date is no date"
    # The entry's text: the lines up to the next heading, blank ones left out.
    body=$(awk -v h="$heading" '$0 == h { on = 1; next } /^## / { on = 0 } on && NF' "$file")
    [ -n "$body" ] || echo "$entry_version: the entry says nothing"
    if [ -z "$first" ]; then
      first=$entry_version
    elif [ "$(printf '%s\n' "$entry_version" "$previous_version" | sort -V | tail -1)" != "$previous_version" ] ||
         [ "$entry_version" = "$previous_version" ]; then
      echo "$entry_version comes after $previous_version: the newest must come first"
    elif [[ $entry_date > $previous_date ]]; then
      echo "$entry_version is dated $entry_date, after $previous_version's $previous_date"
    fi
    previous_version=$entry_version previous_date=$entry_date
  done < <(grep '^## ' "$file")
  [ -z "$first" ] || [ "$first" = "$version" ] || echo "the newest entry is $first, the project's version is $version"
}

# Broken copies, each with the text its report must hold: description | the
# lines put on top of the notes' first entry | expected
faults=(
  "a newer version than the project's|## 9.9.9.9 (2030-01-01)\nA later release.\n|the newest entry is 9.9.9.9"
  "an older entry on top|## 0.9.0.0 (2020-01-01)\nAn earlier release.\n|comes after 0.9.0.0"
  "a newer entry dated before the one under it|## 9.9.9.9 (2020-01-01)\nDated too early.\n|after 9.9.9.9's 2020-01-01"
  "an entry without a date|## $version\nNo date.\n|is not '## VERSION (YYYY-MM-DD)'"
  "a date that does not exist|## $version (2026-02-30)\nA slip.\n|2026-02-30 is no date"
  "an entry without text|## $version (2026-01-01)\n\n|the entry says nothing"
)
fail=0
n=0
for fault in "${faults[@]}"; do
  IFS='|' read -r description lines expected <<<"$fault"
  n=$((n + 1))
  copy="$work/fault-$n.md"
  # (awk -v turns each \n into a line break.)
  awk -v lines="$lines" '!done && /^## / { printf "%s", lines; done = 1 } { print }' "$notes" >"$copy"
  if cmp -s "$notes" "$copy"; then
    echo "[$description] the notes have no entry to put the broken one on"; fail=1; continue
  fi
  found=$(notes_problems "$copy")
  if [ -z "$found" ]; then
    echo "[$description] the check passed the broken notes"; fail=1
  elif ! grep -qF -- "$expected" <<<"$found"; then
    echo "[$description] the report does not mention '$expected':"; printf '%s\n' "$found" | sed 's/^/    /'; fail=1
  fi
done

found=$(notes_problems "$notes")
if [ -n "$found" ]; then
  echo "$notes:"; printf '%s\n' "$found" | sed 's/^/    /'; fail=1
fi
[ $fail -eq 0 ] && echo "release notes: the newest entry is $version, as the project's; $n broken copies rejected"
exit $fail
