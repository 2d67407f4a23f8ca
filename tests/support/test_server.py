#!/usr/bin/env python3
"""A small scriptable HTTP(S) server for tests, bound to 127.0.0.1 (or another loopback address).

Routes come from a JSON file: {"routes": {"/path": {...}}, "default": {...}}. A route may give
"status", "headers" (object), "body" (text, sent as UTF-8 unless "body_latin1" is true),
"body_hex", "body_file", "body_repeat": [text, count], "redirect" (Location, status 302 unless given),
"set_cookie", "delay" (seconds before answering), "stall" (never answer), "reset" (close at once),
"chunk_delay" (seconds between 64 KiB chunks), "ranges" (answer "Range: bytes=N-" or "bytes=N-M" with 206,
or 416 past the end, honouring If-Range against the route's ETag or Last-Modified header), "cut_after"
(close the connection after that many body bytes), "ignore_if_range" (serve the range whatever If-Range says), "sequence" (a list of routes: the n-th request to
the path gets the n-th, the last one from then on), "basic_auth": {"user", "password", "realm", "refusal"}
(a request without that login gets 401 asking for Basic in the realm, with the refusal as its HTML body).
The path "/redirect/N" always answers with a redirect to "/redirect/N-1"; "/redirect/0" answers 200
with a 200-character body. A POST gets its path's route too, and its line in the log carries the body
it sent as "body". Each request is appended to the log file as one JSON line; with --client-ca
the server asks each client for a certificate (optional) and the line's "client_subject" holds the
common name of the one the client sent, verified against that authority, or "" when it sent none.
The chosen port is written to the port file once the server listens.
"""
import argparse
import base64
import warnings
import os
import json
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def _log(self, body=None):
        entry = {"method": self.command, "path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()}}
        if body is not None:
            entry["body"] = body.decode("utf-8", "replace")
        if self.server.asks_client_certificate:
            entry["client_subject"] = client_common_name(self.connection.getpeercert())
        with lock:
            with open(self.server.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        self._log(self.rfile.read(length) if length > 0 else b"")
        path = self.path.split("?", 1)[0]
        routes = self.server.config.get("routes", {})
        self._send(routes.get(path) or self.server.config.get("default", {"status": 404, "body": ""}))

    def do_GET(self):
        self._log()
        path = self.path.split("?", 1)[0]
        if path.startswith("/redirect/"):
            try:
                n = int(path[len("/redirect/"):])
            except ValueError:
                n = 0
            if n > 0:
                return self._send({"status": 302, "redirect": "/redirect/%d" % (n - 1)})
            return self._send({"status": 200, "body": "r" * 200})
        routes = self.server.config.get("routes", {})
        route = routes.get(path) or routes.get(self.path) or self.server.config.get("default", {"status": 404, "body": ""})
        if "sequence" in route:
            with lock:
                n = self.server.served.get(path, 0)
                self.server.served[path] = n + 1
            route = route["sequence"][min(n, len(route["sequence"]) - 1)]
        auth = route.get("basic_auth")
        if auth and not self._has_login(auth):
            return self._send({"status": 401, "body": auth.get("refusal", ""),
                               "headers": {"WWW-Authenticate": 'Basic realm="%s"' % auth.get("realm", ""),
                                           "Content-Type": "text/html; charset=utf-8"}})
        self._send(route)

    def _has_login(self, auth):
        expected = base64.b64encode(("%s:%s" % (auth["user"], auth["password"])).encode("utf-8")).decode("ascii")
        return self.headers.get("Authorization", "") == "Basic " + expected

    def _range(self, route, length):
        """(first, last) of a range to serve, "unsatisfiable", or None for the whole body."""
        if not route.get("ranges"):
            return None
        asked = self.headers.get("Range", "")
        if not asked.startswith("bytes=") or "," in asked:
            return None
        if_range = self.headers.get("If-Range")
        if if_range is not None and not route.get("ignore_if_range"):
            validators = {v for k, v in route.get("headers", {}).items() if k.lower() in ("etag", "last-modified")}
            if if_range not in validators:
                return None
        first, _, last = asked[len("bytes="):].partition("-")
        try:
            first = int(first)
            last = int(last) if last else length - 1
        except ValueError:
            return None
        if first >= length:
            return "unsatisfiable"
        return first, min(last, length - 1)

    def _body(self, route):
        if "body_hex" in route:
            return bytes.fromhex(route["body_hex"])
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                return f.read()
        if "body_repeat" in route:
            text, count = route["body_repeat"]
            return (text * count).encode("utf-8")
        body = route.get("body", "")
        return body.encode("latin-1" if route.get("body_latin1") else "utf-8")

    def _send(self, route):
        if route.get("stall"):
            time.sleep(3600)
            return
        if route.get("reset"):
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            self.rfile.close()  # its reference would keep the socket open
            self.connection.close()
            return
        if route.get("delay"):
            time.sleep(float(route["delay"]))
        body = self._body(route)
        status = int(route.get("status", 302 if "redirect" in route else 200))
        headers = dict(route.get("headers", {}))
        wanted = self._range(route, len(body))
        if wanted == "unsatisfiable":
            status = 416
            headers["Content-Range"] = "bytes */%d" % len(body)
            body = b""
        elif wanted is not None:
            status = 206
            headers["Content-Range"] = "bytes %d-%d/%d" % (wanted[0], wanted[1], len(body))
            body = body[wanted[0]:wanted[1] + 1]
        self.send_response(status)
        if "redirect" in route:
            headers["Location"] = route["redirect"]
        if "set_cookie" in route:
            headers["Set-Cookie"] = route["set_cookie"]
        headers.setdefault("Content-Length", str(len(body)))
        for k, v in headers.items():
            self.send_header(k, v)
        self.end_headers()
        chunk_delay = float(route.get("chunk_delay", 0))
        view = memoryview(body)
        if "cut_after" in route:
            view = view[:int(route["cut_after"])]
            self.close_connection = True
        try:
            for i in range(0, len(view), 65536):
                self.wfile.write(view[i:i + 65536])
                if chunk_delay:
                    self.wfile.flush()
                    time.sleep(chunk_delay)
        except (BrokenPipeError, ConnectionResetError):
            pass


def client_common_name(certificate):
    for rdn in (certificate or {}).get("subject", ()):
        for key, value in rdn:
            if key == "commonName":
                return value
    return ""


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that refuses our TLS ends the handshake: expected in the tests, not worth a trace.
        if isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
            return
        super().handle_error(request, client_address)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--config", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--host", default="127.0.0.1", help="loopback address to bind, standing for a host of its own")
    p.add_argument("--client-ca", help="ask clients for a certificate from this authority (optional for them)")
    p.add_argument("--tls-version", choices=["1.0", "1.1"],
                   help="speak only this old TLS version (the system's policy would refuse it otherwise)")
    a = p.parse_args()
    with open(a.config, encoding="utf-8") as f:
        config = json.load(f)
    server = Server((a.host, a.port), Handler)
    server.config = config
    server.served = {}
    server.log_path = a.log
    server.asks_client_certificate = bool(a.client_ca)
    open(a.log, "a").close()
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        if a.client_ca:
            # Optional, so that a client that sends none still gets its answer and the log says so.
            ctx.verify_mode = ssl.CERT_OPTIONAL
            ctx.load_verify_locations(a.client_ca)
        if a.tls_version:
            warnings.simplefilter("ignore", DeprecationWarning)
            version = {"1.0": ssl.TLSVersion.TLSv1, "1.1": ssl.TLSVersion.TLSv1_1}[a.tls_version]
            # Security level 0 lets OpenSSL 3 offer the old versions and their SHA-1 signatures at all.
            ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
            ctx.minimum_version = version
            ctx.maximum_version = version
        # The handshake runs in the request thread: a client that stalls it must not block accept().
        server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    with open(a.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(a.port_file + ".tmp", a.port_file)
    # A test that is killed cannot stop its server: end with the process that started us.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
