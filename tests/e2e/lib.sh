# Helpers for end-to-end tests of the real program under a private X server.
# Source it:  . "$(dirname "$0")/lib.sh"
#
#   start_xvfb            starts Xvfb on a free display (screen $XVFB_SCREEN, default
#                         1024x768x24; more Xvfb options in $XVFB_ARGS), exports DISPLAY,
#                         waits until it answers, creates the _MOTIF_WM_HINTS atom; Xvfb
#                         and every tracked process end on exit
#   track_pid PID         ends PID (and only it) when the script exits
#   screenshot FILE       the whole screen into FILE (any ImageMagick format, e.g. .png)
#   pixel FILE X Y        prints the colour at (X, Y) as "r,g,b" (0..255 each)
#   window_id [NAME]      the id of the first window named NAME (default "Varnok")
#   window_geometry ID    prints "x y width height border" of the window
#   wait_until SECS CMD.. runs CMD every 0.1 s until it succeeds; fails after SECS seconds
#   fail MESSAGE          prints MESSAGE and exits with failure
#   skip MESSAGE          prints MESSAGE and exits with 77 (skipped); under CI=true, where
#                         everything a script needs is there, it fails instead
#   free_port_pair        prints "P P+1": two free UDP ports (a session and its discovery)
#   start_weston          starts a weston Wayland desktop drawn into the Xvfb of
#                         start_xvfb, with XWayland; sets WESTON_PID, WESTON_SOCKET (the
#                         WAYLAND_DISPLAY name, not exported), XWAYLAND_DISPLAY and exports
#                         XDG_RUNTIME_DIR
#
# Sound stays silent: SDL_AUDIODRIVER defaults to "dummy" here. Message boxes are turned
# off (VARNOK_NO_MESSAGE_BOX=1): their texts still go to standard error.

set -euo pipefail

export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export VARNOK_NO_MESSAGE_BOX="${VARNOK_NO_MESSAGE_BOX:-1}"

E2E_PIDS=()
E2E_TMP=$(mktemp -d)

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

skip() {
    if [ "${CI:-}" = true ]; then
        fail "would skip, but CI has everything this test needs: $*"
    fi
    echo "SKIP: $*"
    exit 77
}

track_pid() { E2E_PIDS+=("$1"); }

wait_until() {
    local secs=$1
    shift
    local deadline=$((SECONDS + secs))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

start_xvfb() {
    local screen=${XVFB_SCREEN:-1024x768x24}
    local fifo="$E2E_TMP/displayfd"
    # Xvfb picks a free display number itself and writes it to the descriptor once it
    # accepts connections. -noreset keeps atoms alive when the last client leaves.
    : >"$fifo"
    # shellcheck disable=SC2086 # XVFB_ARGS: more options, split at blanks
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset ${XVFB_ARGS:-} 3>"$fifo" \
        2>"$E2E_TMP/xvfb.log" &
    track_pid $!
    XVFB_PID=$!
    wait_until 20 grep -q '[0-9]' "$fifo" || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
    export DISPLAY=":$(tr -dc '0-9' <"$fifo")"
    wait_until 20 xdpyinfo || fail "Xvfb on $DISPLAY does not answer"
    # With no window manager nobody has made this atom, and SDL only writes its borderless
    # hints where it exists. Interning it (by a root property) lets the hints be checked.
    xprop -root -f _MOTIF_WM_HINTS 32c -set _MOTIF_WM_HINTS 0
    xprop -root -remove _MOTIF_WM_HINTS
}

screenshot() { import -window root "$1"; }

pixel() {
    convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info:
}

window_id() { xdotool search --name "^${1:-Varnok}\$" 2>/dev/null | head -n 1; }

window_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF }
        /Height:/ { h = $NF }
        /Border width:/ { b = $NF }
        END { print x, y, w, h, b }'
}

free_port_pair() {
    python3 - <<'PY'
import random, socket
def free(p):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.bind(("0.0.0.0", p))
            return True
        except OSError:
            return False
while True:
    p = random.randrange(20000, 60000, 2)
    if free(p) and free(p + 1):
        print(p, p + 1)
        break
PY
}

start_weston() {
    export XDG_RUNTIME_DIR="$E2E_TMP/xdg"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    WESTON_SOCKET=varnok-e2e
    local log="$E2E_TMP/weston.log"
    # The X11 back end gives the desktop a seat (SDL 2.26 fails without one); pixman draws it.
    weston --backend=x11-backend.so --use-pixman --no-config --socket=$WESTON_SOCKET \
        --width=1024 --height=768 --idle-time=0 --xwayland >"$log" 2>&1 &
    WESTON_PID=$!
    track_pid $WESTON_PID
    wait_until 20 test -S "$XDG_RUNTIME_DIR/$WESTON_SOCKET" || fail "weston did not start: $(cat "$log")"
    wait_until 20 grep -q 'xserver listening on display' "$log" || fail "no XWayland: $(cat "$log")"
    XWAYLAND_DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | head -n 1)
}
