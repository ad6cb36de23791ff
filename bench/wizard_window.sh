#!/usr/bin/env bash
# The wizard's window under Wine + Xvfb, against a plain Win32 window started
# the same way. Figures:
#   wizard_first_frame_ms        process start → the wizard's first frame presented
#                                (its first layout-dump line), median of 5
#   plain_window_first_frame_ms  process start → a plain GDI window's first WM_PAINT done, median of 5
#   wizard_first_frame_ratio     the two divided (goal ≤ 1.5)
#   wizard_idle_cpu_percent      CPU use of the setup on screen 0 over 5 s, 5 s after it settled (goal ≤ 1)
#   wizard_transition_fps        full frames presented per second while the custom panel unfolds
#                                (its 300 ms spring)
#   idle_cpu_percent             CPU use of the weft demo over 5 s once its animation has stopped
#                                (nothing moves, so nothing should be drawn; goal ≤ 1)
# Run by ./dev bench; appends to $LUMIO_BENCH_RESULTS. Takes about two minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/dev" build windows-release --target lumio-setup lumio-sample-app weft-plain-window weft-demo \
  >/dev/null
"$root/dev" build native-debug --target lumio-pack >/dev/null
win=$root/build/windows-release
pack=$root/build/native-debug/tools/lumio-pack/lumio-pack
v=$(wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n' '_')
template=${WINE_TEMPLATE:-$HOME/.cache/lumio/wine-template-$v}
[[ -d $template ]] || { echo "wizard bench: no Wine template prefix (run ./dev setup)" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumio-wizard-bench.XXXXXX")
xvfb=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [[ -n $xvfb ]] && kill "$xvfb" >/dev/null 2>&1
  rm -rf "$tmp"
}
trap cleanup EXIT
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export HOME=$tmp/home XDG_CACHE_HOME=$tmp/home/.cache WINEPREFIX=$tmp/prefix LANG=zh_CN.UTF-8
mkdir -p "$HOME"
cp -a "$template" "$WINEPREFIX"
n=$((600 + RANDOM % 300))
while [[ -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true

"$root/scripts/make-sample-app.sh" "$win" "$tmp/app"
"$pack" --stub "$win/cmd/lumio-setup/lumio-setup.exe" --app-dir "$tmp/app" --out "$tmp/Setup.exe" \
  --version 1.0.0 --level 3 >/dev/null 2>&1
cp "$win/weft/testing/weft-plain-window.exe" "$tmp/plain.exe"
cp "$win/weft/examples/weft-demo.exe" "$tmp/weft-demo.exe"

python3 - "$tmp" <<'PY'
import json, os, signal, statistics, subprocess, sys, time
tmp = sys.argv[1]
def winpath(p):
    return subprocess.run(["winepath", "-w", p], capture_output=True, text=True).stdout.strip()

def first_frame(cmd, ready, env=None):
    """Starts cmd; returns the milliseconds until ready() and the process."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while time.monotonic() - start < 60:
        if ready():
            return (time.monotonic() - start) * 1000, proc
        time.sleep(0.002)
    proc.kill()
    raise SystemExit(f"wizard bench: no first frame from {cmd}")

def stop(proc, name):
    subprocess.run(["pkill", "-f", name])
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()

dump = os.path.join(tmp, "layout.jsonl")
env = dict(os.environ, WEFT_LAYOUT_DUMP=winpath(dump))
def dumped():
    return os.path.exists(dump) and os.path.getsize(dump) > 0
def fresh(path):
    if os.path.exists(path):
        os.remove(path)
wizard, plain = [], []
for i in range(5):
    fresh(dump)
    took, proc = first_frame(["wine", os.path.join(tmp, "Setup.exe")], dumped, env)
    stop(proc, "Setup.exe")
    wizard.append(took)
    marker = os.path.join(tmp, "plain.txt")
    fresh(marker)
    took, proc = first_frame(["wine", os.path.join(tmp, "plain.exe"), winpath(marker), "30"],
                             lambda: os.path.exists(marker))
    stop(proc, "plain.exe")
    plain.append(took)
    print(f"wizard bench: first frame: wizard {wizard[-1]:.0f} ms, plain window {plain[-1]:.0f} ms", flush=True)

# Idle: screen 0 settled, then 5 s of CPU time of the setup's process.
def frames():
    with open(dump, encoding="utf-8") as f:
        return f.read().count("\n")
def idle_percent(name):
    """CPU time of the processes named `name` over 5 s, in % of one core."""
    pids = subprocess.run(["pgrep", "-f", name], capture_output=True, text=True).stdout.split()
    def cpu_seconds():
        total = 0
        for pid in pids:
            try:
                fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
            except OSError:
                pass
        return total / os.sysconf("SC_CLK_TCK")
    c0, t0 = cpu_seconds(), time.monotonic()
    time.sleep(5)
    return (cpu_seconds() - c0) / (time.monotonic() - t0) * 100

# The demo: once its animation has stopped nothing moves.
demo_log = os.path.join(tmp, "demo.log")
with open(demo_log, "w") as log:
    proc = subprocess.Popen(["wine", os.path.join(tmp, "weft-demo.exe"), "--animate", "2",
                             "--seconds", "60"], stdout=subprocess.DEVNULL, stderr=log)
deadline = time.monotonic() + 60
while "weft demo: animation stopped" not in open(demo_log, encoding="utf-8").read():
    if time.monotonic() > deadline:
        proc.kill()
        raise SystemExit("wizard bench: the demo's animation never stopped")
    time.sleep(0.05)
time.sleep(0.5)
demo_idle = idle_percent("weft-demo.exe")
stop(proc, "weft-demo.exe")
print(f"wizard bench: idle CPU of the demo once still: {demo_idle:.2f} %", flush=True)

fresh(dump)
took, proc = first_frame(["wine", os.path.join(tmp, "Setup.exe")], dumped, env)
time.sleep(5)
idle = idle_percent("Setup.exe")
print(f"wizard bench: idle CPU on screen 0: {idle:.2f} %", flush=True)

# A transition: click the custom-options toggle and count the full frames
# presented during the panel's 300 ms spring.
frame = json.loads(open(dump, encoding="utf-8").read().split("\n")[-2])
box = next(e["box"] for e in frame["elements"] if e["key"].endswith("/toggle-custom"))
s = frame["scale"]
geo = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lumio "],
                     capture_output=True, text=True).stdout.split()
shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", geo[-1]],
                       capture_output=True, text=True).stdout
pos = dict(l.split("=") for l in shell.split())
x = int(pos["X"]) + round((box[0] + box[2] / 2) * s)
y = int(pos["Y"]) + round((box[1] + box[3] / 2) * s)
subprocess.run(["xdotool", "mousemove", str(x), str(y)])
time.sleep(1)
before = frames()
subprocess.run(["xdotool", "click", "1"])
t0 = time.monotonic()
time.sleep(0.3)
fps = (frames() - before) / (time.monotonic() - t0)
print(f"wizard bench: frames while the panel unfolds: {fps:.1f} per second", flush=True)
stop(proc, "Setup.exe")

w, p = statistics.median(wizard), statistics.median(plain)
print(f"wizard bench: wizard_first_frame_ms = {w:.0f}, plain_window_first_frame_ms = {p:.0f}, "
      f"ratio {w / p:.2f} (goal <= 1.5); wizard_idle_cpu_percent = {idle:.2f} (goal <= 1); "
      f"wizard_transition_fps = {fps:.1f}; idle_cpu_percent (demo) = {demo_idle:.2f} (goal <= 1); "
      f"load average {os.getloadavg()[0]:.1f}")
out = os.environ.get("LUMIO_BENCH_RESULTS")
if out:
    with open(out, "a") as f:
        for name, value, unit in (("wizard_first_frame_ms", w, "ms"),
                                  ("plain_window_first_frame_ms", p, "ms"),
                                  ("wizard_first_frame_ratio", w / p, "ratio"),
                                  ("wizard_idle_cpu_percent", idle, "%"),
                                  ("wizard_transition_fps", fps, "fps"),
                                  ("idle_cpu_percent", demo_idle, "%")):
            f.write(json.dumps({"name": name, "value": round(value, 3), "unit": unit},
                               separators=(",", ":")) + "\n")
PY
