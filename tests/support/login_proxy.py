#!/usr/bin/env python3
"""A forward proxy for tests that asks for a login as office proxies do: every request without the
right Basic login, a wrong one included, gets 407 with a Proxy-Authenticate challenge. CONNECT is
tunnelled; plain http requests are forwarded with one request per connection.

Usage: login_proxy.py PORT USER PASSWORD LOGFILE [HOSTS_FILE]
HOSTS_FILE holds "address name" lines: names the proxy alone resolves. Each request read is logged
as "Request (file descriptor N): METHOD TARGET", each answer as "Answer N: STATUS", a refusal with
what the request carried: "Answer N: 407 no login" or "Answer N: 407 wrong login".
"""
import base64
import socket
import socketserver
import sys
import threading

port, user, password, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
hosts = {}
if len(sys.argv) > 5:
    with open(sys.argv[5]) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and not parts[0].startswith("#"):
                for name in parts[1:]:
                    hosts.setdefault(name.lower(), parts[0])
expected = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
log_lock = threading.Lock()


def log(line):
    with log_lock, open(log_path, "a") as f:
        f.write(line + "\n")


def relay(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        try:
            target.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def split_host(authority, default_port):
    host, colon, port_text = authority.rpartition(":")
    if not colon or not port_text.isdigit():
        host, port_text = authority, ""
    return hosts.get(host.lower(), host), int(port_text) if port_text else default_port


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        head = b""
        while b"\r\n\r\n" not in head:
            data = conn.recv(4096)
            if not data:
                return
            head += data
        head, _, rest = head.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        method, target, version = lines[0].split(" ", 2)
        fields = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        log(f"Request (file descriptor {conn.fileno()}): {method} {target}")
        if fields.get("proxy-authorization") != expected:
            carried = "wrong login" if "proxy-authorization" in fields else "no login"
            log(f"Answer {conn.fileno()}: 407 {carried}")
            conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Basic realm=\"office\"\r\n"
                         b"Content-Length: 0\r\nConnection: close\r\n\r\n")
            return
        if method == "CONNECT":
            upstream = socket.create_connection(split_host(target, 443), timeout=10)
            upstream.settimeout(None)
            log(f"Answer {conn.fileno()}: 200")
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if rest:
                upstream.sendall(rest)
        else:
            scheme, _, remainder = target.partition("://")
            authority, slash, path = remainder.partition("/")
            upstream = socket.create_connection(split_host(authority, 80), timeout=10)
            upstream.settimeout(None)
            kept = [f"{method} {slash}{path} {version}"]
            kept += [line for line in lines[1:] if line.split(":")[0].strip().lower()
                     not in ("proxy-authorization", "proxy-connection", "connection")]
            kept.append("Connection: close")
            upstream.sendall(("\r\n".join(kept) + "\r\n\r\n").encode("latin-1") + rest)
            log(f"Answer {conn.fileno()}: forwarded")
        back = threading.Thread(target=relay, args=(upstream, conn), daemon=True)
        back.start()
        relay(conn, upstream)
        back.join()
        upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", port), Handler) as server:
    server.serve_forever()
