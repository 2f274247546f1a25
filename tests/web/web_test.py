#!/usr/bin/env python3
# web_test.py - the web build's page in headless Chromium, driven through the DevTools
# protocol over a pipe (--remote-debugging-pipe: NUL-separated JSON on descriptors 3 and 4,
# so nothing but the standard library is needed), the page served by a local HTTP server.
#
#   web_test.py CHECK --web DIR --show BINARY --data DIR
#
# CHECK is one of: frames (the ?at= instants against the desktop's renders of the same
# size, 30 dB PSNR at least), trace (?trace=1 against --timeline-csv, byte for byte), run
# (a run from the gate with sound allowed, started near the end: the music clock advances,
# frames are drawn, the show ends by itself and offers the replay), damaged (a damaged
# data.avfs, and a missing one, give a readable message). Exit status 77 means skipped
# (no Chromium or no web build), with the reason on stdout. KV_WEB_DEBUG=1 in the
# environment prints the page's console as it comes.
import argparse
import base64
import functools
import http.server
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
# The e2e instants (tests/e2e/show_test.cpp's shots).
INSTANTS = [2.5, 2.52, 6.0, 9.0, 13.3, 17.2, 21.2, 28.8, 29.1, 30.6, 33.0, 35.5, 41.0, 41.02,
            52.0, 52.02, 59.5, 59.52, 60.5, 61.6, 64.0]


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


# ---- PNG ---------------------------------------------------------------------------------

def read_png(data):
    """(width, height, rgb bytes top row first) of an 8-bit RGB or RGBA PNG."""
    pos, chunks, width, height, colour = 8, b"", 0, 0, 0
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("unexpected PNG format")
        elif kind == b"IDAT":
            chunks += body
    raw = zlib.decompress(chunks)
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    out = bytearray()
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            left = line[x - bpp] if x >= bpp else 0
            up = previous[x]
            corner = previous[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        if bpp == 3:
            out += line
        else:
            for x in range(width):
                out += line[x * 4:x * 4 + 3]
    return width, height, bytes(out)


def psnr(a, b):
    if a[0] != b[0] or a[1] != b[1]:
        return 0.0
    squares = sum((x - y) * (x - y) for x, y in zip(a[2], b[2]))
    if squares == 0:
        return 999.0
    return 10 * math.log10(255.0 * 255.0 * len(a[2]) / squares)


# ---- the page's server and the browser ------------------------------------------------------

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


class Browser:
    def __init__(self, chromium):
        self.profile = tempfile.mkdtemp(prefix="kv-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def descriptors():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--use-gl=angle",
             "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
             "--autoplay-policy=no-user-gesture-required",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--no-first-run", "--user-data-dir=" + self.profile,
             "--remote-debugging-pipe", "--window-size=1024,768", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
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
            if os.environ.get("KV_WEB_DEBUG") and reply.get("method") in ("Runtime.consoleAPICalled", "Runtime.exceptionThrown"):
                print("console:", json.dumps(reply.get("params", {}))[:400])
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + reply["error"].get("message", ""))
                return reply.get("result", {})

    def open(self, url):
        if self.session:
            self.send("Target.closeTarget", {"targetId": self.target}, session=False)
        self.target = self.send("Target.createTarget", {"url": url}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": self.target, "flatten": True},
                                 session=False)["sessionId"]

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        return result.get("result", {}).get("value")

    def wait_for(self, expression, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.evaluate(expression):
                return True
            time.sleep(0.1)
        return False

    def close(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


# ---- the checks -------------------------------------------------------------------------------

def check_frames(browser, url, args, work):
    frames = os.path.join(work, "desktop")
    times = ",".join("%.3f" % t for t in INSTANTS)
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
    for t in INSTANTS:
        name = "at_%.3f.png" % t
        encoded = browser.evaluate(
            "(() => { const b = Module.FS.readFile('/frames/%s'); let s = '';"
            " for (let i = 0; i < b.length; i += 8192)"
            " s += String.fromCharCode.apply(null, b.subarray(i, i + 8192));"
            " return btoa(s); })()" % name)
        page = read_png(base64.b64decode(encoded))
        with open(os.path.join(frames, name), "rb") as f:
            desktop = read_png(f.read())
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


def check_run(browser, url, args, work):
    browser.open(url + "index.html?start=64")
    if not browser.wait_for("!document.getElementById('gate').hidden", 120):
        fail("the start gate did not show")
    browser.evaluate("document.getElementById('inpage').click()")
    if not browser.wait_for("Module.kvFrames > 0 && Module.kvMusicFramesPlayed(44100) > 0", 60):
        fail("no frame was drawn or the music did not start")
    frames0 = browser.evaluate("Module.kvFrames")
    music0 = browser.evaluate("Module.kvMusicFramesPlayed(44100)")
    # Waited for rather than sampled after a fixed pause: on a busy machine a frame at the
    # page's size can take longer than any pause chosen here.
    browser.wait_for("Module.kvFrames > %d && Module.kvMusicFramesPlayed(44100) > %r" %
                     (frames0, music0), 60)
    frames1 = browser.evaluate("Module.kvFrames")
    music1 = browser.evaluate("Module.kvMusicFramesPlayed(44100)")
    print("frames %d -> %d, music %.0f -> %.0f frames" % (frames0, frames1, music0, music1))
    if not music1 > music0:
        fail("the music clock did not advance")
    if not frames1 > frames0:
        fail("no frames were drawn")
    if not browser.wait_for("!document.getElementById('end').hidden", 60):
        fail("the show did not end by itself with the replay button")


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


CHECKS = {"frames": check_frames, "trace": check_trace, "run": check_run,
          "damaged": check_damaged}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--web", required=True)
    parser.add_argument("--show", required=True)
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("SKIPPED: no chromium (scripts/deps.sh installs it with the web packages)")
        return SKIP
    if not os.path.isfile(os.path.join(args.web, "kordalvimmer.wasm")):
        print("SKIPPED: no web build in %s (scripts/web.sh makes it)" % args.web)
        return SKIP
    work = tempfile.mkdtemp(prefix="kv-web-test-")
    server, url = serve(args.web)
    browser = Browser(chromium)
    try:
        CHECKS[args.check](browser, url, args, work)
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
