#!/usr/bin/env python3
# web_test.py - the web build's page in a browser, the page served by a local HTTP server,
# with nothing but the standard library:
#   chromium     headless, WebGL on SwiftShader, driven through the DevTools protocol over
#                a pipe (--remote-debugging-pipe: NUL-separated JSON on descriptors 3 and 4);
#   chromium-gl  headed under the X display, WebGL on ANGLE over the system's GL (Mesa),
#                with Chromium's GPU blocklist off;
#   firefox      headed under the X display, driven through its built-in WebDriver BiDi
#                (--remote-debugging-port: JSON over a websocket, the client below).
#
#   web_test.py CHECK [--browser NAME] --web DIR --show BINARY --imgconv BINARY --data DIR
#
# CHECK is one of: frames (the ?at= instants against the desktop's renders of the same
# size, 30 dB PSNR at least), trace (?trace=1 against --timeline-csv, byte for byte), run
# (a run from the gate with sound, started near the end: the music plays, then its audio
# context stops as a lost device does, and the show goes on silently from where it was and
# ends by itself with the replay), silent (a run from the gate whose sound never starts, as
# with no sound device or blocked autoplay: the show plays on its silent clock and says so),
# damaged (a damaged data.avfs, and a missing one, give a readable message), nowebgl (a
# browser with WebGL off: the page says what is missing and what to try, in a browser
# user's words), webgl_lost (the show's canvas refused a context, and a context lost
# mid-show: the same kind of words), controls (Chromium: the viewer's keys sent as a
# keyboard sends them, a tap, the control bar and the loop choice: paused the picture and
# the time hold, seeks land on their times, a screenshot downloads, the show plays on past
# its end in a loop), storm (Chromium: bursts of keys from a seed, KV_STORM_SEED, then
# seeks and a pause with the audio context suspended; every screenshot a whole PNG).
# Exit status 77 means skipped (no such browser, no X
# display for a headed one, or no web build), with the reason on stdout. KV_WEB_DEBUG=1 in
# the environment prints the page's console as it comes.
import argparse
import base64
import fcntl
import functools
import http.server
import json
import math
import operator
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
# The e2e instants (tests/e2e/show_test.cpp's shots).
INSTANTS = [2.5, 2.52, 6.0, 9.0, 13.3, 17.2, 21.2, 28.8, 29.1, 30.6, 33.0, 35.5, 41.0, 41.02,
            52.0, 52.02, 59.5, 59.52, 60.5, 61.6, 64.0]
# The other browsers draw a few of them, spread over the show's scenes: each instant costs
# a desktop frame and a page frame at full size on software rasterisers.
FEW_INSTANTS = [6.0, 17.2, 29.1, 41.0, 52.0, 61.6]


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


# ---- frames ------------------------------------------------------------------------------

def read_png(imgconv, data, work):
    """(width, height, rgb bytes top row first) of a PNG, decoded by the project's imgconv
    (a pure-Python decoder spent seconds on each full-size frame)."""
    png, pam = os.path.join(work, "frame.png"), os.path.join(work, "frame.pam")
    with open(png, "wb") as f:
        f.write(data)
    run = subprocess.run([imgconv, png, pam], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail("imgconv: " + run.stderr.strip())
    with open(pam, "rb") as f:
        pixels = f.read()
    head, pixels = pixels.split(b"ENDHDR\n", 1)
    fields = dict(line.split(b" ", 1) for line in head.split(b"\n")[1:] if b" " in line)
    width, height = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
    rgb = bytearray(width * height * 3)
    for c in range(3):
        rgb[c::3] = pixels[c::4]
    return width, height, bytes(rgb)


# Squares of the differences -255..255, a negative difference indexing from the end.
SQUARES = [d * d for d in range(256)] + [d * d for d in range(-255, 0)]


def psnr(a, b):
    if a[0] != b[0] or a[1] != b[1]:
        return 0.0
    squares = sum(map(SQUARES.__getitem__, map(operator.sub, a[2], b[2])))
    if squares == 0:
        return 999.0
    return 10 * math.log10(255.0 * 255.0 * len(a[2]) / squares)


# ---- the page's server and the browsers ---------------------------------------------------

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def debug(line):
    if os.environ.get("KV_WEB_DEBUG"):
        print(line[:400])


class Browser:
    """What every browser offers the checks: open a page (with a script run before the
    page's own, where given), evaluate an expression to a plain value, wait, close."""

    def wait_for(self, expression, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.evaluate(expression):
                return True
            time.sleep(0.1)
        return False


class Chromium(Browser):
    """Chromium over the DevTools protocol on a pipe. `flags` are added to its command line;
    `headless` False runs it on the X display."""

    def __init__(self, program, flags, headless=True):
        self.profile = tempfile.mkdtemp(prefix="kv-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def descriptors():
            # Out of the way first: a pipe may itself be descriptor 3 or 4, and a dup2 onto
            # itself would leave it closed on exec.
            into, out = (fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_browser_r, from_browser_w))
            os.dup2(into, 3)
            os.dup2(out, 4)

        self.process = subprocess.Popen(
            [program] + (["--headless=new"] if headless else ["--ozone-platform=x11"]) +
            ["--no-sandbox", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--no-first-run", "--no-default-browser-check",
             "--password-store=basic", "--user-data-dir=" + self.profile,
             "--remote-debugging-pipe", "--window-size=1024,768"] + flags + ["about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=None if os.environ.get("KV_WEB_DEBUG") else subprocess.DEVNULL,
            close_fds=False, preexec_fn=descriptors)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError("the browser went away")
                self.buffer += chunk
            line, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(line)
            if reply.get("method") in ("Runtime.consoleAPICalled", "Runtime.exceptionThrown"):
                debug("console: " + json.dumps(reply.get("params", {})))
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + reply["error"].get("message", ""))
                return reply.get("result", {})

    def open(self, url, preload=None):
        if self.session:
            self.send("Target.closeTarget", {"targetId": self.target}, session=False)
        self.target = self.send("Target.createTarget", {"url": "about:blank"},
                                session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": self.target, "flatten": True},
                                 session=False)["sessionId"]
        if os.environ.get("KV_WEB_DEBUG"):
            self.send("Runtime.enable")
        if preload:
            self.send("Page.enable")
            self.send("Page.addScriptToEvaluateOnNewDocument", {"source": preload})
        self.send("Page.navigate", {"url": url})

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        return result.get("result", {}).get("value")

    def close(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class WebSocket:
    """The client side of RFC 6455, as much as a local WebDriver BiDi server needs: text
    messages, fragments, pings; frames from the client masked."""

    def __init__(self, host, port, path):
        import socket
        self.sock = socket.create_connection((host, port), timeout=600)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n" % (path, host, port, key)).encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            self.buffer += self.receive_some()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("the websocket was refused: " + head.split(b"\r\n")[0].decode())

    def receive_some(self):
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise RuntimeError("the browser went away")
        return chunk

    def take(self, count):
        while len(self.buffer) < count:
            self.buffer += self.receive_some()
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    def send_frame(self, opcode, payload):
        mask = os.urandom(4)
        size = len(payload)
        header = bytes([0x80 | opcode])
        if size < 126:
            header += bytes([0x80 | size])
        elif size < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", size)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", size)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def send(self, text):
        self.send_frame(1, text.encode())

    def receive(self):
        message = b""
        while True:
            first, second = self.take(2)
            size = second & 127
            if size == 126:
                size, = struct.unpack(">H", self.take(2))
            elif size == 127:
                size, = struct.unpack(">Q", self.take(8))
            mask = self.take(4) if second & 128 else None
            payload = self.take(size)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            opcode = first & 15
            if opcode == 9:
                self.send_frame(10, payload)
                continue
            if opcode == 8:
                raise RuntimeError("the browser closed the connection")
            if opcode in (0, 1, 2):
                message += payload
                if first & 128:
                    return message.decode()


class Firefox(Browser):
    """Firefox on the X display over WebDriver BiDi. `prefs` are written to its profile."""

    def __init__(self, program, prefs):
        self.profile = tempfile.mkdtemp(prefix="kv-firefox-")
        settings = {
            "browser.shell.checkDefaultBrowser": False,
            "browser.aboutwelcome.enabled": False,
            "datareporting.policy.dataSubmissionEnabled": False,
            "toolkit.telemetry.reportingpolicy.firstRun": False,
            "app.update.disabledForTesting": True,
            "browser.startup.homepage_override.mstone": "ignore",
        }
        settings.update(prefs)
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in settings.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.log = open(os.path.join(self.profile, "browser.log"), "w")
        self.process = subprocess.Popen(
            [program, "--profile", self.profile, "--no-remote", "--new-instance",
             "--remote-debugging-port", "0", "--width", "1024", "--height", "768",
             "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        # Where its BiDi server listens, once it does.
        where = os.path.join(self.profile, "WebDriverBiDiServer.json")
        deadline = time.time() + 120
        port = None
        while port is None:
            if self.process.poll() is not None or time.time() > deadline:
                raise RuntimeError("Firefox did not start its WebDriver BiDi server")
            try:
                with open(where) as f:
                    port = json.load(f)["ws_port"]
            except (OSError, ValueError, KeyError):
                time.sleep(0.2)
        self.socket = WebSocket("127.0.0.1", port, "/session")
        self.next_id = 0
        self.send("session.new", {"capabilities": {}})
        if os.environ.get("KV_WEB_DEBUG"):
            self.send("session.subscribe", {"events": ["log.entryAdded"]})
        self.context = self.send("browsingContext.getTree", {})["contexts"][0]["context"]
        self.preloads = []

    def send(self, method, params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.socket.receive())
            if reply.get("type") == "event":
                debug("console: " + json.dumps(reply.get("params", {})))
            elif reply.get("id") == self.next_id:
                if reply.get("type") == "error":
                    raise RuntimeError(method + ": " + reply.get("message", reply.get("error", "")))
                return reply.get("result", {})

    def open(self, url, preload=None):
        for script in self.preloads:
            self.send("script.removePreloadScript", {"script": script})
        self.preloads = []
        if preload:
            self.preloads.append(self.send("script.addPreloadScript", {
                "functionDeclaration": "() => { %s }" % preload})["script"])
        self.send("browsingContext.navigate", {"context": self.context, "url": url,
                                               "wait": "none"})

    def evaluate(self, expression):
        try:
            result = self.send("script.evaluate", {
                "expression": expression, "target": {"context": self.context},
                "awaitPromise": True, "resultOwnership": "none"})
        except RuntimeError:
            # A page being replaced has no realm to evaluate in for a moment.
            return None
        if result.get("type") != "success":
            return None
        value = result.get("result", {})
        if value.get("type") == "number" and isinstance(value.get("value"), str):
            return float(value["value"].replace("Infinity", "inf"))
        return value.get("value")

    def close(self):
        self.process.kill()
        self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


# Each browser as the checks start it: its program, and what the check asks of it (sound
# that never starts, WebGL off).
SWIFTSHADER = ["--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"]


def start_browser(name, check):
    headed = name in ("chromium-gl", "firefox")
    if headed and not os.environ.get("DISPLAY"):
        return None, "no X display for %s (the tests run under xvfb-run)" % name
    if name.startswith("chromium"):
        program = shutil.which("chromium") or shutil.which("chromium-browser")
        if not program:
            return None, "no chromium (scripts/deps.sh installs it with the web packages)"
        flags = (["--use-gl=angle", "--use-angle=gl", "--ignore-gpu-blocklist"]
                 if name == "chromium-gl" else list(SWIFTSHADER))
        # A gate clicked by a script is no user's gesture: with this policy the audio
        # context stays suspended, as with no sound device.
        flags.append("--autoplay-policy=" + ("document-user-activation-required"
                                             if check == "silent" else "no-user-gesture-required"))
        if check == "nowebgl":
            flags += ["--disable-3d-apis", "--disable-webgl"]
        return Chromium(program, flags, headless=not headed), None
    program = shutil.which("firefox-esr") or shutil.which("firefox")
    if not program:
        return None, "no firefox (scripts/deps.sh installs firefox-esr with the web packages)"
    # Audible autoplay blocked: the audio context stays suspended whether or not the
    # machine has a sound device, as it does on one without.
    prefs = {"media.autoplay.default": 1, "media.autoplay.blocking_policy": 2}
    if check == "nowebgl":
        prefs["webgl.disabled"] = True
    return Firefox(program, prefs), None


# ---- the checks -------------------------------------------------------------------------------

def check_frames(browser, url, args, work):
    frames = os.path.join(work, "desktop")
    instants = INSTANTS if args.browser == "chromium" else FEW_INSTANTS
    times = ",".join("%.3f" % t for t in instants)
    run = subprocess.run([args.show, "--render", frames, "--at", times, "--data", args.data,
                          "--quiet"], capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        fail("the desktop render failed: " + run.stderr)
    # One page draws every instant (?at= takes a list, as --at does); each frame is read
    # back from the PNG the page's render wrote into its own file system.
    browser.open(url + "index.html?at=" + times)
    if not browser.wait_for("document.title === 'ready'", 600):
        fail("the page did not draw the instants")
    message = browser.evaluate("document.getElementById('message').hidden ? '' : "
                               "document.getElementById('message').textContent")
    if message:
        fail("the page said: " + message)
    worst = 999.0
    for t in instants:
        name = "at_%.3f.png" % t
        encoded = browser.evaluate(
            "(() => { const b = Module.FS.readFile('/frames/%s'); let s = '';"
            " for (let i = 0; i < b.length; i += 8192)"
            " s += String.fromCharCode.apply(null, b.subarray(i, i + 8192));"
            " return btoa(s); })()" % name)
        page = read_png(args.imgconv, base64.b64decode(encoded), work)
        with open(os.path.join(frames, name), "rb") as f:
            desktop = read_png(args.imgconv, f.read(), work)
        value = psnr(desktop, page)
        print("%.3f s: %dx%d, %.2f dB" % (t, page[0], page[1], value))
        if (page[0], page[1]) != (desktop[0], desktop[1]):
            fail("the page drew %.3f s at %dx%d, the desktop at %dx%d" %
                 (t, page[0], page[1], desktop[0], desktop[1]))
        worst = min(worst, value)
    if worst < 30.0:
        fail("a page frame is %.2f dB from the desktop's (30 at least)" % worst)


def check_trace(browser, url, args, work):
    run = subprocess.run([args.show, "--timeline-csv", "-", "--data", args.data],
                         capture_output=True, timeout=300)
    if run.returncode != 0:
        fail("--timeline-csv failed: " + run.stderr.decode())
    browser.open(url + "index.html?trace=1")
    if not browser.wait_for("document.title === 'ready'", 300):
        fail("the page's trace did not finish")
    text = browser.evaluate("(document.getElementById('trace') || {}).textContent || ''")
    page = text.encode()
    print("trace: desktop %d bytes, page %d bytes" % (len(run.stdout), len(page)))
    if page != run.stdout:
        lines = [(a, b) for a, b in zip(run.stdout.splitlines(), page.splitlines()) if a != b]
        fail("the traces differ" + (": first at\n%s\n%s" % lines[0] if lines else " in length"))


# A script run before the page's own: it keeps the page's audio context where a check
# can stop it, as a sound device that goes away stops it.
KEEP_AUDIO_CONTEXT = ("const C = window.AudioContext; if (C) window.AudioContext = class extends C {"
                      " constructor(...a) { super(...a); window.kvTestContext = this; } };")
NOTE_SHOWN = "!document.getElementById('note').hidden"
MESSAGE = ("document.getElementById('message').hidden ? '' : "
           "document.getElementById('message').innerText")


def start_from_gate(browser, url, start=64, preload=KEEP_AUDIO_CONTEXT):
    browser.open(url + "index.html?start=%g" % start, preload)
    if not browser.wait_for("!document.getElementById('gate').hidden", 120):
        fail("the start gate did not show")
    browser.evaluate("document.getElementById('inpage').click()")
    if not browser.wait_for("Module.kvFrames > 0", 60):
        fail("no frame was drawn: " + (browser.evaluate(MESSAGE) or "and no message"))


def show_ends(browser):
    if not browser.wait_for("!document.getElementById('end').hidden", 60):
        fail("the show did not end by itself with the replay button")
    said = browser.evaluate(MESSAGE)
    if said:
        fail("the page said: " + said)


def check_run(browser, url, args, work):
    # Started early enough for the music to be lost and to join in again before its end.
    start_from_gate(browser, url, 56)
    playing = ("Module.kvMusicFramesPlayed(44100) > 0 && Module.kvMusicFrame > 0 && !(%s)" %
               NOTE_SHOWN)
    if not browser.wait_for(playing, 60):
        fail("the music did not start, or the page says there is no sound")
    frames0 = browser.evaluate("Module.kvFrames")
    music0 = browser.evaluate("Module.kvMusicFrame")
    # Waited for rather than sampled after a fixed pause: on a busy machine a frame at the
    # page's size can take longer than any pause chosen here.
    browser.wait_for("Module.kvFrames > %d && Module.kvMusicFrame > %r" % (frames0, music0), 60)
    frames1 = browser.evaluate("Module.kvFrames")
    music1 = browser.evaluate("Module.kvMusicFrame")
    print("frames %d -> %d, music at frame %d -> %d" % (frames0, frames1, music0, music1))
    if not music1 > music0:
        fail("the music clock did not advance")
    if not frames1 > frames0:
        fail("no frames were drawn")
    if not browser.wait_for(playing, 30):
        fail("the page says there is no sound while the music plays")
    # The sound device goes away: its clock stops where it was.
    reached = browser.evaluate("window.kvTestContext.suspend().then(() => Module.kvMusicFrame)")
    if not browser.wait_for(NOTE_SHOWN, 30):
        fail("the page did not say that the show goes on silently")
    after = browser.evaluate("Module.kvMusicFrame")
    print("sound stopped at frame %d of the music; the show's clock then at %d" % (reached, after))
    if after < reached:
        fail("the show's clock went back from %d to %d when the sound stopped" % (reached, after))
    if not browser.wait_for("Module.kvMusicFrame > %r" % after, 30):
        fail("the show's clock stopped with the sound")
    # The device comes back: the music joins in where the show has got to.
    before = browser.evaluate("window.kvTestContext.resume().then(() => Module.kvMusicFrame)")
    if not browser.wait_for(playing, 30):
        fail("the music did not join in when the sound came back")
    joined = browser.evaluate("Module.kvMusicFrame")
    print("sound back at frame %d; the music playing again at %d" % (before, joined))
    if joined < before:
        fail("the show's clock went back from %d to %d when the sound came back" % (before, joined))
    show_ends(browser)


def check_silent(browser, url, args, work):
    start_from_gate(browser, url)
    if not browser.wait_for(NOTE_SHOWN + " && Module.kvMusicFrame > 0", 30):
        fail("the page did not say that the show goes on silently")
    state = browser.evaluate("window.kvTestContext ? kvTestContext.state + ', its time ' +"
                             " kvTestContext.currentTime : 'none'")
    print("audio context: " + state)
    if state.startswith("running") and not state.endswith(" 0"):
        fail("the audio context runs here: this check needs one that does not")
    frame0 = browser.evaluate("Module.kvMusicFrame")
    frames0 = browser.evaluate("Module.kvFrames")
    if not browser.wait_for("Module.kvMusicFrame > %r && Module.kvFrames > %d" % (frame0, frames0), 60):
        fail("the show's clock did not advance without sound")
    print("the show's clock: frame %d -> %d of the music" % (frame0, browser.evaluate("Module.kvMusicFrame")))
    show_ends(browser)


# What the page says without WebGL: what is missing and what to try, and nothing meant for
# a desktop (the start-up question, message box captions, error numbers, X displays).
ADVICE = ["WebGL", "another browser", "hardware acceleration", "graphics driver"]
DESKTOP_WORDS = ["xvfb", "X display", "That's the question", "martial", "[ERROR]", "#4",
                 "error 0", "(error"]


def check_words(text, needed=()):
    print("the page says: " + " ".join(text.split()))
    for words in ADVICE + list(needed):
        if words not in text:
            fail("the page does not say \"%s\"" % words)
    for words in DESKTOP_WORDS:
        if words in text:
            fail("the page says \"%s\", meant for a desktop" % words)


def check_nowebgl(browser, url, args, work):
    # Told before anything is loaded, for the show and for a render alike.
    for query in ("", "?at=2"):
        browser.open(url + "index.html" + query)
        if not browser.wait_for("!document.getElementById('message').hidden", 60):
            fail("index.html%s said nothing without WebGL" % query)
        if query and not browser.wait_for("document.title === 'ready'", 60):
            fail("index.html%s did not finish" % query)
        if not browser.evaluate("document.getElementById('gate').hidden"):
            fail("the start gate shows without WebGL")
        check_words(browser.evaluate(MESSAGE), ["WebGL 2"])


# The show's canvas gets no WebGL context though the browser has WebGL 2.
REFUSE_CANVAS = ("const get = HTMLCanvasElement.prototype.getContext;"
                 " HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {"
                 " return this.id === 'canvas' && /webgl/.test(kind) ? null"
                 " : get.call(this, kind, ...rest); };")


def check_webgl_lost(browser, url, args, work):
    browser.open(url + "index.html", REFUSE_CANVAS)
    if not browser.wait_for("!document.getElementById('gate').hidden", 120):
        fail("the start gate did not show")
    browser.evaluate("document.getElementById('inpage').click()")
    if not browser.wait_for("!document.getElementById('message').hidden", 60):
        fail("the show said nothing when its canvas got no WebGL context")
    check_words(browser.evaluate(MESSAGE))
    browser.open(url + "index.html?at=2", REFUSE_CANVAS)
    if not browser.wait_for("document.title === 'ready'", 120):
        fail("the render without a WebGL context did not finish")
    check_words(browser.evaluate(MESSAGE))
    # Lost mid-show, as when the graphics driver restarts.
    start_from_gate(browser, url)
    browser.evaluate("document.getElementById('canvas').getContext('webgl2')"
                     ".getExtension('WEBGL_lose_context').loseContext()")
    if not browser.wait_for("!document.getElementById('message').hidden", 30):
        fail("the page said nothing when the WebGL context was lost")
    check_words(browser.evaluate(MESSAGE), ["Reload"])


def check_damaged(browser, url, args, work):
    site = os.path.join(work, "site")
    os.makedirs(site, exist_ok=True)
    for name in os.listdir(args.web):
        if name != "data.avfs" and os.path.isfile(os.path.join(args.web, name)):
            shutil.copy(os.path.join(args.web, name), site)
    server, local = serve(site)
    try:
        # No data at all: the page says which file it could not load.
        browser.open(local + "index.html?at=2")
        if not browser.wait_for("document.title === 'ready'", 60):
            fail("the page without data.avfs did not finish")
        text = browser.evaluate("document.getElementById('message').textContent")
        print("missing: " + text)
        if "data.avfs" not in text or browser.evaluate("document.getElementById('message').hidden"):
            fail("no message names the missing data.avfs")
        # Damaged: the archive's header kept, everything after it turned to noise.
        with open(os.path.join(args.web, "data.avfs"), "rb") as f:
            data = bytearray(f.read())
        for i in range(64, len(data)):
            data[i] = (data[i] * 7 + 13) & 255
        with open(os.path.join(site, "data.avfs"), "wb") as f:
            f.write(data)
        browser.open(local + "index.html?at=2")
        if not browser.wait_for("document.title === 'ready'", 120):
            fail("the page with a damaged data.avfs did not finish")
        text = browser.evaluate("document.getElementById('message').textContent")
        print("damaged: " + text)
        if browser.evaluate("document.getElementById('message').hidden") or "damaged" not in text:
            fail("no message tells of the damaged data")
    finally:
        server.shutdown()


# ---- the viewer's controls ------------------------------------------------------------------

KEYS = {"space": (" ", "Space", 32), "right": ("ArrowRight", "ArrowRight", 39),
        "left": ("ArrowLeft", "ArrowLeft", 37), "home": ("Home", "Home", 36),
        "s": ("s", "KeyS", 83), "escape": ("Escape", "Escape", 27)}


def press(browser, name, shift=False):
    key, code, vk = KEYS[name]
    for kind in ("keyDown", "keyUp"):
        browser.send("Input.dispatchKeyEvent", {
            "type": kind, "key": key, "code": code, "windowsVirtualKeyCode": vk,
            "text": key if kind == "keyDown" and len(key) == 1 else "",
            "modifiers": 8 if shift else 0})


def state(browser):
    return browser.evaluate("Module.kvState || null")


def wait_state(browser, condition, what, seconds=60):
    if not browser.wait_for("(s => !!s && (%s))(Module.kvState)" % condition, seconds):
        fail(what + " (the show says %r)" % state(browser))
    return state(browser)


# A checksum of the canvas's lower half (the sign stands at the band's top left).
LOWER_HALF = ("(() => { const c = document.getElementById('canvas');"
              " const t = document.createElement('canvas'); t.width = c.width; t.height = c.height;"
              " const g = t.getContext('2d'); g.drawImage(c, 0, 0);"
              " const d = g.getImageData(0, c.height >> 1, c.width, c.height >> 1).data;"
              " let h = 0, lit = 0; for (let i = 0; i < d.length; i++) { h = (h * 31 + d[i]) >>> 0;"
              " lit += d[i] > 16; } return [h, lit]; })()")


def check_controls(browser, url, args, work):
    browser.open(url + "index.html?start=20")
    if not browser.wait_for("!document.getElementById('gate').hidden", 120):
        fail("the start gate did not show")
    browser.evaluate("document.getElementById('inpage').click()")
    wait_state(browser, "!s.paused && s.seconds > 20", "the show did not play with its controls")

    # Space: the time and the picture hold, frames after frames.
    press(browser, "space")
    paused = wait_state(browser, "s.paused", "Space did not pause")
    frames = browser.evaluate("Module.kvFrames")
    first = browser.evaluate(LOWER_HALF)
    browser.wait_for("Module.kvFrames > %d" % (frames + 10), 60)
    second = browser.evaluate(LOWER_HALF)
    held = state(browser)
    print("paused at %.3f s; %.3f s ten frames on; lower half %r then %r" %
          (paused["seconds"], held["seconds"], first, second))
    if held["seconds"] != paused["seconds"] or first != second or first[1] == 0:
        fail("a paused show moved on")
    # The arrows, with Shift for a second, and Home: the time lands where asked, paused.
    press(browser, "right")
    wait_state(browser, "Math.abs(s.seconds - %r) < 1e-3" % (paused["seconds"] + 5),
               "Right did not seek 5 s on")
    press(browser, "left", shift=True)
    wait_state(browser, "Math.abs(s.seconds - %r) < 1e-3" % (paused["seconds"] + 4),
               "Shift+Left did not seek 1 s back")
    press(browser, "home")
    landed = wait_state(browser, "s.seconds === 0", "Home did not go to the start")
    if not landed["paused"]:
        fail("a seek went on playing a paused show")
    # A screenshot downloads, named by the show time.
    press(browser, "s")
    if not browser.wait_for("(Module.kvDownloads || []).length === 1", 60):
        fail("no screenshot was downloaded")
    shot = browser.evaluate("Module.kvDownloads[0]")
    print("screenshot: %r" % shot)
    if not shot["name"].startswith("kordalvimmer-") or not shot["name"].endswith("-t000.00.png") \
            or shot["size"] < 1000:
        fail("the screenshot is not a picture named by its time: %r" % shot)

    # The bar: paused it shows; its seek bar moves the show; its button plays.
    if browser.evaluate("document.getElementById('controls').hidden"):
        fail("the control bar is hidden while paused")
    browser.evaluate("(() => { const b = document.getElementById('seek'); b.value = 30;"
                     " b.dispatchEvent(new Event('input')); b.dispatchEvent(new Event('change')); })()")
    wait_state(browser, "s.seconds === 30 && s.paused", "the seek bar did not move the show")
    browser.evaluate("document.getElementById('playpause').click()")
    wait_state(browser, "!s.paused && s.seconds > 30", "the bar's button did not play")
    # Playing on, the bar goes; the pointer moving brings it back.
    if not browser.wait_for("document.getElementById('controls').hidden", 30):
        fail("the control bar stays while the show plays on")
    browser.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": 300, "y": 200})
    browser.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": 310, "y": 210})
    if not browser.wait_for("!document.getElementById('controls').hidden", 10):
        fail("moving the pointer did not show the control bar")
    # A tap pauses, another goes on.
    for paused_now in (True, False):
        for kind in ("touchStart", "touchEnd"):
            browser.send("Input.dispatchTouchEvent", {
                "type": kind, "touchPoints": [{"x": 400, "y": 300}] if kind == "touchStart" else []})
        wait_state(browser, "s.paused === %s" % ("true" if paused_now else "false"),
                   "a tap did not %s" % ("pause" if paused_now else "go on"))
    press(browser, "escape")
    if not browser.wait_for("!document.getElementById('end').hidden", 60):
        fail("Escape did not end the show")

    # Chosen at the gate, the show starts again at its end and plays on.
    browser.open(url + "index.html?start=66&loop=1")
    if not browser.wait_for("!document.getElementById('gate').hidden", 120):
        fail("the start gate did not show")
    if not browser.evaluate("document.getElementById('loop').checked"):
        fail("?loop=1 did not tick the gate's loop choice")
    browser.evaluate("document.getElementById('inpage').click()")
    wait_state(browser, "s.seconds < 10", "the show did not start again at its end", 120)
    if not browser.evaluate("document.getElementById('end').hidden"):
        fail("the show in a loop ended")
    print("looped: %r" % state(browser))


# ---- a storm of keys ------------------------------------------------------------------------

# The storm's keys and Shift, seeks the most, as the desktop's storm draws them.
STORM_KEYS = [("left", False), ("right", False), ("right", False), ("left", True),
              ("right", True), ("right", True), ("s", False), ("space", False),
              ("space", False), ("home", False)]


def wait_frames(browser, more, what):
    """A key is taken before the frame after it is drawn: `more` frames on, all were."""
    frames = browser.evaluate("Module.kvFrames")
    if not browser.wait_for("Module.kvFrames > %d" % (frames + more), 60):
        fail(what)


def check_storm(browser, url, args, work):
    """Bursts of keys from a seed (KV_STORM_SEED, else 35), briefly, in the page with the
    loop chosen; then a pause, seeks and playing on with the audio context suspended, as a
    sound device pulled out; the show answers each, every screenshot is a whole PNG, and
    Escape ends it."""
    seed = int(os.environ.get("KV_STORM_SEED") or 35)
    rng = random.Random(seed)  # the same keys for a seed on every machine
    print("storm seed %d (KV_STORM_SEED gives another)" % seed)
    browser.open(url + "index.html?start=60&loop=1", KEEP_AUDIO_CONTEXT)
    if not browser.wait_for("!document.getElementById('gate').hidden", 120):
        fail("the start gate did not show")
    browser.evaluate("document.getElementById('inpage').click()")
    wait_state(browser, "!s.paused && s.seconds >= 60", "the show did not play with its controls")
    for burst in range(4):
        for _ in range(25):
            press(browser, *rng.choice(STORM_KEYS))
        wait_frames(browser, 2, "the page stopped drawing after burst %d" % burst)
        now = state(browser)
        if not now or not 0 <= now["seconds"] <= now["length"]:
            fail("after burst %d the show stands at %r" % (burst, now))
        if not browser.evaluate("document.getElementById('end').hidden"):
            fail("the show in a loop ended in the storm")

    # The audio context suspended: the keys still move the show, which goes on silently.
    if not state(browser)["paused"]:
        press(browser, "space")
        wait_state(browser, "s.paused", "Space did not pause after the storm")
    browser.evaluate("window.kvTestContext.suspend().then(() => 0)")
    press(browser, "home")
    wait_state(browser, "s.seconds === 0 && s.paused", "Home did not go to the start")
    press(browser, "right", shift=True)
    wait_state(browser, "Math.abs(s.seconds - 1) < 1e-3 && s.paused",
               "Shift+Right did not seek with the audio suspended")
    press(browser, "space")
    wait_state(browser, "!s.paused && s.seconds > 1",
               "the show did not play on with the audio suspended")
    press(browser, "right")
    wait_state(browser, "s.seconds > 6", "Right did not seek with the audio suspended")
    press(browser, "s")
    wait_frames(browser, 2, "the page stopped drawing after the screenshot")
    said = browser.evaluate(MESSAGE)
    if said:
        fail("the page said: " + said)
    browser.evaluate("window.kvTestContext.resume().then(() => 0)")

    downloads = browser.evaluate("Module.kvDownloads || []")
    print("%d screenshots, %d whole" % (len(downloads), sum(1 for d in downloads if d["whole"])))
    if not downloads:
        fail("no screenshot was downloaded")
    for d in downloads:
        if not re.match(r"^kordalvimmer-[-0-9]+-t[0-9]{3}\.[0-9]{2}(-[0-9]+)?\.png$", d["name"]) \
                or not d["whole"]:
            fail("a screenshot is not a whole PNG named by its time: %r" % d)
    press(browser, "escape")
    if not browser.wait_for("!document.getElementById('end').hidden", 60):
        fail("Escape did not end the show after the storm")


CHECKS = {"frames": check_frames, "trace": check_trace, "run": check_run,
          "silent": check_silent, "damaged": check_damaged, "nowebgl": check_nowebgl,
          "webgl_lost": check_webgl_lost, "controls": check_controls,
          "storm": check_storm}


def webgl_renderer(browser):
    """The renderer behind the browser's WebGL 2, or '' when it gives none."""
    browser.open("about:blank")
    browser.wait_for("document.readyState === 'complete'", 30)
    return browser.evaluate(
        "(() => { const gl = document.createElement('canvas').getContext('webgl2');"
        " if (!gl) return ''; const info = gl.getExtension('WEBGL_debug_renderer_info');"
        " return gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER); })()") or ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--browser", choices=["chromium", "chromium-gl", "firefox"],
                        default="chromium")
    parser.add_argument("--web", required=True)
    parser.add_argument("--show", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--imgconv", required=True)
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.web, "kordalvimmer.wasm")):
        print("SKIPPED: no web build in %s (scripts/web.sh makes it)" % args.web)
        return SKIP
    browser, why = start_browser(args.browser, args.check)
    if not browser:
        print("SKIPPED: " + why)
        return SKIP
    work = tempfile.mkdtemp(prefix="kv-web-test-")
    server, url = serve(args.web)
    try:
        # A browser without WebGL 2 here (its driver refused, or Chromium's GPU process fell
        # back to SwiftShader where ANGLE on GL was asked for) cannot show the show.
        if args.check not in ("trace", "nowebgl"):
            renderer = webgl_renderer(browser)
            if not renderer or (args.browser == "chromium-gl" and "SwiftShader" in renderer):
                print("SKIPPED: %s gives no WebGL 2 of the kind asked for here (%s)" %
                      (args.browser, renderer or "no context"))
                return SKIP
            print("WebGL 2 renderer: " + renderer)
        CHECKS[args.check](browser, url, args, work)
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
