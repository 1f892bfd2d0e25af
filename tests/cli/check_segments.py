#!/usr/bin/env python3
"""Checks the output of ncdtool suggest-rows.

usage: check_segments.py plain|json OUTPUT MAX_ROWS LENGTH_MS [EXPECT [READING TEXT_USED]]

Every form: segments from 0 to LENGTH_MS rounded up to 20 ms, on the grid,
without gaps, neighbours differing, at most MAX_ROWS. EXPECT, when given and
not empty, is "START END STATE,..." that each edge must match within 20 ms,
in order. READING ("null" for none) and TEXT_USED (true or false), when
given, are what the JSON must say.
"""
import json
import sys

STATES = {"closed", "a", "i", "u", "e", "o"}


def read(kind, path):
    text = open(path, encoding="utf-8").read()
    if kind == "json":
        doc = json.loads(text)
        if set(doc) != {"step_ms", "length_ms", "reading", "text_used", "segments"} or doc["step_ms"] != 20:
            raise ValueError(f"keys or step: {sorted(doc)} {doc.get('step_ms')}")
        if not (doc["reading"] is None or isinstance(doc["reading"], str)) or not isinstance(doc["text_used"], bool):
            raise ValueError(f"reading or text_used: {doc['reading']!r} {doc['text_used']!r}")
        if doc["reading"] is None and doc["text_used"]:
            raise ValueError("a text used without a reading")
        segs = []
        for s in doc["segments"]:
            if set(s) != {"start_ms", "end_ms", "mouth"}:
                raise ValueError(f"segment keys: {sorted(s)}")
            segs.append((s["start_ms"], s["end_ms"], s["mouth"]))
        return doc["length_ms"], segs, doc["reading"], doc["text_used"]
    segs = []
    for line in text.splitlines():
        start, end, mouth = line.split(" ")
        segs.append((int(start), int(end), mouth))
    return None, segs, None, None


def main():
    kind, path, max_rows, length = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    got_length, segs, reading, used = read(kind, path)
    problems = []
    if got_length is not None and got_length != length:
        problems.append(f"length_ms {got_length}, expected {length}")
    if not segs or len(segs) > max_rows:
        problems.append(f"{len(segs)} segments, at most {max_rows} allowed")
    end = (length + 19) // 20 * 20
    if segs and (segs[0][0] != 0 or segs[-1][1] != end):
        problems.append(f"covers {segs[0][0]}..{segs[-1][1]}, not 0..{end}")
    for i, (s, e, m) in enumerate(segs):
        if s % 20 or e % 20 or e <= s or m not in STATES:
            problems.append(f"segment {i}: {s} {e} {m}")
        if i and (s != segs[i - 1][1] or m == segs[i - 1][2]):
            problems.append(f"segment {i} does not follow segment {i - 1}")
    if len(sys.argv) > 6:
        want_reading = None if sys.argv[6] == "null" else sys.argv[6]
        if reading != want_reading or used != (sys.argv[7] == "true"):
            problems.append(f"reading {reading!r}, text_used {used}; expected {want_reading!r}, {sys.argv[7]}")
    if len(sys.argv) > 5 and sys.argv[5]:
        want = [w.split(" ") for w in sys.argv[5].split(",")]
        if [w[2] for w in want] != [m for _, _, m in segs]:
            problems.append(f"states {[m for _, _, m in segs]}, expected {[w[2] for w in want]}")
        else:
            for (s, e, _), w in zip(segs, want):
                if abs(s - int(w[0])) > 20 or abs(e - int(w[1])) > 20:
                    problems.append(f"segment {s} {e}, expected {w[0]} {w[1]} within 20 ms")
    for p in problems:
        print(f"{path}: {p}", file=sys.stderr)
    sys.exit(1 if problems else 0)


main()
