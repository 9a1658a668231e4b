#!/usr/bin/env bash
# Runs every ```sh block of the README, in order, in a temporary folder that stands
# for the repository's root: examples/ and scripts/ are the real ones, build/release
# is this build, HOME is the folder itself, and `morvane` on the PATH is the built
# tool. Stand-ins play the reader's own files. A block right after a line
# "<!-- not run: REASON -->" is left out. Then the gallery the README's blocks wrote
# must equal the committed one, byte for byte.
# Usage: readme_commands_test.sh SOURCE_DIR BUILD_DIR TOOL
set -euo pipefail
source_dir="$1" build="$2" tool="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root/build" "$work/bin" "$work/blocks"
ln -s "$source_dir/examples" "$root/examples"
ln -s "$source_dir/scripts" "$root/scripts"
ln -s "$build" "$root/build/release"
ln -s "$tool" "$work/bin/morvane"
export HOME="$root" PATH="$work/bin:$PATH"
unset MORVANE_PLUGIN

fail() {
  echo "README test: $*" >&2
  exit 1
}

# The reader's own files: a photograph, another image, a sequence and a clip.
cd "$root"
oiiotool examples/coffee.png -o photo.jpg
cp examples/astronaut.png mask.png
mkdir shot
for frame in $(seq -w 1 12); do
  oiiotool examples/coffee.png --resize 300x200 -o "shot/frame_00$frame.png"
done
morvane render "shot/frame_####.png" clip.mp4 --quiet --set "Direction=0@1,90@12"

awk -v folder="$work/blocks" '
  /^<!-- not run: .*-->$/ { skip = 1; next }
  /^```sh$/ { inside = 1; count++; file = sprintf("%s/%03d%s.sh", folder, count, skip ? ".skipped" : ""); next }
  /^```$/ && inside { inside = 0; skip = 0; close(file); next }
  inside { print > file; next }
  /[^[:space:]]/ { skip = 0 }
' "$source_dir/README.md"

ran=0
for block in "$work"/blocks/*.sh; do
  case "$block" in *.skipped.sh) continue ;; esac
  if ! (cd "$root" && bash -euo pipefail "$block") >"$work/output" 2>&1; then
    echo "README test: this block failed:" >&2
    sed 's/^/    /' "$block" >&2
    echo "with this output:" >&2
    sed 's/^/    /' "$work/output" >&2
    exit 1
  fi
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || fail "found no sh blocks in the README"

# The README's pictures, written again by its own block, are the committed ones.
[ -d "$root/docs/gallery" ] || fail "no block of the README wrote docs/gallery"
diff <(cd "$source_dir/docs/gallery" && ls) <(cd "$root/docs/gallery" && ls) >&2 ||
  fail "scripts/make-gallery writes other files than docs/gallery holds"
for picture in "$source_dir"/docs/gallery/*; do
  cmp -s "$picture" "$root/docs/gallery/${picture##*/}" ||
    fail "docs/gallery/${picture##*/} differs from what scripts/make-gallery writes; run it and commit the result"
done
echo "README test: ran $ran blocks; the gallery is as committed"
