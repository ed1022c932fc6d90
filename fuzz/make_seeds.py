#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small, meaningful input in the layout its target's comment describes. Run it
again after changing a layout; the corpus folders also keep what fuzzing found (merged with
-merge=1), which this script leaves alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc8(data):
    """CRC-8/MAXIM: reflected polynomial 0x8C, init 0 (check value of b"123456789" is 0xA1)."""
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8C if crc & 1 else crc >> 1
    return crc


assert crc8(b"123456789") == 0xA1


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def u16(n):
    return struct.pack("<H", n)


def u32(n):
    return struct.pack("<I", n)


def answer_frame(fmt, payload):
    frame = bytes([0x31, 0x01, fmt]) + payload
    return frame + bytes([crc8(frame)])


def run16(data):
    return u16(len(data)) + data


# ---- frame: steps of the real receive path ------------------------------------------------------
READ_CODES = [2, 5, 20, 21, 26, 27, 28, 30, 31, 32, 35, 36, 38, 52, 6, 65, 66, 67, 68, 69]
READ_LENGTHS = {2: 4, 5: 24, 20: 1, 21: 8, 26: 12, 27: 10, 28: 3, 30: 6, 31: 5, 32: 1, 35: 44, 36: 16,
                38: 124, 52: 60, 6: 5, 65: 4, 66: 4, 67: 1200, 68: 12, 69: 12}
WRITE_CODES = [3, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 22, 23, 24, 37, 39, 53]


def read_step(fmt, payload=None):
    payload = payload if payload is not None else bytes((i * 37 + 5) & 0xFF for i in range(READ_LENGTHS[fmt]))
    return bytes([0, READ_CODES.index(fmt)]) + run16(answer_frame(fmt, payload))


def write_step(fmt, status):
    return bytes([1, WRITE_CODES.index(fmt)]) + run16(answer_frame(fmt, bytes([status])))


for fmt in READ_CODES:
    write("frame", "read-fmt%d" % fmt, read_step(fmt))
write("frame", "write-accepted", write_step(37, 0))
write("frame", "write-refused", write_step(39, 1))
write("frame", "write-clock", write_step(15, 0))
write("frame", "read-bad-checksum", read_step(35)[:-1] + b"\x00")
write("frame", "read-short", bytes([0, READ_CODES.index(35)]) + run16(answer_frame(35, bytes(44))[:20]))
write("frame", "firmware-1.0-keeps-its-speed", read_step(28, bytes([1, 0, 7])) + write_step(14, 0))
write("frame", "raw-unknown-fmt", bytes([2, 0x99, 0]) + run16(b""))
write("frame", "wait-ack", bytes([3]) + u16(500) + run16(b"\x79"))
write("frame", "wait-nack", bytes([3]) + u16(500) + run16(b"\x1f"))
write("frame", "erase-pages", bytes([4, 4, 2, 0, 1, 2]) + run16(b"\x79\x79"))
write("frame", "erase-global", bytes([4, 1, 0xFF]) + run16(b"\x79\x79"))
write("frame", "write-memory", bytes([5]) + u32(0x08002800) + bytes([5, 3, 1, 2, 3, 4]) + run16(b"\x79\x79\x79"))
write("frame", "write-memory-nack", bytes([5]) + u32(0x08002800) + bytes([5, 3, 1, 2, 3, 4]) + run16(b"\x79\x1f"))
write("frame", "go", bytes([6]) + u32(0x08002800) + run16(b"\x79\x79"))


# ---- hex-record: a pick-up flag byte, then decoded record lines ---------------------------------
def record(count_address_type_data):
    body = bytes(count_address_type_data)
    return ":" + body.hex().upper() + "%02X" % ((-sum(body)) & 0xFF)


IMAGE = "\n".join([
    record([2, 0, 0, 4, 0x08, 0x00]),
    record([16, 0x28, 0x00, 0] + list(range(16))),
    record([4, 0x2C, 0x00, 0, 2, 1, 8, 3]),
    record([0, 0, 0, 1]),
]) + "\n"
write("hex-record", "image", "\x01" + IMAGE)
write("hex-record", "bad-checksum", "\x01" + record([1, 0, 0, 0, 0x55])[:-2] + "00\n")
write("hex-record", "short-of-its-count", "\x00" + ":0400000001020304\n")
write("hex-record", "lower-case", "\x01" + IMAGE.lower())

# ---- fwpack-hex: Intel HEX text as a vendor's tool writes it ------------------------------------
write("fwpack-hex", "image", IMAGE.replace("\n", "\r\n"))
write("fwpack-hex", "blank-lines-and-lower-case", "\n" + IMAGE.lower() + "  \n\t\n")
write("fwpack-hex", "bad-line", IMAGE + ":10ZZ\n")

# ---- kcfg: a length code byte (0xFF: the whole rest), then the file ----------------------------
block = bytearray(272)
block[0:8] = b"12345678"
struct.pack_into("<I", block, 16, 123456)     # serial id
block[31] = 1                                 # address
struct.pack_into("<I", block, 36, 19200)      # line speed
block[41] = 2                                 # calibration points
block[166] = 60                               # filter time
block[167] = 1                                # message interval
block[168] = 1                                # transmission mode
block[170:173] = b"AAA"
block[200:203] = b"BBB"
struct.pack_into("<HHH", block, 230, 4000, 100, 15000)  # freq max, min, actual length (tenths of mm)
struct.pack_into("<HH", block, 238, 8000, 1000)          # volts max, min (mV)
block[244] = 0                                # output type: analog
write("kcfg", "analog", b"\xff" + bytes(block))
block[244] = 1
block[170:176] = "Réf-é".encode("latin-1")
write("kcfg", "frequency-latin1-prefix", b"\xff" + bytes(block))
write("kcfg", "short-file", b"\x10" + bytes(block[:32]))
write("kcfg", "longer-file", b"\xff" + bytes(block) + b"trailing bytes")

# ---- password-file: flags, 16-bit content, 8-bit secret, 8 password bytes ----------------------
KEY = "0123456789abcdef0123456789abcdef"
reference = "NARU password reference 1\nkey " + KEY + "\n"
write("password-file", "reference", bytes([0b0011]) + run16(reference.encode()) + bytes([8]) + b"secret12" + b"newpass1")
write("password-file", "reference-store-refuses", bytes([0b1011]) + run16(reference.encode()) + bytes([8]) + b"secret12" + b"newpass1")
write("password-file", "earlier-layout", bytes([0b0001]) + run16(u32(7) + b"oldpass1") + bytes([0]) + b"newpass1")
write("password-file", "no-file", bytes([0]) + run16(b"") + bytes([0]) + b"newpass1")
write("password-file", "store-unavailable", bytes([0b0111]) + run16(reference.encode()) + bytes([8]) + b"secret12" + b"newpass1")

# ---- firmware-settings: flags, 8-bit env values, 16-bit file contents ---------------------------
CHECK = "A" * 64


def settings(flags, pass_env, check_env, user, system):
    return (bytes([flags]) + bytes([len(pass_env)]) + pass_env.encode() + bytes([len(check_env)]) + check_env.encode()
            + run16(user.encode()) + run16(system.encode()))


write("firmware-settings", "user-file", settings(0, "", "", "# mine\r\nFirmwarePassPhrase = a pass phrase \r\nExpectedCheckLine = " + CHECK + "\n", ""))
write("firmware-settings", "system-file", settings(8, "", "", "", "FirmwarePassPhrase=system\nExpectedCheckLine=" + CHECK + "\n"))
write("firmware-settings", "environment", settings(7, "from env", CHECK, "FirmwarePassPhrase=file\n", ""))
write("firmware-settings", "bad-check-line", settings(0, "", "", "FirmwarePassPhrase=x\nExpectedCheckLine=abc\n", ""))

# ---- sim-state: the state text -------------------------------------------------------------------
write("sim-state", "some-records", "# a sensor\nsensorType 02\nblock6 0102030405\r\nbootVersion " + "41" * 12 + "\n")
write("sim-state", "params", "params " + bytes(block).hex() + "\n")
write("sim-state", "repeated", "sensorType 01\nsensorType 02\n")
write("sim-state", "bad-digit", "block65 0102030g\n")

# ---- sim-commands: lines for naru-sim's standard input -------------------------------------------
write("sim-commands", "faults", "fault checksum 35 2\nfault delay any 1 250\nfault silence\nclear\n")
write("sim-commands", "baud-and-status", "baud 14400\nbaud 0x4B00\nstatus\nhelp\n# comment\n\nquit\n")
write("sim-commands", "refused", "fault nosuch\nfault delay 35 1 x\nbaud -1\nfault refuse 256\n")


# ---- sim-bootloader: fault count, faults, then chunks of the host's byte stream ------------------
def boot_msg(data):
    x = 0xFF
    for b in data:
        x ^= b
    return bytes(data) + bytes([x])


def chunks(*parts):
    return b"".join(bytes([len(p)]) + p for p in parts)


ERASE = bytes([0x43, 0xBC]) + boot_msg([2, 0, 1, 2])
WRITE = bytes([0x31, 0xCE]) + boot_msg(list(u32(0x08002800))) + boot_msg([3, 0xDE, 0xAD, 0xBE, 0xEF])
GO = bytes([0x21, 0xDE]) + boot_msg(list(u32(0x08002800)))
write("sim-bootloader", "erase-write-go", bytes([0]) + chunks(ERASE, WRITE, GO))
write("sim-bootloader", "global-erase", bytes([0]) + chunks(bytes([0x43, 0xBC, 0xFF, 0x00])))
write("sim-bootloader", "write-below-application", bytes([0]) + chunks(bytes([0x31, 0xCE]) + boot_msg(list(u32(0x08000000))) + boot_msg([0, 1])))
write("sim-bootloader", "nack-on-write", bytes([1, 3, 0, 0x31, 1]) + chunks(ERASE, WRITE))
write("sim-bootloader", "byte-by-byte", bytes([0]) + b"".join(bytes([1, b]) for b in ERASE + WRITE))

# ---- cli-args: the arguments after "naructl", separated by zero bytes ----------------------------
for name, args in {
    "scan": ["scan", "--json", "--timeout-ms", "500"],
    "live": ["live", "--count=3", "--interval-ms", "100"],
    "read-config": ["read-config", "--", "-profile.kcfg"],
    "firmware": ["firmware", "image.hex", "--timeout-ms=0"],
    "unknown-option": ["info", "--nosuch"],
    "help": ["info", "-h"],
}.items():
    write("cli-args", name, "\0".join(args))

# ---- calib-csv: calibration tables as spreadsheets write them -----------------------------------
write("calib-csv", "commas", "liters,data\n0,120\n60,3900\n")
write("calib-csv", "semicolons-decimal-comma", "\xef\xbb\xbfliters;data\r\n0;120\r\n60,0;3900,0\r\n")
write("calib-csv", "quoted-and-wrong", '"liters","data",,\n"1,2",3\n\n-1,4096\n')
write("calib-csv", "german-thousands", "Liter;Daten\r\n0;310\r\n500;1020\r\n1.000;1750\r\n2.000;2850,0\r\n")
write("calib-csv", "utf16-tabs", b"\xff\xfe" + "liters\tdata\r\n1.000\t2\r\n\t\r\n".encode("utf-16-le"))
write("calib-csv", "thirty-one-points", "liters,data\n" + "".join(f"{i},{i * 100}\n" for i in range(31)))
