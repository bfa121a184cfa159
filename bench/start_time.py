#!/usr/bin/env python3
"""Spawn-to-main-menu time of the game, headless, beside a bare process in the same run.

Alternates, round by round: a bare process (/bin/true: exec, the C library and exit), `deadzone --help`
(exec and the dynamic loader's work, no engine) and `deadzone --headless --start-scene MainMenu` for
one frame (spawn, loading, the main menu's first frame, exit). Prints best and median of each and the
game's ratio to the bare process. Pin it for steadier figures: `taskset -c 3 bench/start_time.py`.
`--other "cmd ..."` adds another program to the same rounds (e.g. another engine's first frame).

    bench/start_time.py [--game build/default/apps/game/deadzone] [--rounds 21] [--other CMD]
"""
import argparse
import os
import shlex
import statistics
import subprocess
import tempfile
import time


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", default=os.path.join(here, "..", "build", "default", "apps", "game", "deadzone"))
    ap.add_argument("--rounds", type=int, default=21)
    ap.add_argument("--other", action="append", default=[])
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, XDG_DATA_HOME=tmp, XDG_CONFIG_HOME=tmp)
        env.pop("DISPLAY", None)
        store = os.path.join(tmp, "progress.db")
        runs = {
            "bare process": ["/bin/true"],
            "deadzone --help": [args.game, "--help"],
            "spawn to main menu": [args.game, "--headless", "--start-scene", "MainMenu", "--seconds", "0.02",
                                   "--fast", "--quiet", "--store", store],
        }
        for cmd in args.other:
            runs[cmd] = shlex.split(cmd)
        times = {name: [] for name in runs}
        for _ in range(args.rounds):
            for name, cmd in runs.items():
                t = time.perf_counter()
                subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
                times[name].append((time.perf_counter() - t) * 1000)
    bare = statistics.median(times["bare process"])
    for name, ms in times.items():
        med = statistics.median(ms)
        print(f"{name:24s} best {min(ms):7.1f} ms  median {med:7.1f} ms  {med / bare:6.1f}x bare")


if __name__ == "__main__":
    main()
