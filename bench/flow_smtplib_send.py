# SPDX-License-Identifier: GPL-3.0-or-later
"""Sends prepared messages with Python's smtplib, as the benchmark's point of comparison.

Usage: flow_smtplib_send.py PORT FROM TO MESSAGE_FILE... Each message file holds a whole RFC 5322
text (headers, empty line, body); all of them go in one session, in order. Prints "SECONDS <s>"
for the exchange alone, from the connection to QUIT, without the interpreter's start or the reading
of the files.
"""

import smtplib
import sys
import time


def main():
    port = int(sys.argv[1])
    sender, recipient = sys.argv[2], sys.argv[3]
    messages = []
    for name in sys.argv[4:]:
        with open(name, "rb") as source:
            messages.append(source.read())
    start = time.perf_counter()
    with smtplib.SMTP("127.0.0.1", port) as client:
        client.ehlo()
        for message in messages:
            client.sendmail(sender, [recipient], message)
    print("SECONDS %.6f" % (time.perf_counter() - start), flush=True)


if __name__ == "__main__":
    sys.exit(main())
