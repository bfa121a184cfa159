#!/usr/bin/env python3
"""The browser build end to end: builds the web preset, serves it with feed-server --web on loopback and
drives headless Chromium over its DevTools protocol (cdp.py):
  1. the page loads and, by touch alone, reaches the main menu (title and Play button in a screenshot);
  2. a reload keeps the saved progress (the privacy choice, stored in SQLite synced to IndexedDB);
  3. ?bot=1&levels=1 plays level 1 to its end (the bot's lines in the console).
Prints the download size (gzip) and the first-frame time. Exit 77 (skipped) without emscripten or
Chromium.

  python3 tests/web/web_test.py --source . --feed-server build/default/apps/feed-server/feed-server
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SKIP = 77
W, H = 844, 390  # a phone held sideways, in CSS pixels

# Where the front end's buttons are at W x H (the game lays its UI out for that screen).
PRIVACY_CONTINUE = (625, 267)
AD_CLOSE = (781, 33)
TITLE_BOX = (300, 65, 545, 108)  # "DEADZONE" in yellow
PLAY_BOX = (322, 145, 522, 198)  # the red Play button


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def count(rows, box, pred):
    x0, y0, x1, y1 = box
    n = 0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            r, g, b = row[4 * x], row[4 * x + 1], row[4 * x + 2]
            n += pred(r, g, b)
    return n


def yellow(r, g, b):
    return r > 180 and g > 140 and b < 110


def red(r, g, b):
    return r > 150 and g < 90 and b < 90


def main_menu_shown(path):
    w, h, rows = cdp.read_png(path)
    if (w, h) != (W, H):
        fail(f"screenshot is {w}x{h}, expected {W}x{H}")
    title = count(rows, TITLE_BOX, yellow)
    play = count(rows, PLAY_BOX, red)
    area = (PLAY_BOX[2] - PLAY_BOX[0]) * (PLAY_BOX[3] - PLAY_BOX[1])
    return title > 800 and play > area // 3, f"title {title} yellow pixels, Play {play} red pixels"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--feed-server", required=True)
    ap.add_argument("--out", default=None, help="folder for the screenshots (default: a temp folder)")
    ap.add_argument("--no-build", action="store_true")
    a = ap.parse_args()
    src = os.path.abspath(a.source)

    missing = [n for n, ok in (("emscripten (emcc)", shutil.which("emcc")), ("chromium", cdp.find_chromium()))
               if not ok]
    if missing:
        print("SKIPPED: " + " and ".join(missing) + " not installed (bash scripts/install-deps --web)")
        return SKIP

    env = dict(os.environ)
    env.setdefault("NODE_PATH", "/usr/share/nodejs")
    if not a.no_build:
        for cmd in (["bash", "scripts/build-web-deps"], ["cmake", "--preset", "web"],
                    ["cmake", "--build", "--preset", "web", "-j", "4"]):
            r = subprocess.run(cmd, cwd=src, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if r.returncode != 0:
                print(r.stdout[-4000:])
                fail(" ".join(cmd) + " failed")
    page = os.path.join(src, "build", "web", "apps", "game")
    sizes = {}
    for f in ("deadzone.html", "deadzone.js", "deadzone.worker.js", "deadzone.wasm", "deadzone.data"):
        with open(os.path.join(page, f), "rb") as fh:
            data = fh.read()
        sizes[f] = (len(data), len(gzip.compress(data, 9)))
    total = sum(s[1] for s in sizes.values())
    print("download: " + ", ".join(f"{k} {v[0]} B ({v[1]} gzip)" for k, v in sizes.items()) +
          f"; total {total / 1e6:.2f} MB compressed")
    if total > 8_000_000:
        fail("the download is over 8 MB compressed")

    out = a.out or tempfile.mkdtemp(prefix="dz-web-")
    os.makedirs(out, exist_ok=True)
    server = subprocess.Popen([a.feed_server, os.path.join(src, "content"), "--port", "0", "--web", page],
                              stdout=subprocess.PIPE, text=True)
    browser = None
    try:
        m = re.match(r"listening on (\S+)", server.stdout.readline())
        if not m:
            fail("feed-server did not start")
        base = m.group(1)
        browser = cdp.Browser(W, H)

        # 1. Load, then the front end by touch: accept the privacy policy, close the splash ad.
        start = time.time()
        browser.navigate(base + "/")
        if not browser.wait_console(r"First frame drawn", 60):
            fail("no first frame; console:\n" + "\n".join(browser.console[-30:]))
        first = time.time() - start
        page_ms = browser.evaluate("window.deadzoneFirstFrameMs")
        print(f"first frame: {first:.2f} s after the page was requested (page clock {page_ms:.0f} ms)")
        browser.pump(2)
        browser.tap(*PRIVACY_CONTINUE)
        if not browser.wait_console(r"Splash shown", 30):
            fail("no splash ad after the privacy policy; console:\n" + "\n".join(browser.console[-30:]))
        browser.pump(1)
        browser.tap(*AD_CLOSE)
        browser.pump(3)
        shot = browser.screenshot(os.path.join(out, "main_menu.png"))
        ok, why = main_menu_shown(shot)
        print("main menu: " + why)
        if not ok:
            fail("the main menu is not on screen (" + shot + ")")

        # 2. Reload: the privacy choice was saved, so the splash ad comes without the dialog.
        browser.console.clear()
        browser.call("Page.reload")
        if not browser.wait_console(r"First frame drawn", 60):
            fail("no first frame after the reload")
        if not browser.wait_console(r"Splash shown", 30):
            fail("after a reload the privacy policy was asked again: progress was not kept")
        browser.pump(1)
        browser.tap(*AD_CLOSE)
        browser.pump(3)
        ok, why = main_menu_shown(browser.screenshot(os.path.join(out, "main_menu_reloaded.png")))
        if not ok:
            fail("no main menu after the reload: " + why)

        # 3. The bot plays level 1.
        browser.console.clear()
        browser.navigate(base + "/?bot=1&levels=1")
        end = browser.wait_console(r"^bot: (all|not all) levels finished|^exception|Aborted", 240)
        levels = [line for line in browser.console if re.match(r"bot: level 1 .*(complete|failed)", line)]
        print("bot: " + (levels[-1] if levels else "(no level line)"))
        if end != "bot: all levels finished" or not levels:
            fail("the bot did not finish level 1: " + str(end) + "\n" + "\n".join(browser.console[-30:]))
        print("PASS (screenshots in " + out + ")")
        return 0
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
