# What the screenshot scripts share, sourced by them inside the virtual
# display: a scratch folder with twm running in it, and a wait for a window.

# Starts twm in a new scratch folder ($scratch). It places windows where they
# ask to be and draws their titles; the virtual display has only its built-in
# "fixed" font for it. $manager is its process id.
start_window_manager() {
    scratch=$(mktemp -d)
    cat > "$scratch/twmrc" <<'TWMRC'
UsePPosition "on"
RandomPlacement
NoGrabServer
BorderWidth 1
TitleFont "fixed"
MenuFont "fixed"
IconFont "fixed"
ResizeFont "fixed"
IconManagerFont "fixed"
TWMRC
    twm -f "$scratch/twmrc" >/dev/null 2>&1 &
    manager=$!
}

# Starts the built program on ROOT with the settings of a first run, kept in
# the scratch folder; $program is its process id, and leaving the script
# ends it and the window manager.
start_program_on() {
    mkdir -m 700 "$scratch/runtime"
    XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
        build/src/app/spacewarden "$1" >/dev/null 2>&1 &
    program=$!
    trap 'kill "$program" "$manager" 2>/dev/null || true; rm -rf "$scratch"' EXIT
}

wait_for_window() { # name, seconds; prints the window id
    local deadline=$((SECONDS + $2))
    until xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .; do
        ((SECONDS < deadline)) || { echo "no window named '$1'" >&2; return 1; }
        sleep 0.2
    done
}
