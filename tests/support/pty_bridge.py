"""A serial port for the Windows tests under Wine: a pseudo-terminal whose far end is linked
into Wine's prefix as a COM port (argument: the link to make, e.g. <prefix>/dosdevices/com23).
Writes "R" once the link is there, then every byte the till writes to the port."""
import os
import pty
import sys
import tty

master, slave = pty.openpty()
tty.setraw(slave)
link = sys.argv[1]
if os.path.lexists(link):
    os.unlink(link)
os.symlink(os.ttyname(slave), link)
out = sys.stdout.buffer
out.write(b"R")
out.flush()
try:
    while True:
        data = os.read(master, 4096)
        if not data:
            break
        out.write(data)
        out.flush()
finally:
    os.unlink(link)
