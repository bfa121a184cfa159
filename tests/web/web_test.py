#!/usr/bin/env python3
"""The browser build end to end: builds the web preset, serves it with feed-server --web on loopback and
drives headless Chromium over its DevTools protocol (cdp.py):
  1. the page loads and, by touch alone, reaches the main menu (title and Play button in a screenshot);
  2. a reload keeps the saved progress (the privacy choice, stored in SQLite synced to IndexedDB);
  3. ?bot=1&levels=1 plays level 1 to its end (the bot's lines in the console);
  4. in level 1 by touch alone: the joystick walks the soldier (and does not fire), the fire button
     fires while the joystick is held (two fingers at once), a drag on the look area turns him;
  5. a gamepad (a stand-in for the browser's Gamepad API) walks, turns and fires as on the desktop;
  6. a hidden page stands the game still, shown again it goes on;
  7. the page turned to a phone held upright (390x844): the HUD and the briefing stay on screen;
  8. the tab's renderer killed while the store's copy to IndexedDB is half done: after a reload the
     store is whole (SQLite's integrity check) and keeps the progress saved before.
The game's state is read through dz_probe (objects' places, screen rects and the game time) and the
event trace (?trace=1), not only from pixels. Prints the download size (gzip) and the first-frame
time. Exit 77 (skipped) without emscripten or Chromium.

  python3 tests/web/web_test.py --source . --feed-server build/default/apps/feed-server/feed-server
"""

import argparse
import base64
import gzip
import json
import math
import os
import re
import shutil
import sqlite3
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


class Game:
    """The page's game as a test sees it: objects through dz_probe, taps on them, the event trace."""

    def __init__(self, browser):
        self.b = browser

    def probe(self, path):
        text = self.b.evaluate(f"Module.ccall('dz_probe', 'string', ['string'], [{json.dumps(path)}])")
        return json.loads(text) if text else {"found": False}

    def shown(self, path):
        p = self.probe(path)
        return p.get("found") and p.get("active")

    def centre(self, path):
        """The object's centre on the page, in CSS pixels."""
        p = self.probe(path)
        if "rect" not in p:
            fail(path + " is not on screen: " + json.dumps(p))
        k = self.b.evaluate("window.innerWidth") / p["screen"][0]
        x, y, w, h = p["rect"]
        return (x + w / 2) * k, (y + h / 2) * k

    def tap(self, path, then=0.8):
        self.b.tap(*self.centre(path))
        self.b.pump(then)

    def wait_shown(self, path, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.shown(path):
                return True
            self.b.pump(0.3)
        return False

    def close_ads(self, seconds=2.0):
        """Closes the full-screen ads that come within `seconds`. An ad is tapped once it has been up
        for half a second and then given time to go: a tap that lands on the ad itself, not its close,
        opens the advertiser's page in a new tab and hides this one."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if not self.shown("Ad/Close"):
                self.b.pump(0.3)
                continue
            self.b.pump(0.5)
            if not self.shown("Ad/Close"):
                continue
            self.tap("Ad/Close", 0.3)
            gone = time.time() + 3.0
            while self.shown("Ad/Close") and time.time() < gone:
                self.b.pump(0.2)
            deadline = time.time() + 1.0

    def soldier(self):
        for path in ("Player/Soldier1", "Player/Soldier2", "Player/Soldier3"):
            if self.shown(path):
                return path
        fail("no soldier in the level")

    def shots(self):
        text = self.b.evaluate("FS.analyzePath('/tmp/trace.jsonl').exists ? "
                               "FS.readFile('/tmp/trace.jsonl', {encoding: 'utf8'}) : ''") or ""
        return sum(1 for line in text.splitlines() if '"event":"shot"' in line)


def distance(a, b):
    return math.dist(a["position"], b["position"])


def yaw(p):
    f = p["forward"]
    return math.degrees(math.atan2(f[0], f[2]))


def turned(a, b):
    return abs((yaw(b) - yaw(a) + 180) % 360 - 180)


def into_level_one(game, base):
    """A fresh page of the game (privacy already agreed) by touch into level 1, ads and briefing closed."""
    b = game.b
    b.console.clear()
    b.navigate(base + "/?trace=1")
    if not b.wait_console(r"First frame drawn", 60):
        fail("no first frame; console:\n" + "\n".join(b.console[-30:]))
    for path, wait in (("MainMenu/Play", 30), ("Selection/Start", 20), ("LevelSelection/LevelMap/Level1", 20)):
        deadline = time.time() + wait
        while not game.shown(path) or game.shown("Ad/Close"):
            if time.time() > deadline:
                fail("did not reach " + path + "; console:\n" + "\n".join(b.console[-20:]))
            game.close_ads(0.5)
        game.tap(path, 1.0)
    if not game.wait_shown("HUD/Controls/Joystick", 60):
        fail("level 1 did not start; console:\n" + "\n".join(b.console[-20:]))
    game.close_ads(3.0)
    if game.shown("HUD/MissionPanel"):
        game.tap("HUD/MissionPanel/Close", 1.0)
    b.pump(1.0)


def touch_controls(game):
    """The joystick walks, the fire button fires with the joystick held, the look area turns."""
    b = game.b
    soldier = game.soldier()
    joy = game.probe("HUD/Controls/Joystick")
    k = b.evaluate("window.innerWidth") / joy["screen"][0]
    reach = joy["rect"][2] * k * 0.4  # the knob pushed most of the way up
    jx, jy = game.centre("HUD/Controls/Joystick")
    fx, fy = game.centre("HUD/Controls/Fire")

    start, shots = game.probe(soldier), game.shots()
    b.touch("touchStart", [(jx, jy, 1)])
    b.pump(0.2)
    for i in range(1, 5):
        b.touch("touchMove", [(jx, jy - reach * i / 4, 1)])
        b.pump(0.05)
    b.pump(2.0)
    walked = game.probe(soldier)
    print(f"touch: the joystick walked the soldier {distance(start, walked):.1f} m, "
          f"{game.shots() - shots} shots")
    if distance(start, walked) < 2.0:
        fail(f"the joystick did not walk the soldier: {start['position']} -> {walked['position']}")
    if game.shots() != shots:
        fail("holding the joystick fired the gun")

    # A second finger on the fire button while the first one stays on the joystick.
    b.touch("touchStart", [(jx, jy - reach, 1), (fx, fy, 2)])
    b.pump(2.0)
    firing = game.probe(soldier)
    fired = game.shots() - shots
    b.touch("touchEnd", [])
    b.pump(0.5)
    print(f"touch: {fired} shots with the joystick held, walked {distance(walked, firing):.1f} m meanwhile")
    if fired < 1:
        fail("the fire button did not fire")
    if distance(walked, firing) < 1.0:
        fail("the soldier stopped walking while the fire button was held")

    before = game.probe(soldier)
    lx, ly = game.centre("HUD/Controls/LookArea")
    lx -= 60
    b.touch("touchStart", [(lx, ly, 3)])
    b.pump(0.1)
    for i in range(1, 13):
        b.touch("touchMove", [(lx + 10 * i, ly, 3)])
        b.pump(0.04)
    b.touch("touchEnd", [])
    b.pump(1.0)
    after = game.probe(soldier)
    print(f"touch: a drag on the look area turned the soldier {turned(before, after):.0f} degrees")
    if turned(before, after) < 10:
        fail("a drag on the look area did not turn the soldier")


# A stand-in for the browser's Gamepad API: navigator.getGamepads() answers one standard-mapping pad
# that window.dzPad(axes, {button: true}) moves, announced with a gamepadconnected event.
FAKE_PAD = """(() => {
  const pad = {id: "Test pad (STANDARD GAMEPAD)", index: 0, connected: true, mapping: "standard",
               timestamp: performance.now(), axes: [0, 0, 0, 0], buttons: []};
  window.dzPad = (axes, pressed) => {
    pad.axes = axes;
    pad.buttons = Array.from({length: 17}, (_, i) =>
      ({pressed: !!pressed[i], touched: !!pressed[i], value: pressed[i] ? 1 : 0}));
    pad.timestamp = performance.now();
  };
  window.dzPad([0, 0, 0, 0], {});
  Object.defineProperty(navigator, "getGamepads", {value: () => [pad], configurable: true});
  const e = new Event("gamepadconnected");
  Object.defineProperty(e, "gamepad", {value: pad});
  window.dispatchEvent(e);
  return true;
})()"""


def gamepad(game):
    """A connected gamepad walks (left stick), turns (right stick) and fires (right trigger)."""
    b = game.b
    soldier = game.soldier()
    b.evaluate(FAKE_PAD)
    if not b.wait_console(r"^Game controller: ", 10):
        fail("the gamepad did not reach the game as a controller")
    # Sticks travel: SDL takes an axis's first reading as its rest, so push them in two steps.
    start, shots = game.probe(soldier), game.shots()
    b.evaluate("dzPad([0, -0.3, 0, 0], {})")
    b.pump(0.3)
    b.evaluate("dzPad([0, -1, 0, 0], {})")
    b.pump(2.0)
    walked = game.probe(soldier)
    b.evaluate("dzPad([0, 0, 0.3, 0], {})")
    b.pump(0.3)
    b.evaluate("dzPad([0, 0, 1, 0], {})")
    b.pump(1.0)
    b.evaluate("dzPad([0, 0, 0, 0], {})")
    b.pump(0.3)
    turnedTo = game.probe(soldier)
    idle = game.shots() - shots
    b.evaluate("dzPad([0, 0, 0, 0], {7: true})")
    b.pump(1.5)
    b.evaluate("dzPad([0, 0, 0, 0], {})")
    b.pump(0.5)
    fired = game.shots() - shots - idle
    print(f"gamepad: walked {distance(start, walked):.1f} m, turned {turned(walked, turnedTo):.0f} degrees, "
          f"{fired} shots from the trigger")
    if distance(start, walked) < 2.0:
        fail("the gamepad's left stick did not walk the soldier")
    if turned(walked, turnedTo) < 10:
        fail("the gamepad's right stick did not turn the soldier")
    if idle or fired < 1:
        fail(f"the gamepad's trigger did not fire ({idle} shots before it, {fired} with it)")


def hidden_page(game):
    """While the page is hidden the game's time stands still; shown again it runs."""
    b = game.b
    hide = """(() => {
      for (const [k, v] of [["visibilityState", "hidden"], ["hidden", true]])
        Object.defineProperty(document, k, {value: v, configurable: true});
      document.dispatchEvent(new Event("visibilitychange"));
      return document.visibilityState; })()"""
    show = """(() => { delete document.visibilityState; delete document.hidden;
      document.dispatchEvent(new Event("visibilitychange")); return document.visibilityState; })()"""
    b.evaluate(hide)
    b.pump(0.5)
    t0 = game.probe("HUD")["time"]
    b.pump(2.5)
    t1 = game.probe("HUD")["time"]
    b.evaluate(show)
    b.pump(2.0)
    t2 = game.probe("HUD")["time"]
    print(f"hidden page: game time +{t1 - t0:.2f} s in 2.5 s hidden, +{t2 - t1:.2f} s in 2 s shown")
    if t1 - t0 > 0.2:
        fail("the game ran on while the page was hidden")
    if t2 - t1 < 0.5:
        fail("the game did not go on when the page was shown again")


def portrait(game, out):
    """The page turned to a phone held upright: the HUD's corners and the briefing stay on screen."""
    b = game.b
    b.call("Emulation.setDeviceMetricsOverride", {"width": 390, "height": 844, "deviceScaleFactor": 1,
                                                  "mobile": True})
    b.pump(1.5)
    game.tap("HUD/GamePlayPanel/Mission", 1.0)
    b.screenshot(os.path.join(out, "briefing_390x844.png"))
    for path in ("HUD/GamePlayPanel/Mission", "HUD/GamePlayPanel/Pause", "HUD/Controls/Joystick",
                 "HUD/Controls/Fire", "HUD/MissionPanel/Box", "HUD/MissionPanel/Briefing", "HUD/MissionPanel/Close"):
        p = game.probe(path)
        x, y, w, h = p.get("rect", (-1, -1, 0, 0))
        sw, sh = p.get("screen", (0, 0))
        if sw >= sh or not (x >= 0 and y >= 0 and x + w <= sw and y + h <= sh):
            fail(f"at 390x844 {path} is not on the screen: {json.dumps(p)}")
    print("portrait: the HUD and the briefing on screen at 390x844")
    game.tap("HUD/MissionPanel/Close", 0.5)
    b.call("Emulation.setDeviceMetricsOverride", {"width": W, "height": H, "deviceScaleFactor": 1, "mobile": True})
    b.pump(1.0)


# Holds the page inside IndexedDB's copy of the store: after the store file's entry is put, and before
# the transaction can commit (the JavaScript thread never returns to it), the page spins for a while.
HOLD_COPY = """(() => {
  const put = IDBFS.storeRemoteEntry;
  IDBFS.storeRemoteEntry = function (store, path, entry, done) {
    put.apply(this, arguments);
    if (!/progress\.db/.test(path) || !window.dzHoldCopy) return;
    window.dzHoldCopy = false;
    console.log("test: the store's copy to IndexedDB is under way");
    const until = performance.now() + 20000;
    while (performance.now() < until) {}
  };
  window.dzHoldCopy = true;
  return true;
})()"""


def store_snapshot(b, folder):
    """The page's store files (as loaded from IndexedDB) copied into `folder`; the progress.db path."""
    os.makedirs(folder, exist_ok=True)
    for name in ("progress.db", "progress.db-wal"):
        data = b.evaluate(f"""(() => {{ const p = "/data/{name}"; if (!FS.analyzePath(p).exists) return null;
            const a = FS.readFile(p); let s = ""; for (let i = 0; i < a.length; i += 8192)
            s += String.fromCharCode.apply(null, a.subarray(i, i + 8192)); return btoa(s); }})()""")
        if data is not None:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(base64.b64decode(data))
    return os.path.join(folder, "progress.db")


def store_values(path):
    db = sqlite3.connect(path)
    try:
        check = db.execute("PRAGMA integrity_check").fetchone()[0]
        values = dict(db.execute("SELECT key, value FROM kv").fetchall())
    finally:
        db.close()
    return check, values


def killed_mid_save(game, base, out):
    """The renderer killed while the store is being copied to IndexedDB: a reload finds it whole."""
    b = game.b
    b.console.clear()
    b.navigate(base + "/")
    if not b.wait_console(r"First frame drawn", 60):
        fail("no first frame before the kill")
    b.pump(1.0)
    check, saved = store_values(store_snapshot(b, os.path.join(out, "before_kill")))
    if check != "ok" or saved.get("levelUnlock", 1) < 2:
        fail(f"the progress of the bot's level was not kept: {check}, {saved}")
    game.close_ads(3.0)
    for path in ("MainMenu/Play", "Selection/Start", "LevelSelection/LevelMap/Level2"):
        deadline = time.time() + 20
        while not game.shown(path) or game.shown("Ad/Close"):
            if time.time() > deadline:
                fail("did not reach " + path)
            game.close_ads(0.5)
        if path.endswith("Level2"):
            # Choosing level 2 saves the choice: the copy that carries it is held, then the tab dies.
            b.evaluate(HOLD_COPY)
            b.tap(*game.centre(path))
        else:
            game.tap(path, 1.0)
    if not b.wait_console(r"^test: the store's copy to IndexedDB is under way", 15):
        fail("no copy of the store to IndexedDB after the level was chosen")
    if not b.crash():
        fail("the renderer did not die")
    b.console.clear()
    b.navigate(base + "/")
    if not b.wait_console(r"First frame drawn", 60):
        fail("no first frame after the renderer was killed")
    check, kept = store_values(store_snapshot(b, os.path.join(out, "after_kill")))
    damaged = [line for line in b.console if "KeyValueStore:" in line and "damaged" in line]
    print(f"killed mid-save: store {check}, levelUnlock {kept.get('levelUnlock')}, "
          f"level {saved.get('level')} -> {kept.get('level')}")
    if check != "ok" or damaged:
        fail(f"the store was damaged by the kill: {check} {damaged}")
    if kept.get("levelUnlock", 1) < saved["levelUnlock"] or kept.get("PolicyAgreed") != saved.get("PolicyAgreed"):
        fail(f"progress was lost by the kill: before {saved}, after {kept}")
    if kept.get("level") != saved.get("level"):
        fail("the choice of level 2 reached IndexedDB: the renderer died after the copy, not during it")
    if not b.wait_console(r"Splash shown", 30):
        fail("after the kill the privacy policy was asked again")


def build(src, env):
    """Builds the libraries and the web preset. Returns None when built, else why it was skipped."""
    # Every core this process may use (ctest runs it alone).
    jobs = os.environ.get("DZ_WEB_JOBS") or str(len(os.sched_getaffinity(0)))
    env = dict(env, DZ_WEB_JOBS=jobs)
    for cmd in (["bash", "scripts/build-web-deps"], ["cmake", "--preset", "web"],
                ["cmake", "--build", "--preset", "web", "-j", jobs]):
        t = time.time()
        r = subprocess.run(cmd, cwd=src, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(f"{' '.join(cmd)}: {time.time() - t:.0f} s", flush=True)
        if r.returncode == 3 and cmd[1] == "scripts/build-web-deps":
            # The machine cannot fetch Debian's source packages (no Debian apt source, apt fails).
            return r.stdout.strip().splitlines()[-1] if r.stdout.strip() else "the sources cannot be fetched"
        if r.returncode != 0:
            print(r.stdout[-4000:])
            fail(" ".join(cmd) + " failed")
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--feed-server")
    ap.add_argument("--out", default=None, help="folder for the screenshots (default: a temp folder)")
    ap.add_argument("--no-build", action="store_true", help="test the page built before")
    ap.add_argument("--build-only", action="store_true", help="build the page, do not test it")
    a = ap.parse_args()
    src = os.path.abspath(a.source)

    tools = (("emscripten (emcc)", shutil.which("emcc")), ("chromium", cdp.find_chromium()),
             ("dpkg-dev (dpkg-source)", shutil.which("dpkg-source")), ("tcl (tclsh)", shutil.which("tclsh")))
    missing = [n for n, ok in tools if not ok and not (a.build_only and n == "chromium")]
    if missing:
        print("SKIPPED: " + " and ".join(missing) + " not installed (bash scripts/install-deps --web)")
        return SKIP

    env = dict(os.environ)
    env.setdefault("NODE_PATH", "/usr/share/nodejs")
    # What the build step left for the test step: why the page was not built.
    skipped_note = os.path.join(src, "build", "web-skipped.txt")
    if not a.no_build:
        why = build(src, env)
        if why:
            os.makedirs(os.path.dirname(skipped_note), exist_ok=True)
            with open(skipped_note, "w") as f:
                f.write(why + "\n")
            print("SKIPPED: the browser build's libraries cannot be built here: " + why)
            return SKIP
        if os.path.exists(skipped_note):
            os.remove(skipped_note)
        if a.build_only:
            return 0
    elif os.path.exists(skipped_note):
        with open(skipped_note) as f:
            print("SKIPPED: no browser build: " + f.read().strip())
        return SKIP
    if not a.feed_server:
        fail("--feed-server is needed to serve the page")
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
        # 4-7. Level 1 by touch, a gamepad, a hidden page, the page held upright.
        game = Game(browser)
        into_level_one(game, base)
        browser.screenshot(os.path.join(out, "level1.png"))
        touch_controls(game)
        gamepad(game)
        hidden_page(game)
        portrait(game, out)

        # 8. The tab killed during the store's copy to IndexedDB.
        killed_mid_save(game, base, out)
        print("PASS (screenshots in " + out + ")")
        return 0
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
