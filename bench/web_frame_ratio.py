#!/usr/bin/env python3
"""A level-10 frame's CPU work in the browser build against the desktop build, on this machine.

Both builds run the bot on level 10 (a hunt: the most zombies on the move) in the same 844x390 view
for the same time, with DZ_FRAME_STATS on: every 60 drawn frames the game logs the median and p90 of
its frames' work (stepping the world and building the draw calls, up to the buffer swap), with the 3D
drawing apart (see platform/app/frame_work_stats.hpp). Batches before the level starts are left out. The desktop build
draws in a window on Xvfb (Mesa's software GL, a private server unless DISPLAY is set), the browser
build in headless Chromium (SwiftShader) served by feed-server --web. Prints both and the ratios of the
medians; the budget is 2x for the whole frame. The software GLs differ in what they do on the calling
thread (Mesa's llvmpipe does vertex work inside the draw calls, Chromium hands them to its GPU
process), so "the rest" (game logic and UI) is the steadier comparison of the two builds' CPU.

    bench/web_frame_ratio.py [--seconds 60]

Needs build/default (deadzone, feed-server) and build/web (cmake --build --preset web).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import cdp  # noqa: E402

W, H = 844, 390
LINE = re.compile(r"Frame work: (\d+) frames, median ([\d.]+) ms, p90 ([\d.]+) ms; 3D drawing median ([\d.]+) ms; "
                  r"the rest median ([\d.]+) ms")


def batches(lines):
    """(median, p90, 3D drawing, the rest) of each batch logged after level 10 started."""
    out, playing = [], False
    for line in lines:
        if re.match(r"^level 10\b", line.strip()):
            playing = True
        m = LINE.search(line)
        if m and playing:
            out.append(tuple(float(m.group(i)) for i in (2, 3, 4, 5)))
    return out[1:]  # the batch the level started in holds loading and briefing frames


def desktop(root, seconds):
    game = os.path.join(root, "build", "default", "apps", "game", "deadzone")
    xvfb = None
    env = dict(os.environ, DZ_FRAME_STATS="1")
    with tempfile.TemporaryDirectory() as tmp:
        env.update(XDG_DATA_HOME=tmp, XDG_CONFIG_HOME=tmp)
        if not env.get("DISPLAY"):
            r, w = os.pipe()
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x720x24"],
                                    pass_fds=(w,), stderr=subprocess.DEVNULL)
            os.close(w)
            env["DISPLAY"] = ":" + os.read(r, 16).decode().strip()
            os.close(r)
        try:
            run = subprocess.run([game, "--content", os.path.join(root, "content"), "--store",
                                  os.path.join(tmp, "progress.db"), "--bot", "--bot-level", "10", "--bot-levels",
                                  "1", "--window-size", f"{W}x{H}", "--seconds", str(seconds + 15)],
                                 env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 timeout=seconds + 180)
        finally:
            if xvfb:
                xvfb.terminate()
                xvfb.wait()
    return batches(run.stdout.splitlines())


def browser(root, seconds):
    page = os.path.join(root, "build", "web", "apps", "game")
    server = subprocess.Popen([os.path.join(root, "build", "default", "apps", "feed-server", "feed-server"),
                               os.path.join(root, "content"), "--port", "0", "--web", page],
                              stdout=subprocess.PIPE, text=True)
    b = None
    try:
        base = re.match(r"listening on (\S+)", server.stdout.readline()).group(1)
        b = cdp.Browser(W, H)
        b.navigate(base + "/?bot=1&level=10&levels=1&framestats=1&touch=0")
        if not b.wait_console(r"^level 10\b", 120):
            raise RuntimeError("level 10 did not start in the browser:\n" + "\n".join(b.console[-20:]))
        b.pump(seconds)
        return batches(b.console)
    finally:
        if b:
            b.close()
        server.terminate()
        server.wait()


def summary(name, rows):
    """Medians over the batches: (whole frame, 3D drawing, the rest); None without any."""
    if not rows:
        print(f"{name}: no frames measured")
        return None
    med, p90, draw, rest = (statistics.median(r[i] for r in rows) for i in range(4))
    print(f"{name}: {len(rows)} batches of 60 frames; frame work median {med:.2f} ms (p90 {p90:.2f} ms), "
          f"3D drawing {draw:.2f} ms, the rest (game logic, UI) {rest:.2f} ms")
    return med, draw, rest


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=60, help="seconds of level 10 in each build")
    ap.add_argument("--root", default=os.path.join(HERE, ".."))
    a = ap.parse_args()
    root = os.path.abspath(a.root)
    if not cdp.find_chromium() or not shutil.which("Xvfb"):
        print("needs chromium and Xvfb")
        return 1
    start = time.time()
    d = summary("desktop (Xvfb, Mesa llvmpipe)", desktop(root, a.seconds))
    w = summary("browser (headless Chromium, SwiftShader)", browser(root, a.seconds))
    if d and w:
        print(f"level-10 frame work, browser / desktop: whole frame {w[0] / d[0]:.2f}x (budget 2x), "
              f"3D drawing {w[1] / max(d[1], 0.01):.2f}x, the rest {w[2] / max(d[2], 0.01):.2f}x; "
              f"{time.time() - start:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
