#!/usr/bin/python3
"""An independent reader of firmware package files, for the tests.

Usage: vrk_reader.py PACKAGE AES_KEY_HEX
Verifies the SHA-1 digest record, decodes the header and, for image
packages, deciphers the blocks and checks the trailer and the checksum.
Prints one "name=value" line per finding; exits 1 on a failed check.
"""
import hashlib
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def fail(text):
    print("error=" + text)
    sys.exit(1)


data = open(sys.argv[1], "rb").read()
key = bytes.fromhex(sys.argv[2])
records, offset, digest_at = [], 0, None
while offset + 5 <= len(data):
    length, kind = struct.unpack_from("<IB", data, offset)
    if offset + 5 + length > len(data):
        fail("record past the end")
    payload = data[offset + 5:offset + 5 + length]
    if kind == 255:
        digest_at = offset
        records.append((kind, payload))
        break
    records.append((kind, payload))
    offset += 5 + length
if digest_at is None:
    fail("no digest")
if hashlib.sha1(data[:digest_at]).digest() != records[-1][1]:
    fail("digest")
print("types=" + ",".join(str(k) for k, _ in records))
header = records[0][1]
if records[0][0] != 0 or len(header) != 118:
    fail("header")
tag = header[0:16]
maker = header[16:80].rstrip(b"\0").decode()
type_id, major, minor, patch = struct.unpack_from("<IIII", header, 80)
checksum, = struct.unpack_from("<H", header, 96)
extra_id, = struct.unpack_from("<I", header, 98)
product = header[102:118].rstrip(b"\0").decode()
print(f"tag={tag.hex()}\nmaker={maker}\ntype={type_id}\nversion={major}.{minor}.{patch}")
print(f"checksum={checksum}\nextra_id={extra_id}\nproduct={product}")
blocks = [p for k, p in records if k == 1]
if blocks:
    image = bytearray(b"\xff" * 0xE0000)
    decrypt = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
    indices = []
    for p in blocks:
        if len(p) != 520 or p[0:3] != b"\x01\x02\x00":
            fail("block")
        index, = struct.unpack_from("<H", p, 3)
        indices.append(index)
        image[512 * index:512 * index + 512] = decrypt.update(p[8:520])
    print("blocks=" + ",".join(str(i) for i in indices))
    words = struct.unpack_from("<%dH" % (0xDFFFE // 2), image, 0)
    s = sum(words)
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    if s != checksum or struct.unpack_from("<H", image, 0xDFFFE)[0] != checksum:
        fail("image checksum")
    t = 0xDFE00
    print("trailer_maker=" + image[t:t + len(maker)].decode())
    print("trailer_product=" + image[0xDFFE6:0xDFFF6].rstrip(b"\0").decode())
    print(f"trailer_extra_id={struct.unpack_from('>I', image, 0xDFFF6)[0]}")
    print(f"trailer_type={image[0xDFFFA]}\ntrailer_version={image[0xDFFFD]}.{image[0xDFFFC]}.{image[0xDFFFB]}")
    print("first_bytes=" + image[0:16].hex())
