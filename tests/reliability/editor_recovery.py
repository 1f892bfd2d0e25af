"""The real editor, killed after a recovery copy, gets its work back.

Instance B makes three edits through the window and saves them. Instance A
makes the same edits on another copy of the document, is killed with SIGKILL
as soon as its recovery copy holds them, is started again, restores the copy
(the 復元 button) and saves. A's file must then be B's, byte for byte, and no
copy may be left behind. Exits with 1 naming each failed check.
Usage: editor_recovery.py NCEDIT WORK_DIR (under an X display with AT-SPI)."""
import glob
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import pyatspi

NCEDIT, WORK = sys.argv[1], sys.argv[2]
BALLOON = "RECOVERED 1"
EDITS = (("Ｘ", 100), ("Ｙ", 150))
errors = []
running = []


def check(ok, what):
    if not ok:
        errors.append(what)
        print("FAIL: " + what, flush=True)
    return ok


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


STARTED = time.monotonic()
step = "start"


def say(what):
    global step
    step = what
    print("%6.1f s  %s" % (time.monotonic() - STARTED, what), flush=True)


def wait_for(what, probe, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            found = probe()
        except Exception:
            found = None
        if found:
            return found
        time.sleep(0.2)
    raise RuntimeError("timed out waiting for " + what)


class Editor:
    def __init__(self, state, *args):
        env = dict(os.environ, XDG_STATE_HOME=state)
        say("starting the editor %s" % " ".join(os.path.basename(a) for a in args))
        self.proc = subprocess.Popen([NCEDIT, *args], env=env)
        running.append(self.proc)
        self.app = wait_for("the editor on the accessibility bus", self.find_app)

    def find_app(self):
        if self.proc.poll() is not None:
            raise SystemExit("FAIL: the editor ended with %d before it showed its window" % self.proc.returncode)
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.proc.pid:
                return app
        return None

    def node(self, name, roles, exact=True):
        def probe():
            for n in walk(self.app):
                if n.getRole() in roles and (n.name == name if exact else n.name.startswith(name)):
                    return n
            return None
        return wait_for(name, probe)

    def spin(self, name):
        return self.node(name, (pyatspi.ROLE_SPIN_BUTTON,))

    def balloon(self):
        return self.node("セリフ", (pyatspi.ROLE_TEXT,)).queryText()

    def press(self, name, roles, exact=True):
        action = self.node(name, roles, exact).queryAction()
        for i in range(action.nActions):
            if action.getName(i).lower() in ("press", "click", "activate"):
                try:
                    action.doAction(i)
                except Exception:
                    pass  # the editor may end before it answers
                return
        raise RuntimeError("%s cannot be pressed" % name)

    def menu(self, name):
        self.press(name, (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM), exact=False)

    def edit(self):
        say("editing")
        # The document is shown: part A of the left opponent is at (92, 160).
        x = self.spin("Ｘ").queryValue()
        wait_for("the document", lambda: x.currentValue == 92)
        for name, value in EDITS:
            spin = self.spin(name).queryValue()
            spin.currentValue = value
            wait_for("%s = %d" % (name, value), lambda: spin.currentValue == value)
        text = self.node("セリフ", (pyatspi.ROLE_TEXT,))
        text.queryEditableText().setTextContents(BALLOON)
        wait_for("the balloon text", lambda: text.queryText().getText(0, -1) == BALLOON)

    def save_and_quit(self, path):
        say("saving " + os.path.basename(path))
        before = read(path)
        self.menu("上書き保存")
        wait_for("the save of " + path, lambda: read(path) != before)
        self.menu("終了")
        check(self.proc.wait(timeout=30) == 0, "the editor ended with an error")


def copies(state):
    found = []
    for js in glob.glob(os.path.join(state, "ncedit", "recovery", "*", "recovery.json")):
        try:
            with open(js) as f:
                found.append((os.path.dirname(js), json.load(f)))
        except (OSError, ValueError):
            pass  # being replaced: read again next time
    return found


def folders(state):
    return glob.glob(os.path.join(state, "ncedit", "recovery", "*"))


def pair(stem):
    return [p for p in (stem + ".NCD", stem + ".NCE") if os.path.exists(p)]


def main():
    original = os.path.join(WORK, "original")
    for name in ("A", "B"):
        for p in pair(original):
            shutil.copy(p, os.path.join(WORK, name + p[-4:]))
    a, b = os.path.join(WORK, "A"), os.path.join(WORK, "B")
    state_a, state_b = os.path.join(WORK, "state-a"), os.path.join(WORK, "state-b")

    # B: the edits saved normally.
    editor = Editor(state_b, b + ".NCD")
    editor.edit()
    editor.save_and_quit(b + ".NCD")
    check(not folders(state_b), "a normal end left %s" % folders(state_b))
    want = {os.path.basename(p)[-3:]: sha(p) for p in pair(b)}

    # A: the same edits, killed once its copy holds them all.
    editor = Editor(state_a, a + ".NCD")
    editor.edit()
    edited = time.monotonic()

    def holds_edits():
        for folder, js in copies(state_a):
            got = {"NCD": js["data"]["sha256"]}
            if js.get("companion"):
                got["NCE"] = js["companion"]["sha256"]
            if got == want and js["document"] == os.path.abspath(a + ".NCD"):
                return folder
        return None
    say("waiting for the copy")
    folder = wait_for("a copy holding the edits", holds_edits, timeout=30)
    waited = time.monotonic() - edited
    say("SIGKILL")
    editor.proc.send_signal(signal.SIGKILL)
    editor.proc.wait()
    check(read(a + ".NCD") == read(original + ".NCD"), "A's file changed before it was saved")

    # Started again: the question names the document; 復元 brings the edits back.
    editor = Editor(state_a)
    question = editor.node("保存されていない変更が見つかりました。復元しますか？", (pyatspi.ROLE_LABEL,))
    texts = [n.name for n in walk(editor.app) if n.getRole() == pyatspi.ROLE_LABEL]
    check(any("ドキュメント：A.NCD" in t for t in texts), "the question does not name A.NCD: %r" % texts)
    check(question is not None, "no question")
    say("復元")
    editor.press("復元(R)", (pyatspi.ROLE_PUSH_BUTTON,))
    wait_for("the restored balloon", lambda: editor.balloon().getText(0, -1) == BALLOON)
    check(not os.path.exists(folder), "the restored copy %s is still there" % folder)
    editor.save_and_quit(a + ".NCD")

    for ext in ("NCD", "NCE"):
        pa, pb = "%s.%s" % (a, ext), "%s.%s" % (b, ext)
        if os.path.exists(pb) or os.path.exists(pa):
            check(os.path.exists(pa) and os.path.exists(pb) and read(pa) == read(pb),
                  "A.%s differs from B.%s" % (ext, ext))
    check(not folders(state_a), "copies left behind: %s" % folders(state_a))
    print("copy with the edits %.1f s after the last edit; restored files identical: %s"
          % (waited, not errors), flush=True)
    return 1 if errors else 0


def too_long(signum, frame):
    raise RuntimeError("no end after 240 s, at: " + step)


if __name__ == "__main__":
    signal.signal(signal.SIGALRM, too_long)
    signal.alarm(240)
    try:
        code = main()
    except (RuntimeError, subprocess.TimeoutExpired) as e:
        print("FAIL: %s" % e, flush=True)
        code = 1
    finally:
        for proc in running:
            if proc.poll() is None:
                proc.kill()
    sys.exit(code)
