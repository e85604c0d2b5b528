#!/usr/bin/env python3
"""Writes sample.json, the simulated machine shipped with KALVEX.

Run from anywhere: python3 data/machines/make_sample.py
The S.M.A.R.T. sectors are built from attribute tables taken from the kind of
output real drives give; the checksums and serial encodings are computed here so
that the file stays consistent when a table is edited.
"""

import json
import os

MIB = 1024 * 1024
GIB = 1024 * MIB

EFI = "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}"
MSR = "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}"
BASIC_DATA = "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}"
RECOVERY = "{DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}"


# ---------------------------------------------------------------- sectors

def raw_bytes(raw):
    """Six raw bytes from a number or from an explicit list."""
    if isinstance(raw, list):
        assert len(raw) == 6
        return raw
    assert 0 <= raw < 2 ** 48
    return [(raw >> (8 * i)) & 0xFF for i in range(6)]


def with_checksum(sector):
    sector[511] = (-sum(sector[:511])) % 256
    assert sum(sector) % 256 == 0
    return sector


def data_sector(revision, attributes, trailer):
    """Revision word, 30 records of 12 bytes, then the offline/self-test fields."""
    assert len(attributes) <= 30
    sector = [0] * 512
    sector[0:2] = [revision & 0xFF, revision >> 8]
    for slot, (ident, flags, value, worst, _threshold, raw) in enumerate(attributes):
        record = [ident, flags & 0xFF, flags >> 8, value, worst] + raw_bytes(raw) + [0]
        sector[2 + 12 * slot: 14 + 12 * slot] = record
    for offset, byte in trailer.items():
        sector[offset] = byte
    return with_checksum(sector)


def threshold_sector(revision, attributes):
    sector = [0] * 512
    sector[0:2] = [revision & 0xFF, revision >> 8]
    for slot, (ident, _flags, _value, _worst, threshold, _raw) in enumerate(attributes):
        sector[2 + 12 * slot] = ident
        sector[3 + 12 * slot] = threshold
    return with_checksum(sector)


def smart(revision, attributes, trailer, active=True):
    return {
        "active": active,
        "data": bytes(data_sector(revision, attributes, trailer)).hex(),
        "thresholds": bytes(threshold_sector(revision, attributes)).hex(),
    }


# Offline collection status, self-test status, collection time, capabilities and
# self-test polling times (bytes 362 to 374 of the data sector).
SSD_TRAILER = {362: 0x00, 364: 0x00, 367: 0x53, 368: 0x03, 370: 0x01, 372: 2, 373: 85}
HDD_TRAILER = {362: 0x82, 364: 0x10, 365: 0x2C, 367: 0x7B, 368: 0x03, 370: 0x01,
               372: 2, 373: 0x70, 374: 5}


# ---------------------------------------------------------------- serials

def swap_pairs(text):
    chars = list(text)
    for i in range(0, len(chars) - 1, 2):
        chars[i], chars[i + 1] = chars[i + 1], chars[i]
    return "".join(chars)


def decode_serial(text):
    """What the drive model makes of a WMI serial (hex pairs or plain, then swapped)."""
    pairs = [text[i:i + 2] for i in range(0, len(text) - 1, 2)]
    if all(c in "0123456789abcdefABCDEF" for pair in pairs for c in pair):
        decoded = "".join(chr(int(pair, 16)) for pair in pairs)
    else:
        decoded = text
    blanks = "".join(chr(code) for code in range(33))
    return swap_pairs(decoded.strip(blanks)).strip(blanks)


def hex_serial(serial):
    """Older Windows: the identify words' bytes as hex, padded with blanks in front."""
    padding = 20 - len(serial)
    padding -= padding % 2
    text = (" " * padding + swap_pairs(serial)).encode("ascii").hex()
    assert decode_serial(text) == serial, serial
    return text


def plain_serial(serial):
    """Newer Windows: the characters themselves, still in swapped order."""
    text = swap_pairs(serial)
    assert decode_serial(text) == serial, serial
    return text


# ---------------------------------------------------------------- layouts

def unused_slots(count):
    return [{"number": 0, "offset": 0, "length": 0, "mbrType": 0} for _ in range(count)]


def align_down(value, unit=MIB):
    return value // unit * unit


def ssd_partitions(size):
    last_usable = size - 33 * 512
    recovery_at = align_down(last_usable - 650 * MIB)
    c_at = MIB + 100 * MIB + 16 * MIB
    d_at = c_at + 300 * GIB
    return [
        {"number": 1, "offset": MIB, "length": 100 * MIB, "typeGuid": EFI},
        {"number": 2, "offset": 101 * MIB, "length": 16 * MIB, "typeGuid": MSR},
        {"number": 3, "offset": c_at, "length": 300 * GIB, "typeGuid": BASIC_DATA, "letter": "C"},
        {"number": 4, "offset": d_at, "length": recovery_at - d_at, "typeGuid": BASIC_DATA,
         "letter": "D"},
        {"number": 5, "offset": recovery_at, "length": 650 * MIB, "typeGuid": RECOVERY},
    ]


def hdd_partitions(size):
    """A primary partition and an extended one holding two logical partitions,
    in the order the disk driver reports MBR tables: four slots per table."""
    primary = {"number": 1, "offset": MIB, "length": 500 * GIB, "mbrType": 0x07, "letter": "E"}
    extended_at = MIB + 500 * GIB
    extended_end = align_down(size)
    first = {"number": 2, "offset": extended_at + MIB, "length": 300 * GIB, "mbrType": 0x07,
             "letter": "F"}
    first_end = first["offset"] + first["length"]
    second = {"number": 3, "offset": first_end + MIB, "length": extended_end - first_end - MIB,
              "mbrType": 0x83}
    return ([primary,
             {"number": 0, "offset": extended_at, "length": extended_end - extended_at,
              "mbrType": 0x0F}] + unused_slots(2) +
            [first,
             {"number": 0, "offset": first_end, "length": extended_end - first_end,
              "mbrType": 0x05}] + unused_slots(2) +
            [second] + unused_slots(3))


def data_disk_gpt(size, letter):
    data_at = 16 * MIB
    return [
        {"number": 1, "offset": 17408, "length": data_at - 17408, "typeGuid": MSR},
        {"number": 2, "offset": data_at, "length": align_down(size - 33 * 512) - data_at,
         "typeGuid": BASIC_DATA, "letter": letter},
    ]


def single_mbr(size, letter):
    return [{"number": 1, "offset": MIB, "length": align_down(size) - MIB, "mbrType": 0x07,
             "letter": letter}] + unused_slots(3)


def ide_pnp(model, firmware, instance):
    return ("IDE\\DISK" + model.replace(" ", "_").ljust(40, "_") + firmware.ljust(8, "_") +
            "\\" + instance)


# ---------------------------------------------------------------- drives
# Attribute rows: (id, flags, current, worst, threshold, raw).

SSD_ATTRIBUTES = [
    (5, 0x0033, 100, 100, 10, 0),            # reallocated sectors
    (9, 0x0032, 99, 99, 0, 3127),            # power-on hours
    (12, 0x0032, 99, 99, 0, 611),            # power cycles
    (177, 0x0013, 99, 99, 0, 9),             # wear levelling count
    (179, 0x0013, 100, 100, 10, 0),          # used reserved blocks
    (181, 0x0032, 100, 100, 10, 0),          # program fails
    (182, 0x0032, 100, 100, 10, 0),          # erase fails
    (183, 0x0013, 100, 100, 10, 0),          # runtime bad blocks
    (187, 0x0032, 100, 100, 0, 0),           # uncorrectable errors
    (190, 0x0032, 67, 52, 0, 33),            # airflow temperature
    (194, 0x0022, 67, 52, 0, [33, 0, 22, 0, 48, 0]),  # temperature (min 22, max 48)
    (195, 0x001A, 200, 200, 0, 0),           # ECC recovered
    (197, 0x0032, 100, 100, 0, 0),           # pending sectors
    (198, 0x0030, 100, 100, 0, 0),           # offline uncorrectable
    (199, 0x003E, 100, 100, 0, 0),           # interface CRC errors
    (231, 0x0013, 99, 99, 0, 99),            # life left
    (241, 0x0032, 99, 99, 0, 9736512389),    # total LBAs written
]

HDD_ATTRIBUTES = [
    (1, 0x002F, 200, 200, 51, 0),            # raw read error rate
    (3, 0x0027, 171, 169, 21, 2425),         # spin-up time
    (4, 0x0032, 98, 98, 0, 2481),            # start/stop count
    (5, 0x0033, 188, 188, 140, 96),          # reallocated sectors
    (7, 0x002E, 200, 200, 0, 0),             # seek error rate
    (9, 0x0032, 62, 62, 0, 28147),           # power-on hours
    (10, 0x0032, 100, 100, 0, 0),            # spin retries
    (11, 0x0032, 100, 100, 0, 0),            # calibration retries
    (12, 0x0032, 98, 98, 0, 2456),           # power cycles
    (192, 0x0032, 200, 200, 0, 87),          # power-off retracts
    (193, 0x0032, 200, 200, 0, 2394),        # load cycles
    (194, 0x0022, 108, 95, 0, 35),           # temperature
    (196, 0x0032, 104, 104, 0, 96),          # reallocation events
    (197, 0x0032, 200, 200, 0, 14),          # pending sectors
    (198, 0x0030, 200, 200, 0, 2),           # offline uncorrectable
    (199, 0x0032, 200, 200, 0, 0),           # interface CRC errors
    (200, 0x0008, 200, 200, 0, 3),           # multi-zone error rate
]

HOT_ATTRIBUTES = [
    (1, 0x000F, 77, 64, 6, 55123456),
    (3, 0x0003, 96, 96, 0, 0),
    (4, 0x0032, 100, 100, 20, 412),
    (5, 0x0033, 100, 100, 10, 0),
    (7, 0x000F, 84, 60, 45, 251234567),
    (9, 0x0032, 91, 91, 0, 8123),
    (10, 0x0013, 100, 100, 97, 0),
    (12, 0x0032, 100, 100, 20, 415),
    (183, 0x0032, 100, 100, 0, 0),
    (184, 0x0032, 100, 100, 99, 0),
    (187, 0x0032, 100, 100, 0, 0),
    (188, 0x0032, 100, 100, 0, 0),
    (189, 0x003A, 100, 100, 0, 0),
    (190, 0x0022, 37, 33, 40, [63, 0, 22, 66, 0, 0]),  # 100 - 63 degrees, below threshold
    (191, 0x0032, 100, 100, 0, 0),
    (192, 0x0032, 100, 100, 0, 35),
    (193, 0x0032, 93, 93, 0, 14234),
    (194, 0x0022, 63, 40, 0, [63, 0, 0, 0, 18, 0]),    # 63 degrees Celsius
    (195, 0x001A, 77, 64, 0, 55123456),
    (197, 0x0012, 100, 100, 0, 0),
    (198, 0x0010, 100, 100, 0, 0),
    (199, 0x003E, 200, 200, 0, 0),
    (240, 0x0000, 100, 253, 0, 8001),
    (241, 0x0000, 100, 253, 0, 12987654321),
    (242, 0x0000, 100, 253, 0, 45678901234),
]

FAILING_ATTRIBUTES = [
    (1, 0x000B, 62, 62, 16, 1835011),
    (2, 0x0005, 138, 138, 54, 93),           # throughput performance
    (3, 0x0007, 126, 126, 24, 305),
    (4, 0x0012, 100, 100, 0, 3512),
    (5, 0x0033, 1, 1, 5, 2006),              # reallocated sectors: below threshold
    (7, 0x000B, 100, 100, 67, 0),
    (8, 0x0005, 118, 118, 20, 33),           # seek time performance
    (9, 0x0012, 73, 73, 0, 19108),
    (10, 0x0013, 100, 100, 60, 0),
    (12, 0x0032, 100, 100, 0, 3491),
    (192, 0x0032, 97, 97, 0, 3921),
    (193, 0x0012, 97, 97, 0, 3921),
    (194, 0x0002, 176, 142, 0, [34, 0, 17, 0, 46, 0]),
    (196, 0x0032, 1, 1, 0, 2187),
    (197, 0x0022, 100, 100, 0, 344),
    (198, 0x0008, 100, 100, 0, 215),
    (199, 0x000A, 200, 200, 0, 0),
]


def drives():
    ssd_size = 500107862016
    hdd_size = 1000204886016
    hot_size = 2000398934016
    return [
        {
            "number": 0,
            "model": "Samsung SSD 870 EVO 500GB",
            "serial": plain_serial("S6PYNM0T512345K"),
            "firmware": "SVT02B6Q",
            "pnpDeviceId": "SCSI\\DISK&VEN_SAMSUNG&PROD_SSD_870_EVO_500GB\\4&2AB2BC6E&0&000000",
            "bytesPerSector": 512,
            "size": ssd_size,
            "partitionStyle": "GPT",
            "partitions": ssd_partitions(ssd_size),
            "smart": smart(1, SSD_ATTRIBUTES, SSD_TRAILER),
            "activity": {"readTimeMs": 1843211, "writeTimeMs": 2931877},
        },
        {
            "number": 1,
            "model": "WDC WD10EZEX-08WN4A0 ATA Device",
            "serial": hex_serial("WD-WCC6Y3KE5ELR"),
            "firmware": "01.01A01",
            "pnpDeviceId": ide_pnp("WDC WD10EZEX-08WN4A0", "01.01A01", "5&1D2F3A4B&0&0.0.0"),
            "bytesPerSector": 512,
            "size": hdd_size,
            "partitionStyle": "MBR",
            "partitions": hdd_partitions(hdd_size),
            "smart": smart(0x10, HDD_ATTRIBUTES, HDD_TRAILER),
            "activity": {"readTimeMs": 9123456, "writeTimeMs": 4567890},
        },
        {
            "number": 3,
            "model": "ST2000DM008-2FR102",
            "serial": plain_serial("ZFL3T7QA"),
            "firmware": "0001",
            "pnpDeviceId": "SCSI\\DISK&VEN_&PROD_ST2000DM008-2FR1\\4&2AB2BC6E&0&020000",
            "bytesPerSector": 512,
            "size": hot_size,
            "partitionStyle": "GPT",
            "partitions": data_disk_gpt(hot_size, "G"),
            "smart": smart(0x0A, HOT_ATTRIBUTES, HDD_TRAILER),
            "activity": {"readTimeMs": 3456789, "writeTimeMs": 7654321},
        },
        {
            "number": 4,
            "model": "TOSHIBA DT01ACA100 ATA Device",
            "serial": hex_serial("65LGKMRGS"),
            "firmware": "MS2OA750",
            "pnpDeviceId": "SCSI\\DISK&VEN_TOSHIBA&PROD_DT01ACA100\\4&2AB2BC6E&0&030000",
            "bytesPerSector": 512,
            "size": hdd_size,
            "partitionStyle": "MBR",
            "partitions": single_mbr(hdd_size, "H"),
            "smart": smart(0x10, FAILING_ATTRIBUTES, HDD_TRAILER),
            "activity": {"readTimeMs": 612345, "writeTimeMs": 98765},
        },
        {
            "number": 5,
            "model": "Generic- SD/MMC USB Device",
            "serial": "000000000001",
            "firmware": "1.00",
            "pnpDeviceId": "USBSTOR\\DISK&VEN_GENERIC-&PROD_SD/MMC&REV_1.00\\000000000001&0",
            "bytesPerSector": 512,
            "size": 0,
            "partitionStyle": "RAW",
            "partitions": [],
        },
    ]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "sample.json"), "w", encoding="utf-8") as out:
        json.dump({"drives": drives()}, out, indent=2)
        out.write("\n")


if __name__ == "__main__":
    main()
