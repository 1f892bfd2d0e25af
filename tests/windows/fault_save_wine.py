#!/usr/bin/env python3
"""The save fault injection of fault_save.py, through the Windows file layer.

ncdtool.exe runs under Wine; its file layer counts and fails the operations
itself (the NCFAULT_* variables the Linux shim reads), since a preloaded
library would see Wine's own calls instead. The same modes, surroundings,
faults and checks as on Linux; no kills (a killed Wine process does not end
by the signal the checks expect).

usage: fault_save_wine.py NCDTOOL.EXE NCD_FIXTURE WORKDIR
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reliability"))
import fault_save  # noqa: E402


class WineRun(fault_save.Run):
    def tool_run(self, argv, env=None, cwd=None):
        full = dict(os.environ, LC_ALL="C.UTF-8")
        if env:
            full.update(env)
        # The shim would load into Wine itself; the counting is the program's own.
        full.pop("LD_PRELOAD", None)
        p = subprocess.run(["wine", self.tool] + argv, capture_output=True, env=full, cwd=cwd, timeout=300)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def local_path(self, path):
        # Wine's Z: drive is the Unix root, and a path given from Linux is on it.
        if path[1:3] in (":\\", ":/") and path[0] in "zZ":
            path = path[2:]
        return path.replace("\\", "/")


class Args:
    def __init__(self, tool, work):
        self.ncdtool, self.shim, self.work = tool, "", work


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    tool, fixture, work = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    r = WineRun(Args(tool, work))
    fixture_dir = os.path.join(r.work, "fx")
    subprocess.run([fixture, fixture_dir], check=True)
    # Two at a time: a Wine start waits on more than the processor.
    fault_save.fault_matrix(r, fixture_dir, jobs=2)
    print(f"{r.trials} trials; outcomes:")
    for k, v in sorted(r.outcomes.items()):
        print(f"  {k}: {v}")
    for outcome in fault_save.EXPECTED_OUTCOMES:
        if outcome.startswith("killed"):
            continue
        if not r.outcomes.get(outcome):
            r.fail(f"no trial ended as '{outcome}'")
    if r.failures:
        print(f"{len(r.failures)} failed checks", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
