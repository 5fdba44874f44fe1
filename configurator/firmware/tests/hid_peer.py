#!/usr/bin/env python3
"""The HID bootloader of a small USB interface, as a peer process.

It talks over an inherited SOCK_SEQPACKET socket, one datagram a report, as
a hidraw node does: 65-byte output reports in (report id first), 64-byte
unnumbered input reports out. At the leave request, or when the link ends,
it prints what it holds as JSON and ends. Its first datagram says it is
ready.

usage: hid_peer.py FD MODE   (MODE: ok, no_pages, bad_echo)
"""
import json
import socket
import sys

START, END, BLOCK = 0x0000, 0x0800, 32


def main():
    fd, mode = int(sys.argv[1]), sys.argv[2]
    link = socket.socket(fileno=fd)
    link.send(b"ready")  # the test starts once the peer listens
    flash = bytearray(b"\xff" * 0x10000)
    pointer, writes, reads, leave = START, 0, 0, False
    while True:
        try:
            report = link.recv(65)
        except OSError:
            break
        if not report:
            break
        if len(report) == 65:
            report = report[1:]
        command = report[0]
        out = bytearray(64)
        out[0] = command
        if command == 0x01 and report[1] == 0x00:
            out[1:5] = bytes([0x12, 0x34, 1, 7])
        elif command == 0x01 and report[1] == 0x03:
            if mode == "no_pages":
                continue
            out[2] = BLOCK
        elif command == 0x0A:
            address = END if report[2] == 1 else START
            out[3:5] = address.to_bytes(2, "big")
        elif command == 0x0B:
            pointer = START
        elif command == 0x0D:
            flash[START:END] = b"\xff" * (END - START)
        elif command == 0x0E:
            data = report[1:1 + BLOCK]
            flash[pointer:pointer + BLOCK] = data
            echo = bytearray(data)
            if mode == "bad_echo" and writes == 2:
                echo[5] ^= 0x01
            out[1:1 + BLOCK] = echo
            pointer += BLOCK
            writes += 1
        elif command == 0x0F:
            out[1:1 + BLOCK] = flash[pointer:pointer + BLOCK]
            pointer += BLOCK
            reads += 1
        elif command == 0x11:
            leave = True
            break
        link.send(bytes(out))
    print(json.dumps({"leave": leave, "writes": writes, "reads": reads,
                      "flash": flash[START:END].hex()}))


if __name__ == "__main__":
    main()
