#!/usr/bin/python3
"""Writes the seed inputs of fuzz_parsers that make the Modbus RTU rules work
hard: endless CRC-valid prefixes, a pause of exactly the tolerance, frames of
unknown functions back to back, and a pattern where every split checks.

An input is five header bytes (parser, maximum length, flags, line speed in
1200 Bd, tolerance in 200 us) and the bytes received, delivered in pieces:
each piece's first byte gives its length (1 + b % 64) and the silence before
it (b * 50 us)."""

import os
import sys


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def rtu(hexbytes):
    m = bytes.fromhex(hexbytes)
    return m + crc16(m)


def header(maxlen=0, flags=0, speed=8, tolerance=250):
    return bytes([3, maxlen, flags, speed, tolerance])


# The pieces follow from the bytes themselves: a piece led by 0x11 is 18
# bytes long and came 0.85 ms after the one before it.
seeds = {
    # A frame, then 00 00 again and again: every prefix ends in a good CRC.
    "crc_valid_prefixes": header() + rtu("110302D300") + b"\x00" * 600,
    # Pieces led by 0x3C come 3 ms apart: the tolerance is 3 ms too
    # (15 * 200 us), so a frame split there waits exactly that long.
    "pause_of_the_tolerance": header(tolerance=15) + (b"\x3C" + rtu("110300000003")) * 40,
    # Frames of a user function back to back, on a network.
    "unknown_back_to_back": header(speed=0) + rtu("0141AABBCC") * 200,
    # A unit/function pattern where every 4-byte split checks, strict.
    "every_split_checks": header(flags=0x20) + rtu("4141") * 300,
    # The ambiguous read request and its answer, as a monitor sees them.
    "ambiguous_request": header() + rtu("110102D30025") + rtu("1101050102030405"),
}

folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "fuzz_parsers")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
