#!/usr/bin/env bash
# Makes the README's treemap picture (docs/treemap.png, or the path given):
# starts the desktop program on a folder (ROOT, /usr/share unless given) on a
# virtual X display (Xvfb, with twm for the title bar) with the settings of a
# first run, waits for the scan and the treemap, opens the top folder, clicks
# a tile so its folder is selected and outlined, leaves the pointer on it so
# the status bar names the file, and grabs the screen.
#   bash scripts/screenshot_treemap.sh [OUT] [ROOT]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/treemap.png}"
root="${2:-/usr/share}"
width=1200
height=720

if [ "${SPACEWARDEN_SCREENSHOT_INSIDE:-}" != "1" ]; then
    bash scripts/setup.sh spacewarden
    mkdir -p "$(dirname "$out")"
    SPACEWARDEN_SCREENSHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 ${width}x${height}x24" \
        bash "$0" "$out" "$root"
fi

# shellcheck source=scripts/screenshot_lib.sh
source scripts/screenshot_lib.sh
start_window_manager
start_program_on "$root"

# The title names the root once the scan is shown.
frame=$(wait_for_window '^Spacewarden - ' 900)
xdotool windowmove "$frame" 1 22 windowsize "$frame" $((width - 2)) $((height - 24))
sleep 1.5
# The top folder's row, opened with "+"; then a tile in the treemap's right
# half, whose folder the click selects in the list and outlines in the map.
xdotool mousemove --window "$frame" 60 79 click 1
sleep 0.3
xdotool key KP_Add
sleep 0.5
xdotool mousemove --window "$frame" $((width * 7 / 10)) $((height / 2)) click 1
sleep 1
import -window root "$out"
echo "wrote $out"
