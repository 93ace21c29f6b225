# Helpers for end-to-end tests of two or three programs in one network session.
# Source it after lib.sh's arguments are known:  . "$(dirname "$0")/net_lib.sh"
#
# Each program runs on an X server of its own (so that keys reach it and screenshots show it
# alone) and in a working directory of its own (each writes wars.txt there).
#
#   net_ports              picks a free session port and discovery port for this test
#   net_lobby MODE NAME [KEY=VALUE...]
#                          prints a VARNOK_LOBBY value on this test's ports, broadcasting
#                          on loopback, asking no router unless portmap=on is given
#   net_start TAG LOBBY WORDS...
#                          starts the program as TAG on a new X server in $E2E_TMP/TAG
#                          (with SIGINT at its default, as a program started from a terminal);
#                          NET_WRAP, when set, is put before it (ip netns exec NS)
#   net_x TAG CMD...       runs CMD against TAG's X server (xdotool, screenshot, ...)
#   net_shown TAG          succeeds once TAG's window is shown
#   net_alive TAG / net_gone TAG
#   net_kill TAG           kills TAG with SIGKILL
#   net_wait_gone SECS TAG fails the test unless TAG ends within SECS seconds
#   net_log TAG            prints TAG's wars.txt without the carriage returns
#   net_positions TAG      prints "RX RY BX BY" of the red and blue tanks on TAG's screen
#   net_moves TAG KEY...   succeeds when holding one of the KEYs on TAG moves a tank on
#                          TAG's screen and on the other first program's: messages flow
#   net_hunt TAG [HEADING] player 1 on TAG destroys player 2 once (player 1 scores)
#   net_still TAG          succeeds when TAG's picture stands still

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

NET_PROG=$(realpath "$1")
NET_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
declare -A NET_PID NET_DISPLAY
NET_TAGS=()

# On failure, show what each program said.
net_report() {
    local tag
    for tag in "${NET_TAGS[@]}"; do
        echo "--- $tag (stderr and stdout):" >&2
        cat "$E2E_TMP/$tag/out.txt" >&2 2>/dev/null || true
    done
}
trap 'status=$?; [ $status -eq 0 ] || net_report; e2e_cleanup; exit $status' EXIT

net_ports() {
    read -r NET_PORT NET_DISCOVERY < <(free_port_pair)
}

net_lobby() {
    local mode=$1 name=$2
    shift 2
    local text="mode=$mode;player=$name;port=$NET_PORT;discovery=$NET_DISCOVERY"
    local kv
    for kv in "$@"; do text="$text;$kv"; done
    case "$text" in *address=*) ;; *) text="$text;broadcast=127.255.255.255" ;; esac
    # A host here asks no router: the traffic stays on loopback (router_lib.sh's tests ask).
    case "$text" in *portmap=*) ;; *) text="$text;portmap=off" ;; esac
    echo "$text"
}

net_start() {
    local tag=$1 lobby=$2
    shift 2
    start_xvfb
    NET_DISPLAY[$tag]=$DISPLAY
    NET_TAGS+=("$tag")
    mkdir -p "$E2E_TMP/$tag"
    # As from a terminal: a shell's background job would ignore SIGINT, and so would the program.
    (cd "$E2E_TMP/$tag" && VARNOK_LOBBY="$lobby" exec ${NET_WRAP:-} env --default-signal=INT "$NET_PROG" "$@" >out.txt 2>&1) &
    NET_PID[$tag]=$!
    track_pid $!
}

net_x() {
    local tag=$1
    shift
    DISPLAY=${NET_DISPLAY[$tag]} "$@"
}

net_shown() { [ -n "$(net_x "$1" window_id)" ]; }
net_alive() { kill -0 "${NET_PID[$1]}" 2>/dev/null; }
net_gone() { ! net_alive "$1"; }
# SIGKILL, reaped quietly.
net_kill() {
    kill -KILL "${NET_PID[$1]}"
    { wait "${NET_PID[$1]}"; } 2>/dev/null || true
}
net_wait_gone() {
    wait_until "$1" net_gone "$2" || fail "$2 still running after $1 s"
}
net_log() { tr -d '\r' <"$E2E_TMP/$1/wars.txt"; }

net_positions() {
    local file="$E2E_TMP/$1/pos.png"
    net_x "$1" screenshot "$file"
    python3 "$NET_HERE/net_aim.py" positions "$file"
}

net_moves() {
    local tag=$1 other key before_a before_b after_a after_b
    shift
    for other in "${NET_TAGS[@]}"; do [ "$other" = "$tag" ] || break; done
    # A tank pressed against a wall does not move forwards: then try the next key.
    for key in "$@"; do
        before_a=$(net_positions "$tag")
        before_b=$(net_positions "$other")
        net_x "$tag" xdotool keydown "$key" sleep 0.4 keyup "$key"
        sleep 0.3
        after_a=$(net_positions "$tag")
        after_b=$(net_positions "$other")
        python3 "$NET_HERE/net_aim.py" moved "$before_a" "$after_a" "$before_b" "$after_b" &&
            return 0
    done
    return 1
}

# Plays player 1 on TAG's keyboard until it has destroyed player 2 once (see net_aim.py).
net_hunt() {
    net_x "$1" python3 "$NET_HERE/net_aim.py" hunt "${2:-96}" || fail "$1 did not destroy the blue tank"
}

# Succeeds when TAG's picture stays the same for half a second.
net_still() {
    net_x "$1" screenshot "$E2E_TMP/$1/still1.png"
    sleep 0.5
    net_x "$1" screenshot "$E2E_TMP/$1/still2.png"
    [ "$(compare -metric AE "$E2E_TMP/$1/still1.png" "$E2E_TMP/$1/still2.png" null: 2>&1 || true)" = 0 ]
}
