#!/usr/bin/env bash
# Whole-process benchmark of the morvane tool against two yardsticks on the same
# files: ffmpeg's PNG to PNG transcode (the cost of a plain copy of the frames) and
# GEGL's newsprint halftone (another halftone program). Builds the Release, makes a
# 24-frame 1080p PNG sequence and a 4K PNG still from the bundled sample, times each
# command several times in turn (A B A B ..., so a drift of the machine's speed hits
# both) and prints the medians, their ratios and the peak resident memory. It also
# sets the plug-in time that --verbose prints for the 4K frame beside the kernel
# benchmark's time for that frame on all workers.
#
#   bash bench/tool_bench.sh [RUNS]        (default 3 runs of each command)
#
# ffmpeg and GEGL serve as yardsticks only; the tool uses neither.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
runs="${1:-3}"

source bench/whole_process.sh
yardsticks ffmpeg gegl
build_tool morvane morvane_kernel_bench
echo "=== test images in $work ==="
mkdir -p "$work/seq" "$work/out_tool" "$work/out_ffmpeg"
# 24 different 1080p frames: a window moving over the sample scaled up.
oiiotool examples/coffee.png --resize 2200x1466 -o "$work/wide.png"
for i in $(seq 1 24); do
  oiiotool "$work/wide.png" --cut "1920x1080+$((i * 10))+$((i * 5))" -o "$(printf '%s/seq/f.%04d.png' "$work" "$i")"
done
oiiotool examples/coffee.png --resize 3840x2160 -o "$work/still.png"

echo "=== $runs runs of each command ==="
for run in $(seq 1 "$runs"); do
  rm -rf "$work"/out_tool/* "$work"/out_ffmpeg/*
  measure tool_sequence "$tool" render "$work/seq/f.%04d.png" "$work/out_tool/o.%04d.png" --quiet
  measure ffmpeg_sequence ffmpeg -y -loglevel error -i "$work/seq/f.%04d.png" "$work/out_ffmpeg/o.%04d.png"
  measure tool_still "$tool" render "$work/still.png" "$work/tool_still.png" --verbose
  grep -o '[0-9.]* s in the plug-in' "$work/stderr.txt" | head -n 1 | cut -d' ' -f1 >>"$work/plugin_seconds"
  measure gegl_still gegl -i "$work/still.png" -o "$work/gegl_still.png" -- gegl:newsprint
  measure ffmpeg_still ffmpeg -y -loglevel error -i "$work/still.png" "$work/ffmpeg_still.png"
done

# The plug-in time of the 4K frame as --verbose printed it (the median of the runs
# above), and the kernel benchmark's median for that frame on all workers.
plugin_seconds="$(median plugin_seconds 1)"
kernel_ms="$(build/release/bench/morvane_kernel_bench \
  --benchmark_filter='bm_morvane<Argb_8>/width:3840/height:2160/mask:0/workers:0' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, '/_median/ { print $3 }')"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
seq_tool="$(median tool_sequence 1)" seq_ffmpeg="$(median ffmpeg_sequence 1)"
still_tool="$(median tool_still 1)" still_gegl="$(median gegl_still 1)" still_ffmpeg="$(median ffmpeg_still 1)"
echo
echo "=== medians of $runs runs on $(nproc) CPUs ==="
printf '%-44s %8s s   peak %6d MB\n' \
  "morvane, 24-frame 1080p PNG sequence" "$seq_tool" $(( $(median tool_sequence 2) / 1024 )) \
  "ffmpeg, the same PNG to PNG" "$seq_ffmpeg" $(( $(median ffmpeg_sequence 2) / 1024 )) \
  "morvane, 4K PNG still" "$still_tool" $(( $(median tool_still 2) / 1024 )) \
  "GEGL newsprint, the same still" "$still_gegl" $(( $(median gegl_still 2) / 1024 )) \
  "ffmpeg, the same still PNG to PNG" "$still_ffmpeg" $(( $(median ffmpeg_still 2) / 1024 ))
echo
echo "sequence: morvane / ffmpeg            $(ratio "$seq_tool" "$seq_ffmpeg")   (goal: at most 1.5)"
echo "4K still: morvane / GEGL newsprint    $(ratio "$still_tool" "$still_gegl")   (goal: at most 1)"
echo "4K still: morvane / ffmpeg            $(ratio "$still_tool" "$still_ffmpeg")"
echo "4K plug-in time (--verbose) / kernel  $(ratio "$plugin_seconds" "$(awk -v m="$kernel_ms" 'BEGIN { print m / 1000 }')")   ($plugin_seconds s against ${kernel_ms} ms; goal: at most 1.5)"
echo "4K 8-bit still peak RSS               $(( $(median tool_still 2) / 1024 )) MB   (goal: at most 400 MB)"
