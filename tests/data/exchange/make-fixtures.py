#!/usr/bin/python3
# Makes the two workbooks the import's tests read and cannot make themselves: an
# Excel 97-2003 workbook (.xls, written by xlwt) and an .xlsx saved with a password to
# open it (an encrypted package, made below). Run once by hand
# (Debian package python3-xlwt); the files
# are kept beside this script.
import datetime
import io
import os

import struct

import xlwt

here = os.path.dirname(os.path.abspath(__file__))

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("产品")
header = ["型号规格", "导体", "绝缘", "屏蔽", "绕包", "填充", "内衬", "铠装", "护套", "利润率(%)", "单价(元)"]
for c, text in enumerate(header):
    sheet.write(0, c, text)
rows = [
    ["YJV22-3*95", "2.85*60.5(铜)", "0.6*12(交联料)", "", "", "", "", "1.2*5(钢带)", "0.8*9.5(护套料)", 15, 219.98],
    ["VV-1*2.5", "0.0225*60.5(铜)", "", "", "", "", "", "", "0.05*9.5(护套料)", 12.5, 2.06],
]
for r, row in enumerate(rows, start=1):
    for c, value in enumerate(row):
        if value != "":
            sheet.write(r, c, value)
sheet.write(3, 0, "日期")
sheet.write(3, 1, datetime.date(2026, 1, 31), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
book.save(os.path.join(here, "old-format.xls"))

# A workbook saved with a password to open it is no zip but an OLE compound file holding
# the streams "EncryptionInfo" and "EncryptedPackage" (ECMA-376 agile encryption). The
# package below has that shape (a valid compound file of version 3, both streams in
# 512-byte sectors); its encrypted bytes are random, as no reader gets past the password.
def compound_file(streams):
    sector = 512
    data = b""
    chains = []
    next_sector = 2  # 0: the allocation table, 1: the directory
    for name, payload in streams:
        count = (len(payload) + sector - 1) // sector
        chains.append((next_sector, count))
        data += payload.ljust(count * sector, b"\0")
        next_sector += count
    fat = [0xFFFFFFFD, 0xFFFFFFFE]
    for first, count in chains:
        fat += [first + i + 1 for i in range(count - 1)] + [0xFFFFFFFE]
    assert len(fat) <= 128
    fat += [0xFFFFFFFF] * (128 - len(fat))
    fat_sector = struct.pack("<128I", *fat)

    def entry(name, kind, left, right, child, start, size):
        raw = name.encode("utf-16-le") + b"\0\0" if name else b""
        return (raw.ljust(64, b"\0") + struct.pack("<HBB3I", len(raw), kind, 1, left, right, child)
                + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 + struct.pack("<IQ", start, size))

    none = 0xFFFFFFFF
    directory = entry("Root Entry", 5, none, none, 1, 0xFFFFFFFE, 0)
    directory += entry(streams[0][0], 2, none, 2, none, chains[0][0], len(streams[0][1]))
    directory += entry(streams[1][0], 2, none, none, none, chains[1][0], len(streams[1][1]))
    directory += entry("", 0, none, none, none, 0, 0)
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
              + struct.pack("<109I", 0, *([0xFFFFFFFF] * 108)))
    assert len(header) == 512
    return header + fat_sector + directory + data

info = (struct.pack("<HHI", 4, 4, 0x40) + b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        b'<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption">'
        b'<keyData saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
        b'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="AAAAAAAAAAAAAAAAAAAAAA=="/>'
        b'</encryption>')
random = bytes((i * 7919 + 13) % 251 for i in range(6000))
package = struct.pack("<Q", 5000) + random
with open(os.path.join(here, "protected.xlsx"), "wb") as f:
    f.write(compound_file([("EncryptionInfo", info.ljust(4096, b"\0")), ("EncryptedPackage", package)]))
