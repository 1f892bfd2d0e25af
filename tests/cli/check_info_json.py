#!/usr/bin/env python3
"""Checks `ncdtool info --json` of one data file against what the fixture
program put in it (NAME.expect.json, NAME.blocks/, and NAME.refpacked/ with
each block packed by the reference packer) and against the file's own
header, read here independently of the tool.

usage: check_info_json.py FILE.NCD INFO.json EXPECT.json BLOCKS_DIR
Prints one line per failed check; exits 1 when any failed."""
import hashlib
import json
import os
import struct
import sys

ncd_path, info_path, expect_path, blocks_dir = sys.argv[1:5]
refpacked_dir = blocks_dir.rstrip("/") + ".refpacked"
failures = []


def fail(msg):
    failures.append(msg)


with open(ncd_path, "rb") as f:
    ncd = f.read()
with open(info_path, "rb") as f:
    raw = f.read()
try:
    info = json.loads(raw.decode("utf-8"))
except (UnicodeDecodeError, ValueError) as e:
    print(f"{info_path}: not one UTF-8 JSON object: {e}")
    sys.exit(1)
with open(expect_path, encoding="utf-8") as f:
    expect = json.load(f)


def keys(where, obj, want):
    if not isinstance(obj, dict) or set(obj) != set(want):
        got = sorted(obj) if isinstance(obj, dict) else type(obj).__name__
        fail(f"{where}: keys {got}, expected {sorted(want)}")
        return False
    return True


def ref(pos):
    """(offset, stored, packed) of the directory entry at pos."""
    offset, size = struct.unpack_from("<II", ncd, pos)
    return offset, size & 0x7FFFFFFF, bool(size >> 31)


def check_block(where, got, name, ref_pos):
    path = os.path.join(blocks_dir, name)
    offset, stored, packed = ref(ref_pos)
    if not os.path.exists(path):
        if got is not None:
            fail(f"{where}: {got!r}, expected null")
        if stored != 0:
            fail(f"{where}: header says {stored} bytes stored for an empty block")
        return
    if not keys(where, got, ["size", "stored", "packed", "sha256"]):
        return
    with open(path, "rb") as f:
        data = f.read()
    want = {"size": len(data), "stored": stored, "packed": packed,
            "sha256": hashlib.sha256(data).hexdigest()}
    for k, v in want.items():
        if got[k] != v or type(got[k]) is not type(v):
            fail(f"{where}.{k}: {got[k]!r}, expected {v!r}")
    body = ncd[offset:offset + stored]
    with open(os.path.join(refpacked_dir, name), "rb") as f:
        reference = f.read()
    if len(body) != stored:
        fail(f"{where}: stored bytes run past the end of the file")
    elif not packed:
        if body != data:
            fail(f"{where}: stored unpacked, but the file's bytes differ from the block")
        if len(reference) < len(data):
            fail(f"{where}: stored unpacked although it packs to {len(reference)} < {len(data)} bytes")
    else:
        if stored >= len(data):
            fail(f"{where}: packed although not smaller ({stored} >= {len(data)})")
        if body != reference:
            fail(f"{where}: the stored stream differs from the reference packer's")


keys("top", info, ["version", "player_voices", "opponents", "palette"])
version = struct.unpack_from("<h", ncd, 4)[0]
if info.get("version") != version or version != expect["version"]:
    fail(f"version: {info.get('version')!r}, header {version}, expected {expect['version']}")

voices = info.get("player_voices")
if not isinstance(voices, list) or len(voices) != 4:
    fail(f"player_voices: expected 4 entries, got {voices!r}")
else:
    for i, v in enumerate(voices):
        check_block(f"player_voices[{i}]", v, f"player_{i}.wav", 6 + 8 * i)

opponents = info.get("opponents")
if not isinstance(opponents, list) or len(opponents) != 2:
    fail("opponents: expected 2 entries")
    opponents = []
for e, opp in enumerate(opponents):
    side = ("left", "right")[e]
    base = (38, 1100)[e]
    if not keys(f"opponents[{e}]", opp, ["parts", "init_image", "speeches"]):
        continue
    exp = expect["opponents"][e]
    parts = opp["parts"]
    if len(parts) != 4:
        fail(f"opponents[{e}].parts: {len(parts)} entries")
        parts = []
    for p, part in enumerate(parts):
        where = f"opponents[{e}].parts[{p}]"
        if not keys(where, part, ["count", "left", "top", "width", "height", "strip"]):
            continue
        for k, v in exp["parts"][p].items():
            if part[k] != v:
                fail(f"{where}.{k}: {part[k]!r}, expected {v!r}")
        check_block(f"{where}.strip", part["strip"], f"{side}_part_{'ABCD'[p]}.bmp", base + 68 + 8 * p)
    check_block(f"opponents[{e}].init_image", opp["init_image"], f"{side}_init.bmp", base + 100)
    speeches = opp["speeches"]
    if len(speeches) != 18:
        fail(f"opponents[{e}].speeches: {len(speeches)} entries")
        speeches = []
    for k, sp in enumerate(speeches):
        where = f"opponents[{e}].speeches[{k}]"
        if not keys(where, sp, ["voice", "rows", "balloon", "balloon_hex"]):
            continue
        want = exp["speeches"][k]
        for field in ("rows", "balloon", "balloon_hex"):
            if sp[field] != want[field]:
                fail(f"{where}.{field}: {sp[field]!r}, expected {want[field]!r}")
        try:
            if bytes.fromhex(sp["balloon_hex"]).decode("cp932") != sp["balloon"]:
                fail(f"{where}: balloon does not decode from balloon_hex")
        except ValueError as err:
            fail(f"{where}: balloon_hex: {err}")
        check_block(f"{where}.voice", sp["voice"], f"{side}_speech_{k:02d}.wav", base + 108 + 53 * k)

palette = info.get("palette")
if keys("palette", palette, ["count", "colors"]):
    if palette["count"] != len(expect["palette"]) or palette["colors"] != expect["palette"]:
        fail(f"palette: {palette!r}, expected {expect['palette']!r}")

for f in failures:
    print(f"{ncd_path}: {f}")
sys.exit(1 if failures else 0)
