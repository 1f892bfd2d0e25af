#!/usr/bin/env python3
"""Fault injection and kills around the save of the real ncdtool.

Every save mode (resave and import-voice, with and without backups) runs with
each of its file operations failing in turn (ENOSPC once; ENOSPC followed by
EIO for everything after it, so that the undo fails too), next to left-overs
and obstacles under the work and backup names. Then saves of a multi-MB
document are killed just before each file operation (each must die by the
signal) and at random moments. After each run the pair at the final names
must be the whole old pair or the whole new pair, the exit status and
message must say which, and no old or new data may be lost; every kind of
ending must have been seen at least once.

usage: fault_save.py NCDTOOL NCD_FIXTURE SHIM WORKDIR [--kills N] [--seed S]
"""
import argparse
import errno
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

FAILED = "ファイルに保存できませんでした。"
NOT_UNDONE = "元に戻すこともできませんでした"
SAVED_BUT = "保存しました。ただし"
EXPECTED_OUTCOMES = ("new pair", "new pair, warned", "old pair", "undo failed, files named",
                     "killed: old pair", "killed: mixed pair", "killed: new pair")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except (FileNotFoundError, IsADirectoryError):
        return None


def write_wav(path, seconds, seed):
    rng = random.Random(seed)
    rate, frames = 22050, int(22050 * seconds)
    data = bytes(rng.getrandbits(8) for _ in range(frames))
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate, 1, 8) + b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


class Run:
    def __init__(self, args):
        self.tool, self.shim = args.ncdtool, args.shim
        self.work = os.path.realpath(args.work)
        self.failures = []
        self.trials = 0
        self.outcomes = {}

    def fail(self, what):
        self.failures.append(what)
        print("FAIL:", what, file=sys.stderr)

    def tool_run(self, argv, env=None, cwd=None):
        full = dict(os.environ, LC_ALL="C.UTF-8")
        if env:
            full.update(env)
        p = subprocess.run([self.tool] + argv, capture_output=True, env=full, cwd=cwd, timeout=120)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def local_path(self, path):
        """A path the tool printed, as this script reaches it."""
        return path


def snapshot(folder):
    """Every regular file of a folder with its bytes."""
    out = {}
    for name in os.listdir(folder):
        p = os.path.join(folder, name)
        if os.path.isfile(p) and not os.path.islink(p):
            out[name] = read(p)
    return out


def setup_case(r, case_dir, old, obstacle, stale):
    shutil.rmtree(case_dir, ignore_errors=True)
    os.makedirs(case_dir)
    for name, data in old.items():
        with open(os.path.join(case_dir, name), "wb") as f:
            f.write(data)
    if obstacle:
        os.mkdir(os.path.join(case_dir, obstacle))
    for name, data in stale.items():
        with open(os.path.join(case_dir, name), "wb") as f:
            f.write(data)


def check_outcome(r, label, folder, rc, err, old, new, stale, backups, obstacle, all_fail=False):
    """The invariants of one finished (not killed) save."""
    files = snapshot(folder)
    n, c = files.get("doc.NCD"), files.get("doc.NCE")
    contents = list(files.values())
    if rc not in (0, 1):
        r.fail(f"{label}: exit {rc}: {err[-400:]}")
        return "crash"
    if rc == 1 and not err.strip():
        r.fail(f"{label}: exit 1 with no message")
    if rc == 0:
        if (n, c) != (new["doc.NCD"], new["doc.NCE"]):
            r.fail(f"{label}: exit 0 but the final names do not hold the new pair")
        warned = SAVED_BUT in err
        if backups and not obstacle:
            if files.get("doc.BAK") != old["doc.NCD"] or files.get("doc.BKE") != old["doc.NCE"]:
                if not warned:
                    r.fail(f"{label}: exit 0 without a warning but the backups are not the old pair")
                elif old["doc.NCD"] not in contents or old["doc.NCE"] not in contents:
                    r.fail(f"{label}: the old pair is lost after a save with a warning")
        if not backups:
            for name, data in stale.items():
                if name.endswith((".BAK", ".BKE")) and files.get(name) != data:
                    r.fail(f"{label}: a save without backups changed {name}")
        return "new pair, warned" if warned else "new pair"
    # rc == 1
    if FAILED not in err:
        r.fail(f"{label}: exit 1 without the save failure message: {err[-300:]}")
    if NOT_UNDONE in err:
        # Only the undo failed: every version must still be somewhere, and
        # each file the message names must exist.
        for what, data in (("old data", old["doc.NCD"]), ("old companion", old["doc.NCE"])):
            if data not in contents:
                r.fail(f"{label}: undo failed and the {what} is lost")
        if new["doc.NCD"] not in contents:
            r.fail(f"{label}: undo failed and the new data is lost")
        for line in err.splitlines():
            if "「" in line and ": 「" in line:
                path = line.split("「", 1)[1].split("」", 1)[0]
                if not os.path.exists(r.local_path(path)):
                    r.fail(f"{label}: the message names {path}, which does not exist")
        outcome = "undo failed, files named"
    else:
        if (n, c) != (old["doc.NCD"], old["doc.NCE"]):
            r.fail(f"{label}: exit 1 but the final names do not hold the old pair")
        # A work file that failed half way stays only when deleting it failed too.
        w = files.get("doc.WRK")
        if w is not None and w not in (new["doc.NCD"], stale.get("doc.WRK")) and not all_fail:
            r.fail(f"{label}: the work file kept after a failure is not the new data")
        outcome = "old pair"
    for name, data in stale.items():
        if name.endswith((".BAK", ".BKE")) and files.get(name) != data:
            r.fail(f"{label}: a failed save changed {name}")
    return outcome


def fault_matrix(r, fixture_dir, jobs=1):
    src = os.path.join(r.work, "src")
    os.makedirs(src)
    old = {"doc.NCD": read(os.path.join(fixture_dir, "full.NCD")),
           "doc.NCE": read(os.path.join(fixture_dir, "full.NCE"))}
    voice = os.path.join(src, "voice.wav")
    write_wav(voice, 1.5, 7)

    # The new document for resave: the old one with another voice.
    for name, data in old.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    rc, _, err = r.tool_run(["import-voice", "--no-backup", os.path.join(src, "doc.NCD"),
                             "--opponent", "left", "--speech", "0", voice])
    if rc != 0:
        r.fail("making the new document failed: " + err)
        return
    new = {"doc.NCD": read(os.path.join(src, "doc.NCD")), "doc.NCE": read(os.path.join(src, "doc.NCE"))}
    assert new["doc.NCD"] != old["doc.NCD"]

    modes = {
        "resave": lambda d: ["resave", os.path.join(src, "doc.NCD"), os.path.join(d, "doc.NCD")],
        "resave --no-backup": lambda d: ["resave", "--no-backup", os.path.join(src, "doc.NCD"),
                                         os.path.join(d, "doc.NCD")],
        "import-voice": lambda d: ["import-voice", os.path.join(d, "doc.NCD"), "--opponent", "left",
                                   "--speech", "0", voice],
        "import-voice --no-backup": lambda d: ["import-voice", "--no-backup", os.path.join(d, "doc.NCD"),
                                               "--opponent", "left", "--speech", "0", voice],
    }
    older = {"doc.BAK": b"older data backup", "doc.BKE": b"older companion backup\r\n"}
    surroundings = {
        "clean": (None, {}),
        "older backups": (None, older),
        "stale work files": (None, {"doc.WRK": b"garbage", "doc.NCW": b"garbage"}),
        "folder doc.BAK": ("doc.BAK", {}),
    }
    case = os.path.join(r.work, "case")
    trials = []
    for mode, argv_of in modes.items():
        backups = "--no-backup" not in mode
        for where, (obstacle, stale) in surroundings.items():
            # A dry run counts the operations of this save.
            setup_case(r, case, old, obstacle, stale)
            log = os.path.join(r.work, "ops.log")
            if os.path.exists(log):
                os.remove(log)
            env = {"LD_PRELOAD": r.shim, "NCFAULT_DIR": case, "NCFAULT_AT": "0", "NCFAULT_LOG": log}
            rc, _, err = r.tool_run(argv_of(case), env)
            label = f"{mode}, {where}, no fault"
            r.trials += 1
            outcome = check_outcome(r, label, case, rc, err, old, new, stale, backups, obstacle)
            refused = obstacle and backups
            if refused and (rc != 1 or obstacle not in err):
                r.fail(f"{label}: the obstacle {obstacle} was not refused by name: {err[-300:]}")
            if not refused and rc != 0:
                r.fail(f"{label}: a save with nothing failing failed: {err[-300:]}")
            count = len(open(log).read().splitlines()) if os.path.exists(log) else 0
            if not refused and count < 4:
                r.fail(f"{label}: only {count} file operations counted; is the shim loaded?")
            r.outcomes[outcome] = r.outcomes.get(outcome, 0) + 1
            for at in range(1, count + 1):
                for first, after in ((errno.ENOSPC, 0), (errno.ENOSPC, errno.EIO)):
                    trials.append((mode, where, at, first, after))

    def trial(case, mode, where, at, first, after):
        obstacle, stale = surroundings[where]
        setup_case(r, case, old, obstacle, stale)
        env = {"LD_PRELOAD": r.shim, "NCFAULT_DIR": case, "NCFAULT_AT": str(at),
               "NCFAULT_ERRNO": str(first), "NCFAULT_AFTER": str(after)}
        rc, _, err = r.tool_run(modes[mode](case), env)
        label = f"{mode}, {where}, operation {at} fails" + (", then all fail" if after else "")
        outcome = check_outcome(r, label, case, rc, err, old, new, stale, "--no-backup" not in mode, obstacle,
                                after != 0)
        with lock:
            r.trials += 1
            r.outcomes[outcome] = r.outcomes.get(outcome, 0) + 1

    # Each worker saves into a folder of its own: the trials share nothing else.
    lock = threading.Lock()
    def worker(n):
        for t in trials[n::jobs]:
            try:
                trial(f"{case}{n}", *t)
            except Exception as e:  # a hung or unstartable run fails its trial, not the thread
                r.fail(f"{t}: {e!r}")
    threads = [threading.Thread(target=worker, args=(n,)) for n in range(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def kill_trials(r, fixture_dir, kills, seed):
    """Saves of a multi-MB document killed at random moments."""
    rng = random.Random(seed)
    big = os.path.join(r.work, "big")
    os.makedirs(big)
    for name in ("full.NCD", "full.NCE"):
        shutil.copy(os.path.join(fixture_dir, name), os.path.join(big, name.replace("full", "doc")))
    for speech in range(3):
        voice = os.path.join(big, f"v{speech}.wav")
        write_wav(voice, 60, speech)
        rc, _, err = r.tool_run(["import-voice", "--no-backup", os.path.join(big, "doc.NCD"),
                                 "--opponent", "right", "--speech", str(speech), voice])
        if rc != 0:
            r.fail("making the multi-MB document failed: " + err)
            return
    new = {"doc.NCD": read(os.path.join(big, "doc.NCD")), "doc.NCE": read(os.path.join(big, "doc.NCE"))}
    # Another companion file, so that a mixed pair would show.
    old = {"doc.NCD": read(os.path.join(fixture_dir, "full.NCD")), "doc.NCE": b"the old companion file\r\n"}
    case = os.path.join(r.work, "kill")
    log = os.path.join(r.work, "kill.log")
    setup_case(r, case, old, None, {})
    start = time.monotonic()
    r.tool_run(["resave", os.path.join(big, "doc.NCD"), os.path.join(case, "doc.NCD")],
               {"LD_PRELOAD": r.shim, "NCFAULT_DIR": case, "NCFAULT_AT": "0", "NCFAULT_LOG": log})
    span = time.monotonic() - start
    ops = len(open(log).read().splitlines())
    r.kill_span, r.kill_size, r.kill_ops = span, len(new["doc.NCD"]), ops
    # A kill just before each file operation, then kills at random moments.
    moments = [("op", at) for at in range(1, ops + 1)] + [("time", rng.uniform(0, span)) for _ in range(kills)]
    for kind, when in moments:
        setup_case(r, case, old, None, {})
        argv = [r.tool, "resave", os.path.join(big, "doc.NCD"), os.path.join(case, "doc.NCD")]
        if kind == "op":
            env = dict(os.environ, LD_PRELOAD=r.shim, NCFAULT_DIR=case, NCFAULT_KILL=str(when))
            rc = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env).returncode
            label = f"kill before operation {when}"
            if rc != -signal.SIGKILL:
                r.fail(f"{label}: the save was not killed (exit {rc}); the kill hook does not work")
        else:
            p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(when)
            p.send_signal(signal.SIGKILL)
            rc = p.wait()
            label = f"kill after {when * 1000:.0f} ms"
            # Started late, the save may finish before the kill comes.
            if rc not in (-signal.SIGKILL, 0):
                r.fail(f"{label}: exit {rc}")
        r.trials += 1
        files = snapshot(case)
        contents = list(files.values())
        n, c = files.get("doc.NCD"), files.get("doc.NCE")
        if n not in (old["doc.NCD"], new["doc.NCD"]):
            r.fail(f"{label}: doc.NCD is neither the whole old nor the whole new data file")
        if c not in (old["doc.NCE"], new["doc.NCE"]):
            r.fail(f"{label}: doc.NCE is neither the whole old nor the whole new companion file")
        if old["doc.NCD"] not in contents or old["doc.NCE"] not in contents:
            r.fail(f"{label}: the old pair is lost")
        pair = "new pair" if (n, c) == (new["doc.NCD"], new["doc.NCE"]) else (
            "old pair" if (n, c) == (old["doc.NCD"], old["doc.NCE"]) else "mixed pair")
        if rc == 0 and pair != "new pair":
            r.fail(f"{label}: the save finished but the final names hold the {pair}")
        if pair == "mixed pair":
            # The new companion file must still be there, and opening must say so.
            if new["doc.NCE"] not in contents:
                r.fail(f"{label}: mixed pair and the new companion file is lost")
            _, _, err = r.tool_run(["check", os.path.join(case, "doc.NCD")])
            if "did not finish" not in err:
                r.fail(f"{label}: check does not name the left-overs of the mixed pair")
        key = ("killed: " if rc == -signal.SIGKILL else "finished before the kill: ") + pair
        r.outcomes[key] = r.outcomes.get(key, 0) + 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ncdtool")
    ap.add_argument("fixture")
    ap.add_argument("shim")
    ap.add_argument("work")
    ap.add_argument("--kills", type=int, default=30)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    r = Run(args)
    fixture_dir = os.path.join(r.work, "fx")
    subprocess.run([args.fixture, fixture_dir], check=True)
    fault_matrix(r, fixture_dir)
    kill_trials(r, fixture_dir, args.kills, args.seed)
    print(f"{r.trials} trials; outcomes:")
    for k, v in sorted(r.outcomes.items()):
        print(f"  {k}: {v}")
    if hasattr(r, "kill_span"):
        print(f"kills: {r.kill_ops} file operations, a save of {r.kill_span * 1000:.0f} ms, "
              f"{r.kill_size} byte data file")
    # Each way a save can end was reached: else the faults or the kills missed
    # the steps that lead there, and the checks above looked at too little.
    for outcome in EXPECTED_OUTCOMES:
        if not r.outcomes.get(outcome):
            r.fail(f"no trial ended as '{outcome}'")
    if r.failures:
        print(f"{len(r.failures)} failed checks", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
