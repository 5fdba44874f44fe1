#!/usr/bin/env python3
"""Writes the small seed inputs of the fuzz targets that are frames and
answers (files made by the tree's own writers are added by their targets'
notes in fuzz/README.md). Each seed is laid out here from the protocol, in
this script's own words; run it again after a layout change.
Usage: make_seeds.py [corpus folder]"""
import json
import os
import struct
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(root, target, "seeds")
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def block(length, command, fields=b""):
    """A channel block as far as the sender wrote it (the rest is zero)."""
    return struct.pack("<HH", length, command) + fields


# --- the server channel: requests as the access library writes them
put("server_request", "version", block(12, 4, bytes(8)))
put("server_request", "enum_ports_first_page", block(20, 10, struct.pack("<iH", 0, 0)))
put("server_request", "enum_ports_second_page", block(20, 10, struct.pack("<iH", 0, 1019)))
put("server_request", "set_idle_period", block(8, 11, struct.pack("<i", 60000)))
put("server_request", "end_thread", block(28, 6, bytes(24)))
# open: client handle, port id, type, window, reserved, result
put("server_request", "open_com5", block(266, 1, struct.pack("<iIiIIi", 77, 5, 1, 0x1234, 0, 0) + bytes(238)))
put("server_request", "resolve_usb_index", block(266, 1, struct.pack("<iIiIIi", 77, 1024, 0, 0, 0, 0)))
put("server_request", "send_data_on_server", block(27, 3, struct.pack("<iHHBBIB", 77, 2, 0, 0, 0, 0xFF90, 0)))

# --- the library: reply blocks of the server and the device threads
put("library_replies", "open_reply", block(266, 1, struct.pack("<iIiIIi", 77, 1280 + 0x345678, 11, 0, 0, 77)))
put("library_replies", "open_refused", block(266, 1, struct.pack("<iIiIIi", 77, 300, 1, 0, 0, -1)))
put("library_replies", "port_page_of_three", block(20, 10, struct.pack("<iH", 3, 0) + struct.pack("<3i", 5, 1280, 0x2000001)))
put("library_replies", "generic_reply", block(4096, 7, struct.pack("<ii", 77, 5) + b"\x01\x02\x03\x04\x05"))
full_page = block(20, 10, struct.pack("<iH", 1019, 0) + struct.pack("<1019i", *range(1280, 1280 + 1019)))
last_page = block(20, 10, struct.pack("<iH", 1, 1019) + struct.pack("<i", 7))
put("library_replies", "two_pages", full_page.ljust(4096, b"\0") + last_page)

# --- websocket gateway messages (what a KIRT websocket gateway sends)
ws = {
    "frame_result": {"type": "daliFrame", "data": {"line": 0, "result": 0}, "timeSignature": {"timestamp": 2.0}},
    "answer": {"type": "daliAnswer", "data": {"line": 0, "result": 8, "daliData": 144},
               "timeSignature": {"timestamp": 3.0}},
    "monitor_frame": {"type": "daliPelnaro", "data": {"line": 2, "framingError": False, "bits": 16, "data": [255, 144]}},
    "bus_status": {"type": "daliStatus", "data": {"line": 1, "status": 1}},
    "info": {"type": "info", "data": {"name": "display", "version": "1.14.0/r", "tier": "pro",
                                      "gtin": 4000000000001, "serial": 72623859790382856,
                                      "descriptor": [1, 2, 3, 4, 5, 6, 7, 8], "pcb": "A1",
                                      "articleNumber": 12345, "productionYear": 2024, "productionWeek": 7}},
    "authenticate": {"type": "authenticate", "data": {"digest": list(range(32))}},
}
for name, message in ws.items():
    put("websocket_messages", name, json.dumps(message))

# --- discovery answers
put("udp_discovery", "display_gateway", '{"type":"tessaly","name":"Hall"}')
put("udp_discovery", "multi_line_gateway", '{"type":"dalihollin"}')
put("udp_discovery", "named_iot_gateway", '{"type":"iotgateway","name":"Hall \\"A\\""}')


# --- KIRT packets
def kirt(packet_type, payload=b""):
    """[start][type][payload length][payload][XOR of type, length and payload]"""
    body = bytes([packet_type, len(payload)]) + payload
    check = 0
    for b in body:
        check ^= b
    return bytes([KIRT_START]) + body + bytes([check])


KIRT_START = 0x59  # "Y"
# Reports (type 49): payload bytes 0..1 tick (low byte first), 3 status
# (class << 6 | code), then for the own frame (class 0) the sequence number
# and the frame, for its answer (class 1) the sequence number and the answer
# byte, for a frame seen on the bus (class 2) the frame.
report_own = kirt(49, bytes([0x10, 0x00, 0, 0x00 | 2, 1, 0xFF, 0x90]))
report_answer = kirt(49, bytes([0x11, 0x00, 0, 0x40, 1, 0x90]))
report_bus = kirt(49, bytes([0x12, 0x00, 0, 0x80 | 2, 0xFF, 0x90]))
info_answer = kirt(2, bytes(range(16)))
put("kirt_serial_answers", "reports", report_own + report_answer + report_bus)
put("kirt_serial_answers", "device_information", info_answer)
put("kirt_serial_answers", "noise_then_report", b"\x00\xff\x12" + report_answer)

# --- Modbus/TCP answers: MBAP [transaction][protocol 0][length][unit] + PDU
def mbap(transaction, unit, pdu):
    return struct.pack(">HHHB", transaction, 0, len(pdu) + 1, unit) + pdu


def batches(*parts):
    """The targets read [length byte][bytes] batches."""
    out = b""
    for p in parts:
        while len(p) > 255:
            out += bytes([255]) + p[:255]
            p = p[255:]
        out += bytes([len(p)]) + p
    return out


read_answer = mbap(1, 0, bytes([3, 8]) + struct.pack(">4H", 1, 2, 3, 4))
write_answer = mbap(2, 0, struct.pack(">BHH", 16, 20, 2))
single_answer = mbap(3, 0, struct.pack(">BHH", 6, 20, 7))
exception_answer = mbap(4, 0, bytes([0x83, 2]))
put("modbus_tcp", "read_registers", batches(read_answer))
put("modbus_tcp", "answers_split", batches(read_answer[:5], read_answer[5:] + write_answer, single_answer))
put("modbus_tcp", "exception", batches(exception_answer))

# --- HTTP replies (the PLC's CGI interface answers a decimal number)
put("http_replies", "cgi_number", batches(b"HTTP/1.1 200 OK\r\nContent-Length: 20\r\nContent-Type: text/plain\r\n\r\n"
                                          b"18446744073709551615"))
put("http_replies", "split_reply", batches(b"HTTP/1.1 200 OK\r\nContent-Len", b"gth: 1\r\n\r\n1"))
put("http_replies", "not_found", batches(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"))
put("http_replies", "two_replies", batches(b"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1HTTP/1.1 200 OK\r\ncontent-length: 1\r\n\r\n0"))

# --- the value of a PLC CGI reply alone: the in-data array's 64-bit number
put("plc_cgi_number", "largest", "18446744073709551615")
put("plc_cgi_number", "one_past_largest", "18446744073709551616")
put("plc_cgi_number", "status_bit_set", "4112")
put("plc_cgi_number", "leading_zeros", "000000000000000000000000004112")
put("plc_cgi_number", "trailing_text", "4112 OK")
put("plc_cgi_number", "signed", "-4112")

# --- gateway and lookup answers: first byte 0 REST JSON, 1 place XML, 2 address XML
put("gateway_answers", "scan_status", b"\0" + b'{"scanning":false,"progress":100,"found":3}')
put("gateway_answers", "sensors", b"\0" + b'{"sensors":[{"id":3,"name":"x","unit":"","type":"","value":1,"timestamp":"","addressType":""}]}')
put("gateway_answers", "trigger_actions",
    b"\0" + b'{"triggerActions":[{"id":21,"enabled":false,"name":"new","sources":[],"targets":[{"id":3,"type":"group"}]}]}')
put("gateway_answers", "polling", b"\0" + b'{"polling":[{"delayBetweenQueries":3600,"queryActualLevel":true,"queryStatus":true}]}')
put("gateway_answers", "place",
    b"\1" + "<query><status>success</status><country>Österreich</country><regionName>Wien</regionName>"
    "<city>Wien</city><lat>48.2</lat><lon>16.37</lon><timezone>Europe/Vienna</timezone><offset>3600</offset>"
    "<query>127.0.0.1</query></query>".encode())
put("gateway_answers", "address_v4", b"\2" + b"<result><success>true</success><type>IPv4</type><ip>203.0.113.7</ip></result>")
put("gateway_answers", "address_v6", b"\2" + b"<result><success>true</success><type>IPv6</type><ip>2001:db8::1</ip></result>")

# --- OPC UA service responses: first byte picks the service, then the body
# after the encoding id: the response header (time 0, handle 1, good, no
# diagnostics, no string table, no extension) and the service's fields.
header = bytes.fromhex("0000000000000000 01000000 00000000 00 FFFFFFFF 000000".replace(" ", ""))
ua = {
    "get_endpoints": (0, "01000000 01000000 65 01000000 73 FFFFFFFF 00000000 00 FFFFFFFF FFFFFFFF FFFFFFFF 01000000 AA"
                         " 03000000 01000000 70 01000000 01000000 61 01000000 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF 07"),
    "create_session": (1, "01 01 0500 03 0100 01000000 74 00000000004CED40 01000000 09 FFFFFFFF 00000000 FFFFFFFF"
                          " FFFFFFFF FFFFFFFF 00000000"),
    "activate_session": (2, "02000000 0708 FFFFFFFF FFFFFFFF"),
    "read": (4, "01000000 01 07 2A000000 FFFFFFFF"),
    "write": (5, "01000000 00007480 00000000"),
    "browse": (6, "01000000 00000000 FFFFFFFF 01000000 00 2F 01 03 0300 03000000 612E62 0300 01000000 62 02 01000000"
                  " 62 02000000 00 3F FFFFFFFF"),
}
for name, (service, fields) in ua.items():
    put("opcua_binary", name, bytes([service]) + header + bytes.fromhex(fields.replace(" ", "")))
put("opcua_binary", "service_fault", bytes([7]) + bytes.fromhex("0000000000000000 01000000 00001F80 00 FFFFFFFF 000000".replace(" ", "")))

# --- OPC UA connection bytes: what a server sends a client that says Hello,
# opens a secure channel with policy None (request 1) and sends one Read
# (request 2): Acknowledge, OpenSecureChannel response, response chunks.
def ua_message(kind, body):
    return kind + struct.pack("<I", 8 + len(body)) + body


def ua_string(text):
    return struct.pack("<i", len(text)) + text.encode()


acknowledge = ua_message(b"ACKF", struct.pack("<5I", 0, 65536, 65536, 0, 0))
none_policy = ua_string("http://opcfoundation.org/UA/SecurityPolicy#None")
open_body = (struct.pack("<I", 5) + none_policy + struct.pack("<ii", -1, -1) + struct.pack("<II", 1, 1)
             + bytes([1, 0]) + struct.pack("<H", 449) + header
             + struct.pack("<IIIqI", 0, 5, 1, 0, 3600000) + struct.pack("<i", -1))
open_response = ua_message(b"OPNF", open_body)


def ua_chunk(kind, sequence, body):
    return ua_message(b"MSG" + kind, struct.pack("<IIII", 5, 1, sequence, 2) + body)


read_response = (bytes([1, 0]) + struct.pack("<H", 634) + header.replace(b"\x01\x00\x00\x00", b"\x02\x00\x00\x00", 1)
                 + bytes.fromhex("01000000 01 03 2A FFFFFFFF".replace(" ", "")))
put("opcua_channel", "read_answered", acknowledge + open_response + ua_chunk(b"F", 2, read_response))
put("opcua_channel", "read_in_two_chunks",
    acknowledge + open_response + ua_chunk(b"C", 2, read_response[:9]) + ua_chunk(b"F", 3, read_response[9:]))
put("opcua_channel", "aborted", acknowledge + open_response + ua_chunk(b"A", 2, struct.pack("<I", 0x80020000) + ua_string("x")))
put("opcua_channel", "error_to_hello", ua_message(b"ERRF", struct.pack("<I", 0x80550000) + ua_string("policy")))
put("opcua_channel", "open_refused",
    acknowledge + ua_message(b"OPNF", struct.pack("<I", 0) + none_policy + struct.pack("<iiII", -1, -1, 1, 1)
                             + bytes([1, 0]) + struct.pack("<H", 397)
                             + bytes.fromhex("0000000000000000 01000000 00001380 00 FFFFFFFF 000000".replace(" ", ""))))
