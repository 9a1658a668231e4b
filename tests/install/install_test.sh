#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: the files
# in their places, a man page and completions that know the tool's options, and
# the installed tool rendering what the build's own tool renders, once the prefix
# has moved, from another folder and through a symbolic link.
# Usage: install_test.sh BUILD_DIR PLUGIN_FILE_NAME BUILT_TOOL SAMPLE_IMAGE
set -euo pipefail
build="$1" plugin="$2" built_tool="$3" sample="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset MORVANE_PLUGIN

fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/morvane "lib/morvane/$plugin" share/man/man1/morvane.1 share/bash-completion/completions/morvane \
  share/zsh/site-functions/_morvane; do
  [ -f "$work/prefix/$file" ] || fail "cmake --install put no $file in the prefix"
done
[ -x "$work/prefix/bin/morvane" ] || fail "bin/morvane is not executable"

man_page="$work/prefix/share/man/man1/morvane.1"
grep -q '^\.TH MORVANE "1"' "$man_page" || fail "the man page has no .TH MORVANE 1 header"
for option in render controls about '\\-\\-mask' '\\-\\-set' '\\-\\-jobs' '\\-\\-plugin'; do
  grep -q -- "$option" "$man_page" || fail "the man page does not mention $option"
done

# The bash completion, asked as bash asks it.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _morvane; echo "${COMPREPLY[*]}"' \
    _ "$work/prefix/share/bash-completion/completions/morvane" "$@"
}
[ "$(complete_words morvane re)" = render ] || fail "bash completes 'morvane re' as '$(complete_words morvane re)'"
[ "$(complete_words morvane render --ho)" = --host ] || fail "bash does not complete render --ho to --host"
[ "$(complete_words morvane render --host '')" = "ae premiere" ] || fail "bash does not offer --host ae premiere"
[ "$(complete_words morvane controls --js)" = --json ] || fail "bash does not complete controls --js to --json"
zsh -n "$work/prefix/share/zsh/site-functions/_morvane" || fail "the zsh completion does not parse"
grep -q '^#compdef morvane' "$work/prefix/share/zsh/site-functions/_morvane" || fail "the zsh completion has no #compdef"

# The installed tree, moved elsewhere, renders as the build does.
mv "$work/prefix" "$work/moved"
mkdir -p "$work/elsewhere" "$work/links"
ln -s "$work/moved/bin/morvane" "$work/links/morvane"
(cd "$work/elsewhere" && "$built_tool" render "$sample" built.png --downsample 4 --quiet)
(cd "$work/elsewhere" && "$work/moved/bin/morvane" render "$sample" installed.png --downsample 4 --quiet) ||
  fail "the installed tool does not render"
(cd "$work/elsewhere" && "$work/links/morvane" render "$sample" linked.png --downsample 4 --quiet) ||
  fail "the installed tool does not render through a symbolic link"
cmp -s "$work/elsewhere/built.png" "$work/elsewhere/installed.png" || fail "the installed tool renders other bytes"
cmp -s "$work/elsewhere/built.png" "$work/elsewhere/linked.png" || fail "the linked tool renders other bytes"
echo "install test: passed"
