#!/usr/bin/env python3
# Writes the hand-made status files of this case into files/ (big-endian fields).
#   python3 make-files.py
import struct

HEADER = b"Kairo status release 1.1\n"
END = struct.pack(">H", 0)


def u16(n): return struct.pack(">H", n)
def u32(n): return struct.pack(">I", n)
def s(text): return u16(len(text)) + text.encode()


def value(width, bits, unknown=0):
    """A value of `width` bits: the data and unknown planes per 16 bits, low word first."""
    out = u16(width)
    for i in range((width + 15) // 16):
        out += u16((unknown >> (16 * i)) & 0xFFFF) + u16((bits >> (16 * i)) & 0xFFFF)
    return out


def reg(name, width, bits, unknown=0): return u16(0x89B1) + s(name) + value(width, bits, unknown)
def task(name, bit, unknown=0): return u16(0x8F79) + s(name) + value(1, bit, unknown)
def stage(name, state, members=b""): return u16(0x8C55) + s(name) + s(state) + members + END
def ram(name, runs):
    out = u16(0x8BB1) + s(name)
    for last, values in runs:
        out += u32(len(values)) + u32(last) + b"".join(values)
    return out + u32(0)


def write(name, body, header=HEADER):
    with open("files/" + name, "wb") as f:
        f.write(header + body)


# fsm: register r, stage st (states s0, s1) holding task t
write("fsm-changed.st", reg("r", 8, 0x2A) + stage("st", "s1", task("t", 1)) + END)
write("fsm-wrong-header.st", b"", header=b"Kairo status release 1.0\n")
write("fsm-truncated.st", reg("r", 8, 0x2A) + stage("st", "s1")[:5])
write("fsm-unknown-register.st", reg("q", 8, 1) + reg("r", 8, 0x2A) + stage("st", "s1", task("t", 1)) + END)
write("fsm-wide-register.st", reg("r", 16, 0x2A) + stage("st", "s1", task("t", 1)) + END)
write("fsm-missing-register.st", stage("st", "s1", task("t", 1)) + END)
write("fsm-unknown-state.st", reg("r", 8, 0x2A) + stage("st", "s7", task("t", 1)) + END)
write("fsm-register-as-stage.st", stage("r", "s1") + stage("st", "s1", task("t", 1)) + END)
write("fsm-unknown-task.st", reg("r", 8, 0x2A) + stage("st", "s1", task("t", 0, 1)) + END)
write("fsm-bad-code.st", u16(0x1234) + s("r") + END)
# mem: ram m of 16 bytes
write("mem-changed.st", ram("m", [(3, [value(8, 0x11)]),
                                  (6, [value(8, 1), value(8, 2), value(8, 3)]),
                                  (15, [value(8, 0, 0xFF)])]) + END)
write("mem-too-small.st", ram("m", [(31, [value(8, 0)])]) + END)
write("mem-too-large.st", ram("m", [(7, [value(8, 0)])]) + END)
write("mem-backwards.st", ram("m", [(7, [value(8, 0)])])[:-4] + u32(2) + u32(3) + value(8, 0) * 2 + u32(0) + END)
write("mem-bad-count.st", ram("m", [(15, [value(8, 0)] * 3)]) + END)
