# SPDX-License-Identifier: GPL-3.0-or-later
"""A loopback SMTP server for the report tests, built on aiosmtpd.

Prints "PORT <n>" once it listens, then one "MESSAGE <json>" line per accepted mail, and exits
after --lifetime seconds at the latest (the test normally kills it sooner).
"""

import argparse
import base64
import email
import email.header
import email.policy
import email.utils
import json
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def addresses(content, name):
    """The mailboxes of one address header as [name, address] pairs. The names are decoded the
    way RFC 2047 §6.2 says, whitespace between adjacent encoded words dropped; the default
    policy's address parser keeps it, so the older parser and decode_header read them here."""
    legacy = email.message_from_bytes(content, policy=email.policy.compat32)
    pairs = []
    for display_name, address in email.utils.getaddresses(legacy.get_all(name, [])):
        decoded = str(email.header.make_header(email.header.decode_header(display_name)))
        pairs.append([decoded, address])
    return pairs


class Handler:
    def __init__(self, refused):
        self.refused = refused

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected: no such mailbox" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        parsed = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        record = {
            "mail_from": envelope.mail_from,
            "mail_options": envelope.mail_options,
            "rcpt_tos": envelope.rcpt_tos,
            "data": base64.b64encode(envelope.original_content).decode("ascii"),
            "login": session.auth_data.login.decode("utf-8") if session.authenticated else None,
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "headers": {name: str(value) for name, value in parsed.items()},
            "body": parsed.get_content().replace("\r\n", "\n"),
            # The mailboxes of the address headers as RFC 2047 decodes them: [name, address].
            "addresses": {name: addresses(envelope.original_content, name)
                          for name in ("From", "Reply-To", "To", "Cc") if parsed[name] is not None},
        }
        print("MESSAGE " + json.dumps(record), flush=True)
        return "250 2.0.0 Accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["plain", "starttls", "implicit"], default="plain")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--login", help="user:password accepted by AUTH")
    parser.add_argument("--refuse", action="append", default=[], help="recipient to refuse")
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--size-limit", type=int,
                        help="largest message accepted, in octets, listed as SIZE after EHLO "
                             "(aiosmtpd's own default otherwise)")
    options = parser.parse_args()

    kwargs = {"hostname": "127.0.0.1", "port": free_port()}
    smtp_kwargs = {"ident": "Corvane test server", "auth_require_tls": False}
    if options.size_limit is not None:
        smtp_kwargs["data_size_limit"] = options.size_limit
    if options.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(options.cert, options.key)
        if options.mode == "starttls":
            smtp_kwargs["tls_context"] = context
            smtp_kwargs["require_starttls"] = True
        else:
            kwargs["ssl_context"] = context
    if options.login:
        user, password = options.login.split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
                  and auth_data.password.decode() == password)
            return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

        smtp_kwargs["authenticator"] = authenticator
        smtp_kwargs["auth_exclude_mechanism"] = ["PLAIN"]

    controller = Controller(Handler(set(options.refuse)), server_hostname="corvane.test", **kwargs,
                            **smtp_kwargs)
    controller.start()
    print("PORT %d" % controller.port, flush=True)
    try:
        deadline = time.monotonic() + options.lifetime
        while time.monotonic() < deadline:
            time.sleep(0.2)
    finally:
        controller.stop()


if __name__ == "__main__":
    sys.exit(main())
