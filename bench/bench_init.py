#!/usr/bin/env python3
"""InitMap on one project: wall time and the peak RSS it adds, each run in a fresh interpreter.

    python3 bench/bench_init.py --build build-release PROJECT_DIR [CONFIG] [--runs 5]

PROJECT_DIR is a project as tools/make_sample_map.py writes it (examples/sample_map, a dense city
from `tools/make_sample_map.py --dense 23 --out DIR`, or the lanelet map); CONFIG defaults to
config_binary.json. Prints one line per run (milliseconds, MB of peak RSS over the RSS before
InitMap) and the median of each. The library's console output goes to /dev/null.
"""

import argparse
import os
import statistics
import subprocess
import sys

_CHILD = r"""
import os, sys, time
project, config = sys.argv[1:3]

def status_kib(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0

import libquilmar_python as m
before = status_kib("VmRSS")
devnull = os.open(os.devnull, os.O_WRONLY)
saved = os.dup(1)
sys.stdout.flush()
os.dup2(devnull, 1)
t0 = time.perf_counter()
ok = m.InitMap(project, config)
t1 = time.perf_counter()
sys.stdout.flush()
os.dup2(saved, 1)
print("%.3f %.1f %s" % ((t1 - t0) * 1e3, (status_kib("VmHWM") - before) / 1024.0, ok))
"""


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("project")
    ap.add_argument("config", nargs="?", default="config_binary.json")
    ap.add_argument("--build", default="build-release", help="directory holding libquilmar_python")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args(argv)
    project = os.path.abspath(args.project) + "/"
    env = dict(os.environ, PYTHONPATH=os.path.abspath(args.build))
    times, peaks = [], []
    for _ in range(args.runs):
        out = subprocess.run([sys.executable, "-c", _CHILD, project, args.config], env=env, check=True,
                             capture_output=True, text=True).stdout.split()
        ms, mb = float(out[0]), float(out[1])
        times.append(ms)
        peaks.append(mb)
        print("InitMap %9.1f ms  peak RSS +%7.1f MB" % (ms, mb))
    print("median  %9.1f ms  peak RSS +%7.1f MB" % (statistics.median(times), statistics.median(peaks)))


if __name__ == "__main__":
    main()
