# Shared by the whole-process benchmarks, sourced after `runs` is set:
# yardsticks YARDSTICK...   installs the Debian packages of the yardsticks (and
#                           /usr/bin/time) that are missing, and the project's own
# build_tool TARGET...      builds the Release with those targets; sets `tool`
# work                      a scratch folder, removed at exit
# measure NAME COMMAND...   one run; appends "seconds peak_kilobytes" to $work/NAME
# median NAME COLUMN        the median of a column of $work/NAME

yardsticks() {
  local missing=() package
  for package in "$@" time; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  bash scripts/install-deps.sh
}

build_tool() {
  echo "=== build (build/release) ==="
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release --target "$@" -j "$(nproc)" >/dev/null
  tool="$root/build/release/tool/morvane"
}

work="$(mktemp -d "${TMPDIR:-/tmp}/morvane-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

measure() {
  local name="$1"; shift
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "failed: $*"; cat "$work/stderr.txt"; exit 1; }
  cat "$work/time.txt" >>"$work/$name"
}

median() { sort -g -k"$2" "$work/$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'; }
