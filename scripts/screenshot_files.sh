#!/usr/bin/env bash
# Makes the README's pictures of the file lists: docs/files_pane.png (a
# folder's files under the folder list), docs/largest_files.png and
# docs/file_types.png, after a scan of ROOT (/usr/share unless given) on a
# virtual X display (Xvfb, with twm for the title bars) with the settings of
# a first run.
#   bash scripts/screenshot_files.sh [ROOT]
set -euo pipefail
cd "$(dirname "$0")/.."
root="${1:-/usr/share}"
width=1200
height=720

if [ "${SPACEWARDEN_SCREENSHOT_INSIDE:-}" != "1" ]; then
    bash scripts/setup.sh spacewarden
    mkdir -p docs
    SPACEWARDEN_SCREENSHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 ${width}x${height}x24" \
        bash "$0" "$root"
fi

# shellcheck source=scripts/screenshot_lib.sh
source scripts/screenshot_lib.sh
start_window_manager
start_program_on "$root"

frame=$(wait_for_window '^Spacewarden - ' 900)
xdotool windowmove "$frame" 1 22 windowsize "$frame" $((width - 2)) $((height - 24))
sleep 1.5
# The sorted tree: the top folder opened, then a subfolder of many files,
# whose files the pane shows.
xdotool mousemove --window "$frame" 60 79 click 1
sleep 0.3
xdotool key KP_Add Down Down Down Down
sleep 1
import -window root docs/files_pane.png
echo "wrote docs/files_pane.png"

# View > Largest Files, then View > File Types, through the menu's mnemonics.
xdotool key alt+v l
dialog=$(wait_for_window '^Largest Files' 30)
xdotool windowmove "$dialog" 40 60
sleep 2
import -window "$dialog" docs/largest_files.png
echo "wrote docs/largest_files.png"
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$frame" 300 300
sleep 0.3
xdotool key alt+v y
dialog=$(wait_for_window '^File Types' 30)
xdotool windowmove "$dialog" 80 90
sleep 2
import -window "$dialog" docs/file_types.png
echo "wrote docs/file_types.png"
