#!/usr/bin/env bash
# Packing speed: lumio-pack on a 1 GiB application folder against
# `tar -c | zstd -T<workers> -<level>` on the same folder, at the same
# Zstandard level and worker count. The folder is made here in a temporary
# directory: incompressible files (like media and compressed resources),
# compressible text-like files, and thousands of small files. Figure:
#   pack_1gb_vs_zstd      = mean lumio-pack time ÷ mean tar | zstd time (goal ≤ 1.1)
#   pack_1gb_vs_zstd_cpu  = the same for CPU time (user + system), which says
#                           more than wall time on a machine busy with other work
# Run by ./dev bench after the native-release build; appends to
# $LUMIO_BENCH_RESULTS. Takes about three minutes on two cores (four rounds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pack=${LUMIO_PACK:-$root/build/native-release/tools/lumio-pack/lumio-pack}
level=${LUMIO_PACK_BENCH_LEVEL:-3}
workers=2  # lumio-pack compresses with two workers (tools/lumio-pack/pack.cpp)
runs=${LUMIO_PACK_BENCH_RUNS:-4}
[[ -x $pack ]] || { echo "pack bench: build lumio-pack first ($pack)" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumio-pack-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
app=$tmp/app

echo "pack bench: making a 1 GiB folder in $app"
python3 - "$app" <<'PY'
import os, random, sys
app = sys.argv[1]
rng = random.Random(24)
MiB = 1 << 20
def put(rel, data):
    path = os.path.join(app, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
put("Lumio.exe", b"MZ" + os.urandom(2 * MiB - 2))
# 398 MiB that do not compress.
for i in range(398):
    put(f"media/clip-{i:03}.bin", os.urandom(MiB))
# 560 MiB of text-like data: log and script lines from a small vocabulary,
# each file different.
words = [w.encode() for w in (
    "lumio video player frame decode buffer stream audio subtitle codec render window "
    "timestamp network segment cache request response error warning info debug trace "
    "function return const let var import export class module width height").split()]
for i in range(140):
    lines, size = [], 0
    while size < 4 * MiB:
        line = b"%d %s\n" % (rng.randrange(1 << 30), b" ".join(rng.choices(words, k=rng.randrange(4, 14))))
        lines.append(line)
        size += len(line)
    put(f"resources/text/part-{i:03}.txt", b"".join(lines)[:4 * MiB])
# 64 MiB in 4096 small files: half random, half text.
for i in range(4096):
    data = os.urandom(16384) if i % 2 else (b"%d " % i + b" ".join(rng.choices(words, k=4000)))[:16384]
    put(f"resources/small/{i % 64:02}/f{i:04}.dat", data)
PY
du -sh "$app" | cut -f1 | sed 's/^/pack bench: folder size /'
head -c 4096 /dev/zero | sed 's/^/MZ/' >"$tmp/stub.exe"

# The two commands take turns (in alternating order) so that other work on
# the machine weighs on both alike; a first round, not counted, fills the
# page cache.
python3 - "$pack" "$tmp" "$level" "$workers" "$runs" <<'PY'
import json, os, resource, subprocess, sys, time
pack, tmp, level, workers, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
app = os.path.join(tmp, "app")
commands = {
    "lumio-pack": [pack, "--quiet", "--stub", os.path.join(tmp, "stub.exe"), "--app-dir", app,
                   "--out", os.path.join(tmp, "setup.exe"), "--level", level],
    "tar | zstd": ["sh", "-c", f"tar -cf - -C '{app}' . | zstd -q -f -T{workers} -{level} "
                               f"-o '{tmp}/app.tar.zst'"],
}
def run(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
names = list(commands)
for n in names:
    run(commands[n])
wall = {n: [] for n in names}
cpu = {n: [] for n in names}
for i in range(runs):
    for n in (names if i % 2 == 0 else names[::-1]):
        w, c = run(commands[n])
        wall[n].append(w)
        cpu[n].append(c)
        print(f"pack bench: {n:10} {w:7.2f} s wall, {c:7.2f} s CPU", flush=True)
mean = lambda xs: sum(xs) / len(xs)
ours, base = "lumio-pack", "tar | zstd"
ratio = mean(wall[ours]) / mean(wall[base])
cpu_ratio = mean(cpu[ours]) / mean(cpu[base])
sizes = {n: os.path.getsize(os.path.join(tmp, f)) for n, f in ((ours, "setup.exe"), (base, "app.tar.zst"))}
print(f"pack bench: lumio-pack {mean(wall[ours]):.2f} s ({sizes[ours]} bytes), tar | zstd "
      f"{mean(wall[base]):.2f} s ({sizes[base]} bytes): pack_1gb_vs_zstd = {ratio:.3f} "
      f"(goal <= 1.1), CPU time ratio {cpu_ratio:.3f}, load average {os.getloadavg()[0]:.1f}")
out = os.environ.get("LUMIO_BENCH_RESULTS")
if out:
    with open(out, "a") as f:
        for name, value, unit in (("pack_1gb_vs_zstd", ratio, "ratio"),
                                  ("pack_1gb_vs_zstd_cpu", cpu_ratio, "ratio"),
                                  ("pack_1gb_seconds", mean(wall[ours]), "s")):
            f.write(json.dumps({"name": name, "value": round(value, 4), "unit": unit},
                               separators=(",", ":")) + "\n")
PY
