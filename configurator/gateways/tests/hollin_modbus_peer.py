#!/usr/bin/python3
"""A multi-line gateway for the tests: a Modbus/TCP server on 127.0.0.1:502
(pymodbus) with holding registers per unit id 0, 1, 2, 4, 8 and 255.

    hollin_modbus_peer.py <map.json> <ready file>

The map names, per unit, the plain registers that exist and the gateway's
tables: {"blocks": {"0": {"20": [words...], ...}, ...}, "tables": {"0":
{"4100": {"words": 7, "entries": [[words...], ...]}}}}. The gateway
addresses entry i of a table at register first + i, each entry as one
request of the table's word count. A read or write that touches a register
the map does not hold is answered with the illegal-address exception, as a
gateway without that table answers. A write of any value to unit 254 register 0 loads the map
file again (the test's next fixture). The ready file is written once the
port is bound."""

import asyncio
import json
import logging
import sys
import time

try:
    from pymodbus.datastore import ModbusServerContext, ModbusSlaveContext
    from pymodbus.datastore.store import BaseModbusDataBlock
    from pymodbus.server import StartAsyncTcpServer
except ImportError as e:  # the test must fail loudly, not skip
    sys.stderr.write(f"python3-pymodbus is missing: {e}\n")
    sys.exit(2)

UNITS = (0, 1, 2, 4, 8, 255)
CONTROL_UNIT = 254


class SparseRegisters(BaseModbusDataBlock):
    def __init__(self):
        self.values = {}
        self.tables = []  # [first, words, entries]
        self.address = 0
        self.default_value = 0

    def load(self, ranges, tables):
        self.values = {}
        for start, words in ranges.items():
            for i, w in enumerate(words):
                self.values[int(start) + i] = int(w) & 0xFFFF
        self.tables = [[int(first), t["words"], [list(e) for e in t["entries"]]] for first, t in tables.items()]

    def entry(self, address, count):
        for first, words, entries in self.tables:
            if first <= address < first + len(entries) and count == words:
                return entries, address - first
        return None

    def validate(self, address, count=1):
        if self.entry(address, count):
            return True
        return all(a in self.values for a in range(address, address + count))

    def getValues(self, address, count=1):  # noqa: N802 (the library's name)
        found = self.entry(address, count)
        if found:
            return list(found[0][found[1]])
        return [self.values[a] for a in range(address, address + count)]

    def setValues(self, address, values):  # noqa: N802
        if not isinstance(values, list):
            values = [values]
        found = self.entry(address, len(values))
        if found:
            found[0][found[1]] = [int(v) & 0xFFFF for v in values]
            return
        for i, v in enumerate(values):
            self.values[address + i] = int(v) & 0xFFFF


class ControlRegisters(BaseModbusDataBlock):
    def __init__(self, reload):
        self.values = [0]
        self.address = 0
        self.default_value = 0
        self.reload = reload

    def validate(self, address, count=1):
        return address == 0 and count == 1

    def getValues(self, address, count=1):  # noqa: N802
        return [0] * count

    def setValues(self, address, values):  # noqa: N802
        self.reload()


def main():
    logging.disable(logging.CRITICAL)  # refused requests are part of the tests
    map_path, ready_path = sys.argv[1], sys.argv[2]
    blocks = {u: SparseRegisters() for u in UNITS}

    def reload():
        with open(map_path, encoding="utf-8") as f:
            data = json.load(f)
        for u, block in blocks.items():
            block.load(data.get("blocks", {}).get(str(u), {}), data.get("tables", {}).get(str(u), {}))

    reload()
    slaves = {u: ModbusSlaveContext(hr=b, zero_mode=True) for u, b in blocks.items()}
    slaves[CONTROL_UNIT] = ModbusSlaveContext(hr=ControlRegisters(reload), zero_mode=True)
    context = ModbusServerContext(slaves=slaves, single=False)

    async def run():
        # Port 502 may be held for a moment by another test's peer.
        deadline = time.monotonic() + 20
        while True:
            server = await StartAsyncTcpServer(context=context, address=("127.0.0.1", 502), defer_start=True)
            task = asyncio.ensure_future(server.serve_forever())
            done, _ = await asyncio.wait({task, server.serving}, return_when=asyncio.FIRST_COMPLETED)
            if server.serving in done and not task.done():
                break
            if time.monotonic() > deadline:
                sys.stderr.write("127.0.0.1:502 could not be bound\n")
                sys.exit(3)
            await asyncio.sleep(0.2)
        with open(ready_path, "w", encoding="utf-8") as f:
            f.write("ready\n")
        await task

    asyncio.run(run())


if __name__ == "__main__":
    main()
