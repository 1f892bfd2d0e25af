#!/usr/bin/env python3
"""Fault injection and kills around the writing of recovery copies.

recovery_writer writes three copies (versions 1, 2, 3) of a document as the
editor does. It runs once with each of its file operations failing in turn
(ENOSPC once; ENOSPC followed by EIO for everything after it) and once killed
before each operation. After each run `ncdtool recovery list` must show no
damaged copy, and the copy it shows must restore to the bytes Save writes for
the last version reported written or the one after it (whose copy was in
place a moment before the report). Once a version is reported, a whole copy
must be there: a failed or killed later copy never takes it away.

usage: fault_recovery.py NCDTOOL NCD_FIXTURE WRITER SHIM WORKDIR
"""
import errno
import json
import os
import shutil
import signal
import subprocess
import sys

VERSIONS = 3


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class Run:
    def __init__(self, tool, fixture, writer, shim, work):
        self.tool, self.writer, self.shim = tool, writer, shim
        self.work = os.path.realpath(work)
        self.failures = []
        self.outcomes = {}
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        subprocess.run([fixture, os.path.join(self.work, "fx")], check=True, stdout=subprocess.DEVNULL)
        self.doc = os.path.join(self.work, "fx", "full.NCD")
        ref = os.path.join(self.work, "ref")
        subprocess.run([writer, self.doc, str(VERSIONS), "--reference", ref], check=True)
        self.ref = {k: (read(f"{ref}/v{k}.NCD"), read(f"{ref}/v{k}.NCE")) for k in range(1, VERSIONS + 1)}

    def fail(self, what):
        self.failures.append(what)
        print("FAIL:", what, file=sys.stderr)

    def write_copies(self, state, fault):
        env = dict(os.environ, LC_ALL="C.UTF-8", XDG_STATE_HOME=state, LD_PRELOAD=self.shim, NCFAULT_DIR=state)
        env.update(fault)
        p = subprocess.run([self.writer, self.doc, str(VERSIONS), "--crash"], capture_output=True, env=env,
                           timeout=120)
        written = sum(1 for line in p.stdout.decode().splitlines() if line.startswith("copy "))
        return p.returncode, written, p.stderr.decode("utf-8", "replace")

    def tool_run(self, state, argv):
        env = dict(os.environ, LC_ALL="C.UTF-8", XDG_STATE_HOME=state)
        p = subprocess.run([self.tool] + argv, capture_output=True, env=env, timeout=120)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def count_operations(self):
        state = os.path.join(self.work, "count")
        log = os.path.join(self.work, "count.log")
        rc, written, err = self.write_copies(state, {"NCFAULT_AT": "0", "NCFAULT_LOG": log})
        if rc != 0 or written != VERSIONS:
            sys.exit(f"the writer failed without faults: {err}")
        with open(log) as f:
            return sum(1 for _ in f)

    def check(self, name, state, written):
        """What the tool finds after a run that reported `written` copies."""
        rc, out, err = self.tool_run(state, ["recovery", "list", "--json"])
        if rc != 0:
            return self.fail(f"{name}: list exit {rc}: {err}")
        copies = json.loads(out)["copies"]
        bad = [c for c in copies if c["state"] != "ok"]
        if bad:
            return self.fail(f"{name}: a copy that is not whole: {bad}")
        if len(copies) > 1:
            return self.fail(f"{name}: {len(copies)} copies of one writer")
        if not copies:
            if written > 0:
                return self.fail(f"{name}: version {written} was reported written, but no copy is left")
            return "none"
        dest = os.path.join(self.work, "restored", name + ".NCD")
        rc, _, err = self.tool_run(state, ["recovery", "restore", "--no-backup", copies[0]["id"], dest])
        if rc != 0:
            return self.fail(f"{name}: restore exit {rc}: {err}")
        got = (read(dest), read(dest[:-4] + ".NCE"))
        for k in (written, written + 1):
            if k in self.ref and got == self.ref[k]:
                return "reported" if k == written else "in place before the report"
        return self.fail(f"{name}: the copy is neither version {written} nor {written + 1} as Save writes them")

    def trial(self, name, fault, killed):
        state = os.path.join(self.work, "state", name)
        shutil.rmtree(state, ignore_errors=True)
        rc, written, err = self.write_copies(state, fault)
        if killed and rc != -signal.SIGKILL:
            return self.fail(f"{name}: exit {rc}, not killed by SIGKILL")
        if not killed and not (rc == 0 and written == VERSIONS) and not (rc == 1 and "failed" in err):
            return self.fail(f"{name}: exit {rc} after {written} copies, and no failure reported: {err}")
        outcome = self.check(name, state, written)
        if outcome:
            key = ("killed: " if killed else "failed: " if rc else "finished: ") + outcome
            self.outcomes[key] = self.outcomes.get(key, 0) + 1


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    r = Run(*sys.argv[1:])
    operations = r.count_operations()
    for n in range(1, operations + 1):
        r.trial(f"kill{n}", {"NCFAULT_KILL": str(n)}, True)
        r.trial(f"enospc{n}", {"NCFAULT_AT": str(n), "NCFAULT_ERRNO": str(errno.ENOSPC)}, False)
        r.trial(f"eio{n}", {"NCFAULT_AT": str(n), "NCFAULT_ERRNO": str(errno.ENOSPC),
                            "NCFAULT_AFTER": str(errno.EIO)}, False)
    for key in sorted(r.outcomes):
        print(f"{r.outcomes[key]:4d}  {key}")
    # Each kind of moment was met: a kill before any copy, after one, and
    # between a copy's commit and its report; a failure that was reported.
    for key in ("killed: none", "killed: reported", "killed: in place before the report", "failed: reported"):
        if key not in r.outcomes:
            r.fail(f"no trial ended as '{key}'")
    if r.failures:
        print(f"{len(r.failures)} of {3 * operations} trials failed", file=sys.stderr)
        return 1
    print(f"all {3 * operations} trials over {operations} file operations passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
