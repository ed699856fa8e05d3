#!/usr/bin/env bash
# Makes the README's screenshot (docs/screenshot.png, or the path given):
# starts the program with scripts/run.sh on a virtual X display (Xvfb) with
# a small window manager (twm, for the title bar), with the settings of a
# first run, chooses the first drive in the list (/, as drives are ordered by
# mount point), waits for the scan to finish, opens the top folder and grabs
# the screen with ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshot.png}"
width=1000
height=640

if [ "${SPACEWARDEN_SCREENSHOT_INSIDE:-}" != "1" ]; then
    bash scripts/setup.sh
    mkdir -p "$(dirname "$out")"
    SPACEWARDEN_SCREENSHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 ${width}x${height}x24" \
        bash "$0" "$out"
fi

# Inside the virtual display from here on.
# shellcheck source=scripts/screenshot_lib.sh
source scripts/screenshot_lib.sh
start_window_manager
# A settings folder of its own: the picture shows the first run's layout,
# and the user's settings stay as they are.
XDG_CONFIG_HOME="$scratch" bash scripts/run.sh >/dev/null 2>&1 &
program=$!
trap 'kill "$program" "$manager" 2>/dev/null || true; rm -rf "$scratch"' EXIT

frame=$(wait_for_window '^Spacewarden$' 120)
# Room for the title bar above the window (about 20 pixels) and the borders.
xdotool windowmove "$frame" 1 22 windowsize "$frame" $((width - 2)) $((height - 24))

drives=$(wait_for_window '^Select drive$' 30)
sleep 0.5
xdotool windowfocus --sync "$drives"
xdotool key space Return

# The progress dialog closes itself when the scan has finished.
deadline=$((SECONDS + 900))
while xdotool search --onlyvisible --name '^Checking drive folders$' >/dev/null 2>&1 ||
      xdotool search --onlyvisible --name '^Select drive$' >/dev/null 2>&1; do
    ((SECONDS < deadline)) || { echo "the scan did not finish" >&2; exit 1; }
    sleep 0.5
done

# The title names the root once the scan is shown. A click on the first row
# (the drive) selects it; "+" opens it.
wait_for_window '^Spacewarden - ' 30 >/dev/null
sleep 0.5
xdotool mousemove --window "$frame" 60 79 click 1
sleep 0.3
xdotool key KP_Add
sleep 1
# The pointer goes out of the way, so no tool tip covers a cell.
xdotool mousemove "$((width - 1))" "$((height - 1))"
sleep 0.5
import -window root "$out"
echo "wrote $out"
