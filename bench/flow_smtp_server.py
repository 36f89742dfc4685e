# SPDX-License-Identifier: GPL-3.0-or-later
"""A loopback SMTP server for the whole-flow benchmark, built on aiosmtpd.

It accepts every message and does nothing with it but count its bytes, so that the time a client
spends on a message is the client's own and the server's parsing takes no part. Prints "PORT <n>"
and "SIZE <n>" (the largest message it takes, listed after EHLO) once it listens and
"RECEIVED <bytes>" per accepted message; exits after --lifetime seconds.
"""

import argparse
import socket
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import DATA_SIZE_DEFAULT


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Handler:
    async def handle_DATA(self, server, session, envelope):
        print("RECEIVED %d" % len(envelope.original_content), flush=True)
        return "250 2.0.0 Accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lifetime", type=float, default=300.0)
    # A report of 100,000 records is about 8 MB; leave room above it. 0: aiosmtpd's own limit.
    parser.add_argument("--size-limit", type=int, default=256 * 1024 * 1024)
    options = parser.parse_args()
    limit = options.size_limit or DATA_SIZE_DEFAULT
    controller = Controller(Handler(), hostname="127.0.0.1", port=free_port(), server_hostname="bench.test",
                            data_size_limit=limit, ident="Corvane benchmark server")
    controller.start()
    print("PORT %d" % controller.port, flush=True)
    print("SIZE %d" % limit, flush=True)
    try:
        deadline = time.monotonic() + options.lifetime
        while time.monotonic() < deadline:
            time.sleep(0.2)
    finally:
        controller.stop()


if __name__ == "__main__":
    sys.exit(main())
