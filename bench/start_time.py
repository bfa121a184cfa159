#!/usr/bin/env python3
"""Spawn-to-main-menu time of the game, headless, beside a bare process in the same run.

Alternates, round by round: a bare process (/bin/true: exec, the C library and exit), `deadzone --help`
(exec and the dynamic loader's work, no engine) and `deadzone --headless --start-scene MainMenu --frames 1`
(spawn, loading, the main menu's first frame, exit), timed twice: to the time stamp the game logs once
the menu's first frame is stepped ("First frame stepped at ..."; from then on it takes input: what a
player waits for) and to the process's exit. Prints best and median of each and the ratio to the bare
process. Pin it for steadier figures: `taskset -c 3 bench/start_time.py`.
`--other "cmd ..."` adds another program to the same rounds (e.g. a bare C++ hello-world, or another
engine's first frame).

With `--window` (needs DISPLAY) it times the first drawn frame of the main menu in a window instead:
from the spawn to the time stamp the game logs for its first frame ("First frame drawn at ..."), and
for each `--other` from the spawn to its first output line holding `--marker` (default FIRST_FRAME,
which the start-up peer prints on its first frame), or to its exit. The libraries' floor,
`bench_window_floor` (SDL2's video, a window, a GL 3.3 context, one clear and one swap), runs in the
same rounds when it is built beside the game (`--floor` names another). `--other-game` times another
build of the game the same way (before and after a change, in one run).

    bench/start_time.py [--game build/default/apps/game/deadzone] [--rounds 21] [--other CMD]
                        [--window [--marker TEXT] [--floor PATH] [--other-game PATH]] [--base NAME]
"""
import argparse
import os
import re
import shlex
import statistics
import subprocess
import tempfile
import time


def headless_runs(args, tmp):
    store = os.path.join(tmp, "progress.db")
    menu = [args.game, "--headless", "--start-scene", "MainMenu", "--frames", "1", "--fast", "--store", store]
    runs = {
        "bare process": ["/bin/true"],
        "deadzone --help": [args.game, "--help"],
        "spawn to the menu's first frame": menu,
        "spawn to main menu and exit": menu,
    }

    def run(cmd, env):
        t = time.perf_counter()
        subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        return (time.perf_counter() - t) * 1000

    # One spawn gives both figures of the menu: its first frame and its exit.
    stamps = {}

    def first_frame(cmd, env):
        start = time.clock_gettime(time.CLOCK_MONOTONIC)
        out = subprocess.run(cmd, env=env, capture_output=True, text=True, check=False)
        stamps["exit"] = (time.clock_gettime(time.CLOCK_MONOTONIC) - start) * 1000
        m = re.search(r"First frame stepped at ([0-9.]+) s", out.stdout + out.stderr)
        return (float(m.group(1)) - start) * 1000 if m else float("nan")

    how = {name: run for name in runs}
    how["spawn to the menu's first frame"] = first_frame
    how["spawn to main menu and exit"] = lambda cmd, env: stamps.pop("exit", float("nan"))
    return runs, how


def window_runs(args, tmp):
    store = os.path.join(tmp, "progress.db")
    runs = {"first menu frame in a window": [args.game, "--start-scene", "MainMenu", "--frames", "1",
                                             "--store", store]}
    for i, other in enumerate(args.other_game):
        runs[f"first menu frame, {other}"] = [other, "--start-scene", "MainMenu", "--frames", "1", "--store",
                                              os.path.join(tmp, f"progress-{i}.db")]

    def game(cmd, env):
        start = time.clock_gettime(time.CLOCK_MONOTONIC)
        out = subprocess.run(cmd, env=env, capture_output=True, text=True, check=False)
        m = re.search(r"First frame drawn at ([0-9.]+) s", out.stdout + out.stderr)
        return (float(m.group(1)) - start) * 1000 if m else float("nan")

    return runs, {name: game for name in runs}


def floor_path(args):
    if args.floor:
        return args.floor
    path = os.path.join(os.path.dirname(os.path.abspath(args.game)), "..", "..", "bench", "bench_window_floor")
    return path if os.path.exists(path) else None


def other_run(marker):
    def run(cmd, env):
        t = time.perf_counter()
        with subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) as p:
            elapsed = None
            for line in p.stdout:
                if marker and marker in line and elapsed is None:
                    elapsed = (time.perf_counter() - t) * 1000
            p.wait()
        return elapsed if elapsed is not None else (time.perf_counter() - t) * 1000

    return run


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", default=os.path.join(here, "..", "build", "default", "apps", "game", "deadzone"))
    ap.add_argument("--rounds", type=int, default=21)
    ap.add_argument("--other", action="append", default=[])
    ap.add_argument("--other-game", action="append", default=[],
                    help="with --window: another build of the game, timed the same way (e.g. before a change)")
    ap.add_argument("--window", action="store_true")
    ap.add_argument("--marker", default="FIRST_FRAME")
    ap.add_argument("--base", help="the row (a name as printed, e.g. an --other command) the ratios are "
                                   "to; default the first")
    ap.add_argument("--floor", default=None, help="the window floor program (default: built beside the game)")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, XDG_DATA_HOME=tmp, XDG_CONFIG_HOME=tmp)
        if args.window:
            runs, how = window_runs(args, tmp)
            floor = floor_path(args)
            if floor:
                runs["bare SDL2 + GL floor"] = [floor]
                how["bare SDL2 + GL floor"] = other_run("FIRST_FRAME")
        else:
            env.pop("DISPLAY", None)
            runs, how = headless_runs(args, tmp)
        for cmd in args.other:
            runs[cmd] = shlex.split(cmd)
            how[cmd] = other_run(args.marker if args.window else None)
        times = {name: [] for name in runs}
        for _ in range(args.rounds):
            for name, cmd in runs.items():
                times[name].append(how[name](cmd, env))
    first = args.base if args.base in times else next(iter(times))
    base = statistics.median(times[first])
    for name, ms in times.items():
        med = statistics.median(ms)
        print(f"{name:34s} best {min(ms):7.1f} ms  median {med:7.1f} ms  {med / base:6.2f}x {first}")


if __name__ == "__main__":
    main()
