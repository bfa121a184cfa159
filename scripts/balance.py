#!/usr/bin/env python3
"""The balance table: the novice bot (a first-time player's eyes and hands) plays each level alone on
a number of seeds, and a bot that stands still plays each level once; the table (per level: wins,
median time and health left of the won runs, what standing still gives) goes into docs/levels.md
between its markers, or to standard output with --print.

    scripts/balance.py                      # 20 seeds of levels 1-10, 6 runs at a time
    scripts/balance.py --levels 2 5 --seeds 4 --print

Standard library only. Each run is `deadzone --headless --bot --fast --bot-skill novice --bot-level N
--seed S` in a fresh data folder; the runs are independent, so they go in parallel (--jobs, at most 6).
"""
import argparse
import concurrent.futures
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BEGIN = "<!-- balance table: written by scripts/balance.py -->"
END = "<!-- end of balance table -->"
LINE = re.compile(r"^level (\d+) (\S+) (complete|game-over|timed-out) ([\d.]+)s shots (\d+) hits (\d+) "
                  r"health (-?[\d.]+)$")
MAX_JOBS = 6


def run(exe, level, seed, skill, timeout):
    with tempfile.TemporaryDirectory(prefix="dz-balance-") as data:
        cmd = [exe, "--headless", "--bot", "--fast", "--quiet", "--bot-skill", skill, "--bot-level",
               str(level), "--seed", str(seed), "--data-dir", data, "--store", os.path.join(data, "progress.db")]
        try:
            out = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout).stdout
        except subprocess.TimeoutExpired:
            return {"level": level, "seed": seed, "outcome": "no-end", "seconds": 0, "health": 0, "mission": "?"}
    for line in out.splitlines():
        m = LINE.match(line.strip())
        if m and int(m.group(1)) == level:
            return {"level": level, "seed": seed, "mission": m.group(2), "outcome": m.group(3),
                    "seconds": float(m.group(4)), "shots": int(m.group(5)), "hits": int(m.group(6)),
                    "health": float(m.group(7))}
    return {"level": level, "seed": seed, "outcome": "no-end", "seconds": 0, "health": 0, "mission": "?"}


def table(levels, seeds, novice, still):
    rows = ["| Level | Mission | Novice wins of %d | Median time (s) | Median health left | Standing still |" % seeds,
            "|---|---|---|---|---|---|"]
    for level in levels:
        runs = [r for r in novice if r["level"] == level]
        won = [r for r in runs if r["outcome"] == "complete"]
        mission = next((r["mission"] for r in runs if r["mission"] != "?"), "?")
        time = "%.1f" % statistics.median(r["seconds"] for r in won) if won else "-"
        health = "%.0f" % statistics.median(r["health"] for r in won) if won else "-"
        s = next((r for r in still if r["level"] == level), None)
        stand = "-" if s is None else "%s at %.0f s" % (s["outcome"], s["seconds"])
        rows.append("| %d | %s | %d | %s | %s | %s |" % (level, mission, len(won), time, health, stand))
    return "\n".join(rows)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", default=os.path.join(ROOT, "build", "default", "apps", "game", "deadzone"))
    ap.add_argument("--levels", type=int, nargs=2, default=[1, 10], metavar=("FIRST", "LAST"))
    ap.add_argument("--seeds", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=MAX_JOBS, help="runs at a time (at most %d)" % MAX_JOBS)
    ap.add_argument("--timeout", type=float, default=900, help="seconds of run time per run")
    ap.add_argument("--print", action="store_true", help="print the table instead of writing docs/levels.md")
    ap.add_argument("--doc", default=os.path.join(ROOT, "docs", "levels.md"))
    args = ap.parse_args()
    if not os.access(args.exe, os.X_OK):
        sys.exit("no game at %s: build it first (or give --exe)" % args.exe)
    levels = list(range(args.levels[0], args.levels[1] + 1))
    jobs = max(1, min(args.jobs, MAX_JOBS))

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        novice = [pool.submit(run, args.exe, lv, seed, "novice", args.timeout)
                  for lv in levels for seed in range(1, args.seeds + 1)]
        still = [pool.submit(run, args.exe, lv, 1, "still", args.timeout) for lv in levels]
        done = 0
        for f in concurrent.futures.as_completed(novice + still):
            done += 1
            r = f.result()
            print("%3d/%d level %d seed %d: %s %.1fs health %.0f" % (
                done, len(novice) + len(still), r["level"], r["seed"], r["outcome"], r["seconds"], r["health"]),
                file=sys.stderr, flush=True)
        novice = [f.result() for f in novice]
        still = [f.result() for f in still]

    text = table(levels, args.seeds, novice, still)
    if args.print:
        print(text)
        return
    doc = open(args.doc).read()
    if BEGIN not in doc or END not in doc:
        sys.exit("%s has no balance table markers" % args.doc)
    head, rest = doc.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(args.doc, "w") as f:
        f.write(head + BEGIN + "\n" + text + "\n" + END + tail)
    print(text)


if __name__ == "__main__":
    main()
