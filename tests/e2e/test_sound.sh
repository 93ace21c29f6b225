#!/usr/bin/env bash
# Sound through SDL's disk audio driver: a shot's sound starts, and two shots at once mix
# (each is heard whole, neither cuts the other off). Then two computer players, whose shots
# sound all the time: the window falls silent as soon as it loses the focus and sounds again
# once it has it back, also when the display server had been quiet for a while before.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")

start_xvfb
cd "$E2E_TMP"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_TMP/audio.raw"
VARNOK_SEED=7 "$prog" wnd >out.txt 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "no window: $(cat out.txt)"
wait_until 10 test -s audio.raw || fail "no audio written"
sleep 1
xdotool keydown space; sleep 0.1; xdotool keyup space
sleep 2.5   # the first shell leaves the arena
xdotool keydown space keydown Return; sleep 0.1; xdotool keyup space keyup Return
sleep 1.5
xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the program"

python3 - audio.raw <<'PY' || fail "sound check failed"
import array, sys
raw = array.array("h")
with open(sys.argv[1], "rb") as f:
    raw.frombytes(f.read())
if sys.byteorder == "big":
    raw.byteswap()
rate = 22050  # samples a second: the game asks for one channel, and the disk driver takes it
peaks = [max(abs(v) for v in raw[i:i + rate // 100]) for i in range(0, len(raw), rate // 100)]
# Windows of 10 ms; a shot is a run of loud windows.
loud = [p > 2000 for p in peaks]
runs, i = [], 0
while i < len(loud):
    if loud[i]:
        j = i
        while j < len(loud) and (loud[j] or any(loud[j:j + 5])):
            j += 1
        runs.append((i, j, max(peaks[i:j])))
        i = j
    else:
        i += 1
print("runs (start, end, peak) in 10 ms windows:", runs)
if len(runs) < 2:
    sys.exit("expected two separate bursts of sound")
single, double = runs[0][2], runs[-1][2]
if not 6000 < single < 10000:
    sys.exit(f"one shot peaks at {single}, expected about 8192")
if double < 1.6 * single:
    sys.exit(f"two shots at once peak at {double}, not mixed over {single}")
# Each fire sound lasts about 0.65 s; the mixed burst lasts at least as long.
if runs[-1][1] - runs[-1][0] < 55:
    sys.exit("the two shots were cut short")
PY

# The computer players' match. Byte offsets into the file stand for times: the disk driver
# writes 22050 mono 16-bit frames a second as it goes (checked below against the clock).
rm -f audio.raw
VARNOK_SEED=5 "$prog" wnd 1=ai 2=ai >out2.txt 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "no window: $(cat out2.txt)"
id=$(window_id)
xdotool windowfocus "$id"
wait_until 10 test -s audio.raw || fail "no audio written"
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
at() { echo "$(stat -c %s audio.raw):$(date +%s%N)"; }  # bytes:nanoseconds
sleep 2  # nothing from the display server for well over a second before each switch
lost=$(at)
xdotool windowfocus "$root"
sleep 2
regained=$(at)
xdotool windowfocus "$id"
sleep 2
end=$(at)
xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the program"

python3 - audio.raw "$lost" "$regained" "$end" <<'PY' || fail "muting check failed"
import array, sys
raw = array.array("h")
with open(sys.argv[1], "rb") as f:
    raw.frombytes(f.read())
if sys.byteorder == "big":
    raw.byteswap()
marks = [tuple(int(x) for x in a.split(":")) for a in sys.argv[2:]]
# The file grows at the real pace: more than one channel's bytes a second would mean the
# offsets below are not the times they stand for.
grow = (marks[2][0] - marks[0][0]) / ((marks[2][1] - marks[0][1]) / 1e9)
print(f"the file grows by {grow:.0f} bytes a second")
if grow > 1.5 * 22050 * 2:
    sys.exit(f"{grow:.0f} bytes a second is more than one channel of 16-bit at 22050 Hz")
lost, regained, end = (m[0] // 2 for m in marks)  # in samples
second = 22050
late = second // 4  # the device's buffer and a few steps
def loudest(a, b):
    return max((abs(v) for v in raw[max(a, 0):b]), default=0)
before = loudest(lost - 2 * second, lost)
away = loudest(lost + late, regained)
back = loudest(regained + late, end)
print(f"peaks: focused {before}, away {away}, focused again {back}")
if before < 2000:
    sys.exit("no shot heard while the window had the focus")
if away != 0:
    sys.exit(f"sound went on after the focus was lost (peak {away})")
if back < 2000:
    sys.exit("no shot heard once the window had the focus back")
PY
echo "sound test passed"
