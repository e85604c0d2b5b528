#!/usr/bin/env python3
"""Drives headless Chromium against a running Remote Monitor on the sample machine.

Talks the DevTools protocol over --remote-debugging-pipe (file descriptors 3 and 4,
messages ended by a NUL byte), so only the standard library is needed. Checks what
a user sees: the password challenge, the rendered text of two drives, the drive
picker form, and that the style sheet and every picture arrive. Saves a screenshot
of each page. Exits 1 on the first failed check.
"""

import argparse
import base64
import fcntl
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 15
REALM = "TELMORA KALVEX"

# Page, what its text must hold, the screenshot's name. Values of the sample machine.
PAGES = [
    {
        "path": "/?device=0",
        "shot": "status-drive0.png",
        "texts": ["Remote Monitor", "Samsung SSD 870 EVO 500GB", "S6PYNM0T512345K",
                  "Health", "100 %", "Performance", "Temperature", "33 \u00b0C",
                  "S.M.A.R.T. attributes"],
    },
    {
        "path": "/?device=3",
        "shot": "status-drive3-hot.png",
        "texts": ["ST2000DM008-2FR102", "Health", "Temperature", "63 \u00b0C", "Warning",
                  "Reallocated Sectors Count"],
    },
]

# The picker offers the drives numbered without a gap from 0; choosing one shows it.
PICKER_OPTIONS = ["0: Samsung SSD 870 EVO 500GB", "1: WDC WD10EZEX-08WN4A0"]
PICKED = {"value": "1", "texts": ["WDC WD10EZEX-08WN4A0", "Health", "35 \u00b0C"],
          "shot": "status-drive1-picked.png"}

PAGE_FACTS = """(() => ({
  title: document.title,
  text: document.body ? document.body.innerText : "",
  options: [...document.querySelectorAll("select#device option")].map(o => o.textContent),
  images: [...document.images].map(i => ({src: i.src, ok: i.complete && i.naturalWidth > 0})),
  sheets: [...document.styleSheets].map(s => ({href: s.href, rules: s.cssRules.length}))
}))()"""


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


class Browser:
    """One headless Chromium with one page, driven over the DevTools pipe."""

    def __init__(self, chromium, profile, log):
        to_browser_read, to_browser_write = os.pipe()
        from_browser_read, from_browser_write = os.pipe()
        # Move the child's ends above 3 and 4 so that placing them there cannot clash.
        child_in = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD_CLOEXEC, 10)
        child_out = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD_CLOEXEC, 10)
        for fd in (to_browser_read, from_browser_write):
            os.close(fd)

        def place_pipe():
            os.dup2(child_in, 3)
            os.dup2(child_out, 4)

        args = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                "--hide-scrollbars",
                "--window-size=1280,900", "--user-data-dir=" + profile,
                "--remote-debugging-pipe", "about:blank"]
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        close_fds=False, preexec_fn=place_pipe)
        os.close(child_in)
        os.close(child_out)
        self.writer = to_browser_write
        self.reader = from_browser_read
        self.buffer = b""
        self.events = []
        self.next_id = 1
        self.session = None
        self.challenges = []
        self.auth_answers = []

    def close(self):
        if self.process.poll() is None:
            try:
                self.call("Browser.close", session=False, wait=5)
            except Exception:  # the browser may be gone already; it is killed below
                pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        os.close(self.writer)
        os.close(self.reader)

    def _receive(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            require(left > 0, "the browser did not answer in time")
            ready, _, _ = select.select([self.reader], [], [], left)
            if ready:
                chunk = os.read(self.reader, 1 << 20)
                require(chunk, "the browser closed its DevTools pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def _send(self, method, params=None, session=True):
        message = {"id": self.next_id, "method": method, "params": params or {}}
        self.next_id += 1
        if session and self.session:
            message["sessionId"] = self.session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.writer, data):]
        return message["id"]

    def _keep_event(self, message):
        """Answers paused requests and password challenges at once; keeps the rest."""
        method = message.get("method")
        if method == "Fetch.requestPaused":
            self._send("Fetch.continueRequest", {"requestId": message["params"]["requestId"]})
        elif method == "Fetch.authRequired":
            self.challenges.append(message["params"]["authChallenge"])
            answer = self.auth_answers.pop(0) if self.auth_answers else {"response": "CancelAuth"}
            self._send("Fetch.continueWithAuth", {"requestId": message["params"]["requestId"],
                                                  "authChallengeResponse": answer})
        elif method:
            self.events.append(message)

    def call(self, method, params=None, session=True, wait=WAIT_SECONDS):
        sent = self._send(method, params, session)
        deadline = time.monotonic() + wait
        while True:
            answer = self._receive(deadline)
            if answer.get("id") == sent:
                require("error" not in answer, f"{method} failed: {answer.get('error')}")
                return answer.get("result", {})
            self._keep_event(answer)

    def wait_event(self, method, wait=WAIT_SECONDS):
        deadline = time.monotonic() + wait
        while True:
            for index, event in enumerate(self.events):
                if event["method"] == method:
                    return self.events.pop(index)
            self._keep_event(self._receive(deadline))

    def open_page(self):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.call("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        for domain in ("Page", "Network", "Runtime"):
            self.call(domain + ".enable")
        # Password prompts come to this client instead of a dialog.
        self.call("Fetch.enable", {"handleAuthRequests": True, "patterns": [{"urlPattern": "*"}]})

    def load(self, action):
        """Runs `action` (which starts a navigation) and waits for the page's load
        event; returns the document's status and the failures of its other requests."""
        self.events.clear()
        action()
        self.wait_event("Page.loadEventFired")
        document_status = None
        failures = []
        for event in self.events:
            params = event.get("params", {})
            if event["method"] == "Network.responseReceived":
                status = params["response"]["status"]
                if params.get("type") == "Document":
                    document_status = status
                elif not 200 <= status < 300:
                    failures.append(f"{params['response']['url']} answered {status}")
            elif event["method"] == "Network.loadingFailed":
                failures.append(f"a request failed: {params.get('errorText')}")
        return document_status, failures

    def navigate(self, url):
        def go():
            self.call("Page.navigate", {"url": url})
        return self.load(go)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        require("exceptionDetails" not in result, f"script error: {result.get('exceptionDetails')}")
        return result["result"].get("value")

    def screenshot(self, path):
        size = self.call("Page.getLayoutMetrics")["cssContentSize"]
        clip = {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}
        shot = self.call("Page.captureScreenshot",
                         {"format": "png", "captureBeyondViewport": True, "clip": clip})
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["data"]))


def check_rendered(browser, where, texts, artifacts, shot):
    facts = browser.evaluate(PAGE_FACTS)
    browser.screenshot(os.path.join(artifacts, shot))
    text = facts["text"]
    for expected in texts:
        require(expected in text, f"{where}: the page does not show \"{expected}\"")
    for garbled in ("\u00c2", "\ufffd"):
        require(garbled not in text, f"{where}: the page shows mis-decoded text")
    require("Remote Monitor" in facts["title"], f"{where}: title is \"{facts['title']}\"")
    require(facts["options"] == PICKER_OPTIONS, f"{where}: the picker offers {facts['options']}")
    require(facts["images"], f"{where}: the page has no pictures")
    broken = [image["src"] for image in facts["images"] if not image["ok"]]
    require(not broken, f"{where}: pictures did not load: {broken}")
    styled = [s for s in facts["sheets"] if (s["href"] or "").endswith("/style.css")]
    require(styled and styled[0]["rules"] > 0, f"{where}: the style sheet is not applied")


def check_loaded(where, status, failures):
    require(status == 200, f"{where}: the page answered {status}")
    require(not failures, f"{where}: " + "; ".join(failures))


def check_login(browser, base, password):
    """A cancelled prompt and a wrong password leave the 401 page; the right password,
    with any user name, opens the status page."""
    cases = [
        ("no credentials", [], 401),
        ("a wrong password", [("anyone", password + "x")], 401),
        ("the password", [("anyone", password)], 200),
    ]
    for name, logins, expected in cases:
        browser.challenges.clear()
        browser.auth_answers = [{"response": "ProvideCredentials", "username": user,
                                 "password": secret} for user, secret in logins]
        status, _ = browser.navigate(base + "/")
        require(status == expected, f"with {name} the page answered {status}, not {expected}")
        require(browser.challenges, f"with {name} the browser was not asked for a password")
        challenge = browser.challenges[0]
        require(challenge["scheme"].lower() == "basic" and challenge["realm"] == REALM,
                f"with {name} the challenge was {challenge}")
        print(f"ok: login with {name} -> {expected}")


def run_checks(browser, base, password, artifacts):
    browser.open_page()
    check_login(browser, base, password)
    browser.auth_answers = []
    for page in PAGES:
        where = page["path"]
        check_loaded(where, *browser.navigate(base + page["path"]))
        check_rendered(browser, where, page["texts"], artifacts, page["shot"])
        print(f"ok: {where}")

    pick = ("document.getElementById('device').value = '%s';"
            "document.querySelector('form').submit();" % PICKED["value"])
    where = "the drive picker"
    check_loaded(where, *browser.load(lambda: browser.evaluate(pick)))
    url = browser.evaluate("location.pathname + location.search")
    require(url == "/?device=" + PICKED["value"], f"{where}: went to {url}")
    check_rendered(browser, where, PICKED["texts"], artifacts, PICKED["shot"])
    print(f"ok: {where}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--artifacts", required=True)
    options = parser.parse_args()
    os.makedirs(options.artifacts, exist_ok=True)
    base = f"http://127.0.0.1:{options.port}"
    # A stop from outside (the caller's time limit) still closes the browser.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with tempfile.TemporaryDirectory(prefix="kalvex-chromium-", ignore_cleanup_errors=True) \
            as profile, \
            open(os.path.join(options.artifacts, "chromium.log"), "wb") as log:
        browser = Browser(options.chromium, profile, log)
        try:
            run_checks(browser, base, options.password, options.artifacts)
        except CheckFailed as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        finally:
            browser.close()
    print("browser checks passed; screenshots in " + options.artifacts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
