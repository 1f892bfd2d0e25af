#!/usr/bin/env python3
"""Checks the rows suggest-rows --apply wrote, against info --json.

usage: check_mouth_rows.py BEFORE.json AFTER.json SIDE SPEECH PART FRAMES SEGMENTS.json [SINGLE_TIME]

With --apply the segments printed are the rows written: a row per segment at
its start, or, for a single segment, one row at SINGLE_TIME. The part's
column holds the frame of the segment's state (FRAMES like
"closed=1,a=2,open=3"); every other column the frame the old rows showed at
the segment's start (the last old row at or before it), before the first old
row the first old row's frames, or 0 without old rows. Neighbouring rows
differ. Nothing else in the document changed.
"""
import json
import sys


def main():
    before, after = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
    side, speech, part = int(sys.argv[3]), int(sys.argv[4]), "ABCD".index(sys.argv[5])
    frames = dict(item.split("=") for item in sys.argv[6].split(","))
    segs = json.load(open(sys.argv[7]))["segments"]
    old = before["opponents"][side]["speeches"][speech]["rows"]
    want = []
    for s in segs:
        row = [s["start_ms"], 0, 0, 0, 0]
        if old:
            row[1:] = old[0][1:]
        for r in old:
            if r[0] <= s["start_ms"]:
                row[1:] = r[1:]
        row[1 + part] = int(frames.get(s["mouth"], frames.get("open")))
        want.append(row)
    if len(want) == 1:
        want[0][0] = int(sys.argv[8])
    got = after["opponents"][side]["speeches"][speech]["rows"]
    problems = []
    if got != want:
        problems.append(f"rows {got}, expected {want}")
    for a, b in zip(got, got[1:]):
        if a[1:] == b[1:]:
            problems.append(f"rows at {a[0]} and {b[0]} show the same frames")
    before["opponents"][side]["speeches"][speech]["rows"] = got
    for doc in (before, after):
        doc.pop("file", None)
    if before != after:
        problems.append("something besides the rows changed")
    for p in problems:
        print(p, file=sys.stderr)
    sys.exit(1 if problems else 0)


main()
