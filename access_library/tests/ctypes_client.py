#!/usr/bin/env python3
"""A second, independent caller of the library: Python through the C ABI.

Opens virtual port 4 with a callback, opens it again as a second client,
sends a frame through the second and checks that the first one's callback
sees it while the sender gets -4.
"""
import ctypes
import os
import sys
import threading

lib = ctypes.CDLL(sys.argv[1])
# A sanitizer runtime preloaded for the library (the sanitizer build) must
# not reach the bus server the library starts: it carries its own.
os.environ.pop("LD_PRELOAD", None)
i32, u32 = ctypes.c_int32, ctypes.c_uint32
CALLBACK = ctypes.CFUNCTYPE(None, u32, u32, u32)
lib.GetDLLVersion.argtypes = [i32]
lib.GetDLLVersion.restype = i32
lib.OpenPort.argtypes = [ctypes.POINTER(u32), ctypes.c_void_p, i32]
lib.OpenPort.restype = i32
lib.OpenPortCB.argtypes = [ctypes.POINTER(u32), ctypes.c_void_p, CALLBACK, u32]
lib.OpenPortCB.restype = i32
lib.ClosePort.argtypes = [i32]
lib.ClosePort.restype = i32
lib.SendBusData.argtypes = [i32, u32, u32, i32, i32, i32, u32]
lib.SendBusData.restype = i32
lib.GetInterfaceName.argtypes = [i32, ctypes.c_char_p, i32]
lib.GetInterfaceName.restype = i32

def check(what, got, want):
    if got != want:
        print(f"{what}: got {got!r}, want {want!r}")
        sys.exit(1)

check("library version", lib.GetDLLVersion(1), 421)
check("server version", lib.GetDLLVersion(2), 472)

seen = []
arrived = threading.Event()

@CALLBACK
def on_frame(wparam, lparam, user):
    seen.append((wparam, lparam, user))
    arrived.set()

port, setup = u32(4), u32(14)
listener = lib.OpenPortCB(ctypes.byref(port), ctypes.byref(setup), on_frame, 5)
check("callback open", listener > 0, True)
port2, setup2 = u32(4), u32(14)
sender = lib.OpenPort(ctypes.byref(port2), ctypes.byref(setup2), 0)
check("second open", sender > 0, True)
# DAPC level 100 to short address 3 through the raw arc power command 999.
check("send", lib.SendBusData(sender, 999, 100, 4, 3, 0, 0), -4)
check("callback arrived", arrived.wait(5), True)
check("callback", seen[0], (2, 0x0664, 5))
check("close sender", lib.ClosePort(sender), 0)
check("close listener", lib.ClosePort(listener), 1)
print("ok")
