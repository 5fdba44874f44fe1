"""A KIRT websocket gateway for the tests: answers "daliFrame" messages as
a gateway would, or misbehaves as the mode says, and writes what it received
to a log file (one JSON text per line, plus CONNECT lines)."""
import argparse
import asyncio
import hashlib
import json
import ssl
import sys

import websockets

parser = argparse.ArgumentParser()
parser.add_argument("--log", required=True)
parser.add_argument("--mode", default="normal")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--frame-result", type=int, default=0)
parser.add_argument("--answer-result", type=int, default=8)
parser.add_argument("--info", action="append", default=[])
parser.add_argument("--auth-constant", default="")
parser.add_argument("--bad-digest", action="store_true")
parser.add_argument("--serial", type=int, default=0)
parser.add_argument("--close-first", action="store_true")
# Gear behind the lines: a TCP port on 127.0.0.1 that carries out each
# 16-bit frame (line, "send twice", the two frame bytes) and answers 2
# bytes: 0 no answer, 1 an answer (the second byte), 2 a framing error.
parser.add_argument("--gear", type=int, default=0)
parser.add_argument("--port", type=int, default=0)
args = parser.parse_args()

log = open(args.log, "a", buffering=1)
connections = 0
stamp = 0.0


def next_stamp():
    global stamp
    stamp += 1.0
    return stamp


gear = None


async def ask_gear(line, twice, frame):
    global gear
    if gear is None:
        gear = await asyncio.open_connection("127.0.0.1", args.gear)
    reader, writer = gear
    writer.write(bytes([line & 0xFF, 1 if twice else 0, (frame >> 8) & 0xFF, frame & 0xFF]))
    await writer.drain()
    kind, byte = await reader.readexactly(2)
    return kind, byte


async def answer_from_gear(ws, message):
    data = message["data"]
    line = data["line"]
    twice = data["mode"]["sendTwice"]
    wait = data["mode"]["waitForAnswer"]
    frames = 2 if twice else 1
    kind, byte = 0, 0
    if data["numberOfBits"] == 16:
        value = data["daliData"]
        frame = value[0] << 8 | value[1] if len(value) >= 2 else value[0]
        kind, byte = await ask_gear(line, twice, frame)
    for _ in range(frames):
        await ws.send(json.dumps({"type": "daliFrame", "data": {"line": line, "result": 0},
                                  "timeSignature": {"timestamp": next_stamp()}}))
    if wait:
        result = {0: 0, 1: 8, 2: 63}[kind]
        await ws.send(json.dumps({"type": "daliAnswer", "data": {"line": line, "result": result, "daliData": byte},
                                  "timeSignature": {"timestamp": next_stamp()}}))


async def answer_frame(ws, message):
    if args.gear:
        await answer_from_gear(ws, message)
        return
    data = message["data"]
    line = data["line"]
    twice = data["mode"]["sendTwice"]
    wait = data["mode"]["waitForAnswer"]
    if args.mode == "silent":
        return
    if args.mode == "close_on_frame":
        await ws.close()
        return
    if args.mode == "malformed":
        await ws.send('{"type":"daliFrame","data":{"line":')
        await ws.send('{"type":"daliFrame"}')
        await ws.send('[1,2,3]')
        await ws.send('{"type":"daliFrame","data":{"line":"zero","result":"x"}}')
    if args.mode == "malformed_only":
        await ws.send('{"type": daliFrame}')
        return
    # An answer of another line first, which must be left alone.
    await ws.send(json.dumps({"type": "daliAnswer", "data": {"line": line + 1, "result": 8, "daliData": 1},
                              "timeSignature": {"timestamp": next_stamp()}}))
    frame_stamps = [next_stamp() for _ in range(2 if twice else 1)]
    answer_stamp = next_stamp()
    # The answer goes out before the frame results; the stamps give the order.
    if wait:
        await ws.send(json.dumps({"type": "daliAnswer",
                                  "data": {"line": line, "result": args.answer_result,
                                           "daliData": data["daliData"][-1]},
                                  "timeSignature": {"timestamp": answer_stamp}}))
    for s in frame_stamps:
        await ws.send(json.dumps({"type": "daliFrame", "data": {"line": line, "result": args.frame_result},
                                  "timeSignature": {"timestamp": s}}))


async def handler(ws, path=None):
    global connections
    connections += 1
    log.write("CONNECT %s %s\n" % (ws.path, ws.request_headers.get("Authorization", "")))
    if args.close_first and connections == 1:
        await ws.close()
        return
    for text in args.info:
        await ws.send(text)
    try:
        async for text in ws:
            log.write(text + "\n")
            try:
                message = json.loads(text)
            except ValueError:
                continue
            if message.get("type") == "daliFrame":
                await answer_frame(ws, message)
            elif (message.get("type") == "authenticate" and "random" in message.get("data", {})
                  and args.mode != "silent"):
                random = bytes(message["data"]["random"])
                digest = bytearray(hashlib.sha256(random + bytes.fromhex(args.auth_constant)
                                                  + args.serial.to_bytes(8, "big")).digest())
                if args.bad_digest:
                    digest[0] ^= 1
                await ws.send(json.dumps({"type": "authenticate", "data": {"digest": list(digest)}}))
    except websockets.ConnectionClosed:
        pass


async def refuse(path, headers):
    if args.mode == "refuse":
        return (403, [], b"refused\n")
    return None


async def main():
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    async with websockets.serve(handler, "127.0.0.1", args.port, ssl=context, process_request=refuse) as server:
        print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


asyncio.run(main())
