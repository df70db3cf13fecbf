#!/usr/bin/env python3
"""Closes the window of process PID as a window manager does when its close button is pressed:
a WM_DELETE_WINDOW message to the window. Waits up to 5 s for the window to appear; prints the
moment the message went, in nanoseconds of the system clock (as `date +%s%N`).
Usage: close_window.py PID"""
import sys
import time

from Xlib import X, display, protocol

pid = int(sys.argv[1])
d = display.Display()
net_wm_pid = d.intern_atom("_NET_WM_PID")
wm_protocols = d.intern_atom("WM_PROTOCOLS")
wm_delete_window = d.intern_atom("WM_DELETE_WINDOW")


def window_of(pid):
    for w in d.screen().root.query_tree().children:
        p = w.get_full_property(net_wm_pid, X.AnyPropertyType)
        if p and p.value[0] == pid:
            return w
    return None


end = time.monotonic() + 5
while (w := window_of(pid)) is None:
    if time.monotonic() > end:
        sys.exit(f"no window of process {pid}")
    time.sleep(0.02)
message = protocol.event.ClientMessage(window=w, client_type=wm_protocols,
                                       data=(32, [wm_delete_window, X.CurrentTime, 0, 0, 0]))
w.send_event(message, event_mask=X.NoEventMask)
d.flush()
print(time.time_ns())
