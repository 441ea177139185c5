# shellcheck shell=bash
# The rooms of the project, as cmake/rooms.txt lists them (sourced by the
# scripts that work on some of them).
#
#   room_folders USE   the folders of the rooms marked USE there (lint,
#                      mutate, coverage), one a line, in the list's order
room_folders() {
  awk -v use="$1" '!/^#/ && NF { for (i = 3; i <= NF; i++) if ($i == use) print $2 }' \
    "$(dirname "${BASH_SOURCE[0]}")/../../cmake/rooms.txt"
}
