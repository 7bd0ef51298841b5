#!/usr/bin/python3
"""native_dav_request through the real channel against a loopback HTTP
server, beside curl on the same requests and the bare invoke round trip, all
in one run.

Run by hand (not part of the tests), after building build/orlinde-razadozaz:

    /usr/bin/python3 bench/dav_bench.py [--calls 2000] [--big-calls 500] [--lanes 16] [--rounds 3]

Writes bench/dav.md (or --out). Needs Xvfb, openbox, dbus-daemon,
WebKitWebDriver, curl and ss, as the shell tests do.

What is measured, per round (the figures are the median over the rounds):
  invoke floor   native_take_pending_open_path, a command that does nothing
  64 KiB floor   native_read_text_file of a 64 KiB file: the channel's share
                 of a 64 KiB reply
  small          GET /status?code=200 on the fixture's plain origin
  64 KiB         POST /echo with a 64 KiB body; the reply carries it back
each as `calls` (64 KiB: `big-calls`) calls one after the other, then on `lanes` parallel chains,
timed in the page with performance.now(). curl makes the same requests: one
process reusing its connection for the sequential figures, --parallel with
the same number of lanes for the concurrent one.

performance.now() moves in 1 ms steps in WebKitGTK (the run measures and
reports the step), so a page sample is the mean of `batch` consecutive calls
on one chain; p50/p90 are over those samples. curl's own per-request
%{time_total} is µs-exact; its figures are given both per request and in the
same batches as the page's, so the two columns compare like with like.
"""
import argparse
import json
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "shell"))

import conftest  # noqa: E402  (the test harness's Desktop and Shell)

FIXTURES = conftest.FIXTURES
BIG = 64 * 1024

PAGE_JS = r"""
const [cfg] = arguments;
const invoke = window.__ORLINDE__.invoke;

// Runs `n` calls on `lanes` chains; each chain times `batch` calls at a time.
async function timeCalls(call, n, lanes, batch) {
  const samples = [];
  let taken = 0;
  const lane = async () => {
    while (taken < n) {
      const size = Math.min(batch, n - taken);
      taken += size;
      const start = performance.now();
      for (let i = 0; i < size; i++) await call();
      samples.push((performance.now() - start) / size);
    }
  };
  const start = performance.now();
  await Promise.all(Array.from({ length: lanes }, lane));
  const wallMs = performance.now() - start;
  return { samples, wallMs };
}

// The smallest non-zero step of performance.now().
function clockStep() {
  let step = Infinity, last = performance.now();
  const until = last + 50;
  while (last < until) {
    const now = performance.now();
    if (now > last) { step = Math.min(step, now - last); last = now; }
  }
  return step;
}

const big = 'x'.repeat(cfg.big);
const calls = {
  floor: () => invoke('native_take_pending_open_path', {}).then((v) => {
    if (v !== null) throw new Error('floor command answered ' + JSON.stringify(v));
  }),
  floorBig: () => invoke('native_read_text_file', { path: cfg.bigFile }).then((v) => {
    if (v.length !== cfg.big) throw new Error('the 64 KiB file came back with ' + v.length + ' characters');
  }),
  small: () => invoke('native_dav_request', { method: 'GET', url: cfg.base + '/status?code=200' }).then((r) => {
    if (r.status !== 200 || r.body !== 'status 200') throw new Error('small request answered ' + r.status);
  }),
  big: () => invoke('native_dav_request', { method: 'POST', url: cfg.base + '/echo', body: big }).then((r) => {
    if (r.status !== 200 || JSON.parse(r.body).body.length !== cfg.big) throw new Error('64 KiB request answered ' + r.status);
  }),
};
if (cfg.what === 'step') return clockStep();
const call = calls[cfg.what];
for (let i = 0; i < cfg.warmup; i++) await call();
return await timeCalls(call, cfg.n, cfg.lanes, cfg.batch);
"""


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p * len(s)))]


def batched(values, batch):
    return [statistics.fmean(values[i:i + batch]) for i in range(0, len(values), batch)]


def connections(port):
    """The TCP connections touching `port` (any state, TIME_WAIT included),
    each as the pair of its two ends, so both sides count once."""
    out = subprocess.run(["ss", "-tanH"], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 5 or fields[0] == "LISTEN":
            continue
        local, peer = fields[3], fields[4]
        if local.endswith(f":{port}") or peer.endswith(f":{port}"):
            found.add(frozenset((local, peer)))
    return found


# The fixture, with two changes that would otherwise be what is measured:
# - a listen queue deeper than socketserver's 5: with 16 connections opening
#   at once the later SYNs are dropped and retried a second later (curl
#   --parallel even saw "Connection reset by peer");
# - TCP_NODELAY on its connections (unless --server-nagle): it writes the
#   head and the body of a reply in two sends, so Nagle's algorithm holds the
#   body until the client's delayed ACK, about 40 ms, on every small reply.
SERVERS_TUNED = """
import importlib.util, sys
spec = importlib.util.spec_from_file_location("servers", sys.argv[1])
servers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(servers)
servers.Server.request_queue_size = 128
servers.Handler.disable_nagle_algorithm = sys.argv[2] == "nodelay"
sys.argv = sys.argv[:1] + sys.argv[3:]
servers.main()
"""


class Servers:
    """tests/fixtures/dav/servers.py with a throw-away certificate."""

    def __init__(self, tmp, nagle):
        ca = tmp / "ca"
        subprocess.run(["sh", str(FIXTURES / "tls-ca" / "make-ca.sh"), str(ca)], check=True)
        self.proc = subprocess.Popen(["/usr/bin/python3", "-c", SERVERS_TUNED, str(FIXTURES / "dav" / "servers.py"),
                                      "nagle" if nagle else "nodelay",
                                      str(ca / "localhost.pem"), str(ca / "localhost.key"), str(tmp / "proxy.log")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.ports = json.loads(self.proc.stdout.readline())

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)


class Bench:
    def __init__(self, args, tmp):
        self.args = args
        self.tmp = tmp
        self.servers = Servers(tmp, args.server_nagle)
        self.port = self.servers.ports["plain"]
        self.base = f"http://127.0.0.1:{self.port}"
        self.body_file = tmp / "body.bin"
        self.body_file.write_bytes(b"x" * BIG)
        self.desktop = conftest.Desktop()
        # No proxy from the caller's environment may sit between either client
        # and the loopback server.
        for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
            os.environ.pop(name, None)
        self.shell = conftest.Shell(self.desktop)
        self.shell.session.call("POST", "/timeouts", {"script": 900_000})
        self.big_file = self.shell.home / "64k.txt"
        self.big_file.write_bytes(b"x" * BIG)

    def close(self):
        self.shell.close()
        self.desktop.close()
        self.servers.close()

    # ---- the program -------------------------------------------------------

    def page(self, what, n=0, lanes=1, warmup=0):
        cfg = {"what": what, "n": n, "lanes": lanes, "batch": self.args.batch, "warmup": warmup,
               "base": self.base, "big": BIG, "bigFile": str(self.big_file)}
        return self.shell.session.execute(PAGE_JS, cfg, timeout=900)

    def program(self, what, n, lanes):
        before = connections(self.port)
        r = self.page(what, n, lanes, warmup=self.args.warmup)
        opened = len(connections(self.port) - before)
        samples = r["samples"]
        return {"p50": percentile(samples, 0.5), "p90": percentile(samples, 0.9),
                "mean": r["wallMs"] / n,
                "perSecond": n / r["wallMs"] * 1000, "opened": opened if not what.startswith("floor") else None}

    # ---- curl --------------------------------------------------------------

    def curl_argv(self, what, n, lanes):
        argv = ["curl", "-s", "-S", "--noproxy", "*", "-w", "%{http_code} %{size_download} %{time_total}\\n"]
        if lanes > 1:
            argv += ["--parallel", "--parallel-max", str(lanes)]
        if what == "small":
            url = self.base + "/status?code=200"
        else:
            # The program sends neither Expect nor a form content type.
            url = self.base + "/echo"
            argv += ["--data-binary", f"@{self.body_file}", "-H", "Expect:", "-H", "Content-Type:"]
        for _ in range(n):
            argv += ["-o", "/dev/null", url]
        return argv

    def curl(self, what, n, lanes):
        if self.args.warmup:
            subprocess.run(self.curl_argv(what, self.args.warmup, lanes), check=True, capture_output=True)
        argv = self.curl_argv(what, n, lanes)
        before = connections(self.port)
        start = time.perf_counter()
        r = subprocess.run(argv, capture_output=True, text=True)
        wall = time.perf_counter() - start
        opened = len(connections(self.port) - before)
        lines = [line.split() for line in r.stdout.splitlines()]
        if r.returncode != 0 or len(lines) != n:
            raise RuntimeError(f"curl failed ({r.returncode}, {len(lines)} of {n} answers): {r.stderr[:500]}")
        least = BIG if what == "big" else 1
        bad = [line for line in lines if line[0] != "200" or int(line[1]) < least]
        if bad:
            raise RuntimeError(f"curl got {len(bad)} bad answers, e.g. {bad[0]}")
        times = [float(line[2]) * 1000 for line in lines]
        return {"p50": percentile(batched(times, self.args.batch), 0.5),
                "p90": percentile(batched(times, self.args.batch), 0.9),
                "p50one": percentile(times, 0.5), "p90one": percentile(times, 0.9),
                "mean": wall * 1000 / n, "perSecond": n / wall, "opened": opened}


def median_of(rounds, key):
    values = [r[key] for r in rounds if r.get(key) is not None]
    if not values:
        return None
    # Counts stay whole numbers.
    return statistics.median_low(values) if key == "opened" else statistics.median(values)


def fmt(v, digits=3):
    if v is None:
        return "–"
    if isinstance(v, int):
        return f"{v:,}"
    return f"{v:,.0f}" if abs(v) >= 1000 else f"{v:.{digits}g}"


def machine():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
                 platform.processor())
    return os.cpu_count(), model


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=2000, help="small calls per measurement (default 2000)")
    parser.add_argument("--big-calls", type=int, default=500, help="64 KiB calls per measurement (default 500)")
    parser.add_argument("--lanes", type=int, default=16, help="requests in flight for the concurrent figures")
    parser.add_argument("--batch", type=int, default=10, help="calls per timed sample (default 10)")
    parser.add_argument("--warmup", type=int, default=50, help="untimed calls before each measurement")
    parser.add_argument("--rounds", type=int, default=3, help="rounds; figures are the median (default 3)")
    parser.add_argument("--server-nagle", action="store_true",
                        help="leave Nagle's algorithm on the server's connections, as the fixture has it")
    parser.add_argument("--out", type=Path, default=REPO / "bench" / "dav.md")
    args = parser.parse_args()
    for tool in ("curl", "ss"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    command = "/usr/bin/python3 " + " ".join(shlex.quote(a) for a in
                                             [str(Path(sys.argv[0]).resolve().relative_to(REPO)), *sys.argv[1:]])

    cases = [("floor", args.calls, "invoke floor (`native_take_pending_open_path`)"),
             ("floorBig", args.big_calls, "invoke floor, 64 KiB reply (`native_read_text_file`)"),
             ("small", args.calls, "GET /status?code=200"),
             ("big", args.big_calls, "POST /echo, 64 KiB up and back")]
    results = {}  # (what, client, mode) -> [round figures]
    tmp = Path(tempfile.mkdtemp(prefix="orlinde-dav-bench-"))
    load_before = Path("/proc/loadavg").read_text().split()[0]
    bench = Bench(args, tmp)
    try:
        step = bench.page("step")
        curl_version = subprocess.run(["curl", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        for round_no in range(args.rounds):
            for what, n, _ in cases:
                for mode, lanes in (("sequential", 1), ("concurrent", args.lanes)):
                    results.setdefault((what, "program", mode), []).append(bench.program(what, n, lanes))
                    if not what.startswith("floor"):
                        results.setdefault((what, "curl", mode), []).append(bench.curl(what, n, lanes))
                    print(f"round {round_no + 1}: {what} {mode} done", file=sys.stderr)
        load_after = Path("/proc/loadavg").read_text().split()[0]
    finally:
        bench.close()
        shutil.rmtree(tmp, ignore_errors=True)

    def fig(what, client, mode, key):
        return median_of(results.get((what, client, mode), []), key)

    nproc, cpu = machine()
    lines = [
        "# native_dav_request against curl on loopback",
        "",
        f"Machine: nproc {nproc}, CPU {cpu}; {curl_version.split(' (')[0]}, "
        f"{platform.system()} {platform.release()}. Load average (1 min) {load_before} at the start, "
        f"{load_after} at the end.",
        "",
        f"Command: `{command}`",
        "",
        f"Server: tests/fixtures/dav/servers.py, plain origin (Python ThreadingHTTPServer, HTTP/1.1 keep-alive), "
        f"listen queue 128, Nagle's algorithm {'on (as the fixture has it)' if args.server_nagle else 'off'} "
        f"on its connections. "
        f"Every figure is the median of {args.rounds} rounds; each measurement follows {args.warmup} untimed calls. "
        f"The page's performance.now() step in this run: {step:.3g} ms, so a page sample is the mean of "
        f"{args.batch} consecutive calls on one chain, and curl's batched columns use the same grouping.",
        "",
        "## Sequential (one call at a time)",
        "",
        "Per-call ms. Program: timed in the page. curl: one process, all URLs on one command line.",
        "",
        "| requests | calls | program p50 | program p90 | program mean | curl p50 | curl p90 | curl p50 (per request) "
        "| curl p90 (per request) | curl mean (wall / N) | program / curl p50 | new connections (program / curl) |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for what, n, label in cases:
        p = lambda k: fig(what, "program", "sequential", k)  # noqa: E731
        c = lambda k: fig(what, "curl", "sequential", k)  # noqa: E731
        ratio = f"{p('p50') / c('p50'):.1f}x" if c("p50") else "–"
        conns = f"{fmt(p('opened'))} / {fmt(c('opened'))}" if not what.startswith("floor") else "–"
        lines.append(f"| {label} | {n:,} | {fmt(p('p50'))} | {fmt(p('p90'))} | {fmt(p('mean'))} | {fmt(c('p50'))} "
                     f"| {fmt(c('p90'))} | {fmt(c('p50one'))} | {fmt(c('p90one'))} | {fmt(c('mean'))} | {ratio} "
                     f"| {conns} |")
    lines += [
        "",
        f"## Concurrent ({args.lanes} in flight)",
        "",
        f"Program: {args.lanes} chains of awaited calls in the page. curl: one process, "
        f"`--parallel --parallel-max {args.lanes}`, timed from spawn to exit. Latency is per call under that load.",
        "",
        "| requests | calls | program req/s | program p50 | program p90 | curl req/s | curl p50 (per request) "
        "| curl p90 (per request) | program / curl req/s | new connections (program / curl) |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    for what, n, label in cases:
        p = lambda k: fig(what, "program", "concurrent", k)  # noqa: E731
        c = lambda k: fig(what, "curl", "concurrent", k)  # noqa: E731
        ratio = f"{p('perSecond') / c('perSecond'):.2f}" if c("perSecond") else "–"
        conns = f"{fmt(p('opened'))} / {fmt(c('opened'))}" if not what.startswith("floor") else "–"
        lines.append(f"| {label} | {n:,} | {fmt(p('perSecond'))} | {fmt(p('p50'))} | {fmt(p('p90'))} "
                     f"| {fmt(c('perSecond'))} | {fmt(c('p50one'))} | {fmt(c('p90one'))} | {ratio} | {conns} |")
    lines += [
        "",
        "## Every round",
        "",
        "| requests | client | mode | p50 ms per round | req/s per round | new connections per round |",
        "|---|---|---|---|---|---|",
    ]
    for (what, client, mode), rounds in results.items():
        label = next(l for w, _, l in cases if w == what)
        lines.append(f"| {label} | {client} | {mode} | {', '.join(fmt(r['p50']) for r in rounds)} "
                     f"| {', '.join(fmt(r['perSecond']) for r in rounds)} "
                     f"| {', '.join(fmt(r['opened']) for r in rounds)} |")
    text = "\n".join(lines) + "\n"
    args.out.write_text(text)
    print(text)


if __name__ == "__main__":
    main()
