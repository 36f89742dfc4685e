# SPDX-License-Identifier: GPL-3.0-or-later
"""A scripted SMTP peer for the report tests: misbehaves on purpose.

Usage: scripted_peer.py STEPS_JSON. Listens on a free loopback port, prints "PORT <n>", serves one
connection by the steps, prints "ACCEPTED" when it has one, "GOT <json line>" for every line it
reads and "DONE" at the end.
Steps: ["send", text] writes text as it is (in one write); ["read"] reads one line;
["read_until", text] reads lines until one equals text; ["drop"] closes the connection;
["flood", n] writes n "9" characters and no line end; ["repeat", text] writes text over and over,
reading nothing, until the client goes; ["drip", text] writes text one byte every 0.2 seconds,
reading nothing, until the client goes; ["sleep", seconds] waits; ["note", text] prints text;
["wait_close"] reads until the client closes.
Exits after 30 seconds whatever happens.
"""

import json
import signal
import socket
import sys
import time


def main():
    steps = json.loads(sys.argv[1])
    signal.alarm(30)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    connection, _ = listener.accept()
    print("ACCEPTED", flush=True)
    reader = connection.makefile("rb")

    def read_line():
        line = reader.readline()
        if not line:
            raise EOFError
        text = line.decode("utf-8", "replace").rstrip("\r\n")
        print("GOT " + json.dumps(text), flush=True)
        return text

    try:
        for step in steps:
            kind = step[0]
            if kind == "send":
                connection.sendall(step[1].encode("utf-8"))
            elif kind == "read":
                read_line()
            elif kind == "read_until":
                while read_line() != step[1]:
                    pass
            elif kind == "drop":
                connection.shutdown(socket.SHUT_RDWR)
                connection.close()
                break
            elif kind == "flood":
                connection.sendall(b"9" * step[1])
            elif kind == "repeat":
                block = step[1].encode("utf-8") * 1000
                while True:
                    connection.sendall(block)
            elif kind == "drip":
                data = step[1].encode("utf-8")
                while True:
                    for i in range(len(data)):
                        connection.sendall(data[i:i + 1])
                        time.sleep(0.2)
            elif kind == "sleep":
                time.sleep(step[1])
            elif kind == "note":
                print(step[1], flush=True)
            elif kind == "wait_close":
                while True:
                    read_line()
    except (EOFError, OSError):
        pass
    print("DONE", flush=True)


if __name__ == "__main__":
    main()
