#!/usr/bin/env bash
# Whole-process benchmark of a clip through the morvane tool against ffmpeg's own
# H.264 to H.264 transcode of the same clip: a 1080p H.264 clip with AAC audio (made
# by ffmpeg from its test pattern), rendered by `morvane render in.mp4 out.mp4`
# (libx264, CRF 18, the audio copied) and transcoded by
# `ffmpeg -i in.mp4 -c:v libx264 -crf 18 out.mp4`. Each runs several times in turn
# (A B A B ..., so a drift of the machine's speed hits both); the medians, the
# frames per second and the speed ratio are printed.
#
#   bash bench/video_bench.sh [RUNS] [SECONDS]   (default 5 runs of a 4-second clip)
#
# ffmpeg serves as a yardstick only; the tool uses FFmpeg's libraries, not the program.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
runs="${1:-5}"
seconds="${2:-4}"

source bench/whole_process.sh
yardsticks ffmpeg
build_tool morvane
echo "=== a ${seconds}-second 1080p H.264 clip in $work ==="
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:duration=$seconds" -c:v libx264 -crf 18 -pix_fmt yuv420p -c:a aac \
  "$work/in.mp4"
frames=$((seconds * 25))

echo "=== $runs runs of each command ==="
for run in $(seq 1 "$runs"); do
  measure tool "$tool" render "$work/in.mp4" "$work/tool.mp4" --quiet
  measure ffmpeg ffmpeg -y -loglevel error -i "$work/in.mp4" -c:v libx264 -crf 18 "$work/ffmpeg.mp4"
done

tool_s="$(median tool 1)" ffmpeg_s="$(median ffmpeg 1)"
fps() { awk -v f="$frames" -v s="$1" 'BEGIN { printf "%.1f", f / s }'; }
echo
echo "=== medians of $runs runs on $(nproc) CPUs, $frames frames ==="
printf '%-48s %7s s  %6s fps   peak %5d MB\n' \
  "morvane render in.mp4 out.mp4" "$tool_s" "$(fps "$tool_s")" $(( $(median tool 2) / 1024 )) \
  "ffmpeg -i in.mp4 -c:v libx264 -crf 18 out.mp4" "$ffmpeg_s" "$(fps "$ffmpeg_s")" $(( $(median ffmpeg 2) / 1024 ))
echo
echo "speed of morvane / speed of ffmpeg  $(awk -v a="$ffmpeg_s" -v b="$tool_s" 'BEGIN { printf "%.2f", a / b }')   (goal: at least 0.7)"
