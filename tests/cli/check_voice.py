#!/usr/bin/env python3
"""Checks import-voice runs against a reference computed here from the source
WAV files: the stored block (as export-voice wrote it), the document before
and after (info --json) and the line the import printed.

usage: check_voice.py CASES
Each line of CASES: SOURCE.wav STORED.wav BEFORE.json AFTER.json PRINTED SELECTOR...
where SELECTOR is the import's own (--opponent left|right --speech N, or
--player N). Prints each mismatch; exits 1 if there was one.
"""
import hashlib
import json
import struct
import sys


def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def trunc_div(a, b):
    return -(-a // b) if a < 0 else a // b


def expected_block(src):
    """The block the editor stores for a PCM file of 8 or 16 bits, 1 or 2 channels."""
    fmt = data = None
    pos = 12
    while pos + 8 <= len(src):
        tag, size = src[pos:pos + 4], u32(src, pos + 4)
        if tag == b"fmt " and fmt is None:
            fmt = (pos, size)
        elif tag == b"data" and data is None:
            data = (pos, size)
        pos += 8 + size + (size & 1)
    f = fmt[0] + 8
    channels, rate, avg, bits = u16(src, f + 2), u32(src, f + 4), u32(src, f + 8), u16(src, f + 14)
    if bits == 8 and channels == 1 and fmt == (12, 16) and data[0] == 36:
        return bytes(src), rate  # stored as it is, trailing chunks included
    samples = src[data[0] + 8:data[0] + 8 + data[1]]
    steps = 0
    if bits == 16:
        words = struct.unpack("<%dh" % (len(samples) // 2), samples[:len(samples) // 2 * 2])
        samples = bytes((trunc_div(s, 256) + 128) & 255 for s in words)
        steps += 1
    if channels == 2:
        samples = bytes(trunc_div(samples[2 * i] + samples[2 * i + 1] - 256, 2) + 128
                        for i in range(len(samples) // 2))
        steps += 1
    n = len(samples)
    header = b"RIFF" + struct.pack("<I", n + 36) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, avg >> steps, 1, 8) + b"data" + struct.pack("<I", n)
    return header + samples, rate


def check(source, stored, before, after, printed, *selector):
    sel = dict(zip(selector[::2], selector[1::2]))
    bad = []
    want, rate = expected_block(open(source, "rb").read())
    got = open(stored, "rb").read()
    if got != want:
        first = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), min(len(got), len(want)))
        bad.append(f"stored block differs: {len(got)} bytes, expected {len(want)}; first difference at {first}")

    frames = u32(want, 40)  # 8-bit mono: one byte per frame
    length = frames // max(rate // 1000, 1)

    old, new = json.load(open(before)), json.load(open(after))
    if "--player" in sel:
        i = int(sel["--player"])
        voice = new["player_voices"][i]
        new["player_voices"][i] = old["player_voices"][i] = None
        rows_note = ""
    else:
        e, k = ("left", "right").index(sel["--opponent"]), int(sel["--speech"])
        s_old, s_new = old["opponents"][e]["speeches"][k], new["opponents"][e]["speeches"][k]
        voice = s_new["voice"]
        rows = s_old["rows"]
        if len(rows) <= 1:  # the first-row rule; a new row keeps whatever frames it held
            frames_of_row = (rows or s_new["rows"] or [[0, 0, 0, 0, 0]])[0][1:]
            rows = [[min((length + 19) // 20 * 20, 65520)] + frames_of_row]
        if s_new["rows"] != rows:
            bad.append(f"rows {s_new['rows']}, expected {rows}")
        rows_note = f"; rows {len(rows)}, first row {rows[0][0]} ms"
        s_old["voice"] = s_new["voice"] = None
        s_old["rows"] = s_new["rows"] = None
    if not voice or voice["sha256"] != hashlib.sha256(got).hexdigest():
        bad.append(f"info --json does not give the exported block: {voice}")
    if old != new:
        bad.append("something besides the imported voice (and its rows) changed")

    line = f"{length} ms, {rate} Hz, 8-bit mono, {len(want)} bytes{rows_note}\n"
    text = open(printed, encoding="utf-8").read()
    if not text.endswith(line):
        bad.append(f"printed {text!r}, expected it to end with {line!r}")
    for b in bad:
        print(f"{source}: {b}", file=sys.stderr)
    return not bad


results = [check(*line.split()) for line in open(sys.argv[1]) if line.strip()]
sys.exit(0 if results and all(results) else 1)
