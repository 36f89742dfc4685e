# SPDX-License-Identifier: GPL-3.0-or-later
"""Sends a prepared message with Python's smtplib, as the benchmark's point of comparison.

Usage: flow_smtplib_send.py PORT MESSAGE_FILE FROM TO. The message file holds the whole RFC 5322
text (headers, empty line, body). Prints "SECONDS <s>" for the exchange alone, from the connection
to QUIT, without the interpreter's start.
"""

import smtplib
import sys
import time


def main():
    port = int(sys.argv[1])
    with open(sys.argv[2], "rb") as source:
        message = source.read()
    sender, recipient = sys.argv[3], sys.argv[4]
    start = time.perf_counter()
    with smtplib.SMTP("127.0.0.1", port) as client:
        client.ehlo()
        client.sendmail(sender, [recipient], message)
    print("SECONDS %.6f" % (time.perf_counter() - start), flush=True)


if __name__ == "__main__":
    sys.exit(main())
