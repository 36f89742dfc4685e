# SPDX-License-Identifier: GPL-3.0-or-later
"""An SMTP peer on loopback that speaks just enough SMTP for one mail and misbehaves on request.

Usage: misbehaving_smtp_peer.py FAULT. Listens on a free port of 127.0.0.1, prints "PORT <n>",
serves one connection and prints "DONE <what happened>" at the end. Exits after 20 seconds
whatever happens, so a client that never gives up meets a closed connection, not a hang.

Faults:
  none                      a well-behaved exchange
  close_after_greeting      the greeting, then the connection closes
  close_after_ehlo          EHLO is read and the connection closes without a reply
  close_after_mail          MAIL is read and the connection closes without a reply
  close_mid_data            after 354 and the first part of the message the connection closes
  trickle                   a well-behaved exchange, every reply sent one byte per packet
  ehlo_line_16384           the EHLO reply's last line has 16,384 characters (the limit)
  ehlo_line_16385           the EHLO reply's last line has 16,385 characters
  endless_multiline         the EHLO reply goes on with "250-" lines and never ends
  garbage_greeting          the greeting has no reply code
  garbage_mail_reply        MAIL is answered with binary garbage
"""

import signal
import socket
import sys
import time


def main():
    fault = sys.argv[1]
    signal.alarm(20)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    connection, _ = listener.accept()
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    reader = connection.makefile("rb")

    def send(data):
        if fault == "trickle":
            for i in range(len(data)):
                connection.sendall(data[i:i + 1])
                time.sleep(0.002)
        else:
            connection.sendall(data)

    def close(what):
        connection.shutdown(socket.SHUT_RDWR)
        connection.close()
        print("DONE " + what, flush=True)
        sys.exit(0)

    def read_line():
        line = reader.readline()
        if not line:
            print("DONE client closed", flush=True)
            sys.exit(0)
        return line.decode("latin-1").rstrip("\r\n")

    if fault == "garbage_greeting":
        send(b"Hello there, this is no mail server\r\n")
        read_line()
        print("DONE client went on", flush=True)
        return
    send(b"220 peer.test ESMTP\r\n")
    if fault == "close_after_greeting":
        close("closed after greeting")

    while True:
        line = read_line()
        verb = line.split(" ", 1)[0].upper()
        if verb in ("EHLO", "HELO"):
            if fault == "close_after_ehlo":
                close("closed after EHLO")
            if fault.startswith("ehlo_line_"):
                length = int(fault[len("ehlo_line_"):])
                send(b"250-peer.test\r\n250 " + b"X" * (length - 4) + b"\r\n")
            elif fault == "endless_multiline":
                try:
                    while True:
                        send(b"250-peer.test says hello again\r\n" * 100)
                except OSError:
                    print("DONE client stopped reading", flush=True)
                    return
            else:
                send(b"250-peer.test\r\n250-SIZE 100000000\r\n250 8BITMIME\r\n")
        elif verb == "MAIL":
            if fault == "close_after_mail":
                close("closed after MAIL")
            if fault == "garbage_mail_reply":
                send(b"\x00\xff\x1b[2Jgarbage\x7f\r\n")
                continue
            send(b"250 2.1.0 Ok\r\n")
        elif verb == "RCPT":
            send(b"250 2.1.5 Ok\r\n")
        elif verb == "DATA":
            send(b"354 End data with <CR><LF>.<CR><LF>\r\n")
            if fault == "close_mid_data":
                reader.read(4096)
                close("closed mid-DATA")
            while read_line() != ".":
                pass
            send(b"250 2.0.0 Ok: queued\r\n")
            print("MAILED", flush=True)
        elif verb == "QUIT":
            send(b"221 2.0.0 Bye\r\n")
            close("quit")
        elif verb in ("RSET", "NOOP"):
            send(b"250 2.0.0 Ok\r\n")
        else:
            send(b"502 5.5.2 Command not recognized\r\n")


if __name__ == "__main__":
    main()
