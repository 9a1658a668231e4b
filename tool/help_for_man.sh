#!/usr/bin/env bash
# help2man's view of the tool: its --help-all, with each subcommand's options under
# a heading of their own ("render options:") instead of indented below its name,
# which help2man would run together into one paragraph.
# Usage: help_for_man.sh TOOL --help-all
set -euo pipefail
[ "${2:-}" = --help-all ] || exec "$1" "${@:2}"
"$1" --help-all | awk '
  /^Subcommands:$/ { commands = 1; next }
  commands && /^[a-z][a-z-]*$/ { name = $0; getline description; sub(/^ +/, "", description)
                                 print name " options:"; print "  " description "."; print ""; next }
  commands && /^  (Positionals|Options):$/ { next }
  commands && /^    / { sub(/^  /, ""); print; next }
  { print }'
