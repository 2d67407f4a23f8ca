#!/usr/bin/env python3
"""A Kerberos realm of its own on loopback and an HTTP server that signs users in with it (Negotiate).

In --dir: krb5.conf and kdc.conf for the realm ZAV.TEST with its KDC on a free loopback port, the
user zav.user (password on standard input) and the service HTTP/<--service-host> in a keytab. The
KDC runs as a child; the user's ticket is taken with kinit into <dir>/ccache. Then the server on
127.0.0.1 answers every path with 401 "WWW-Authenticate: Negotiate" until a request carries a token
the keytab accepts, which gets 200 and a page naming the user. Each request is one JSON line in
--log: the path, whether a token came, and the principal it proved, if any. The port is written to
--port-file once everything is ready; the environment the browser needs (KRB5_CONFIG, KRB5CCNAME)
to <dir>/client.env as NAME=VALUE lines.
"""
import argparse
import base64
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

REALM = "ZAV.TEST"
# The KDC's tools live in sbin, which a user's PATH may lack.
os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_realm(folder, service_host, password):
    kdc_port = free_port()
    krb5_conf = os.path.join(folder, "krb5.conf")
    kdc_conf = os.path.join(folder, "kdc.conf")
    with open(krb5_conf, "w") as f:
        f.write("""[libdefaults]
  default_realm = {realm}
  dns_lookup_realm = false
  dns_lookup_kdc = false
  dns_canonicalize_hostname = false
  rdns = false
  udp_preference_limit = 1
[realms]
  {realm} = {{
    kdc = 127.0.0.1:{port}
  }}
[domain_realm]
  {host} = {realm}
""".format(realm=REALM, port=kdc_port, host=service_host))
    with open(kdc_conf, "w") as f:
        f.write("""[kdcdefaults]
  kdc_ports = {port}
  kdc_tcp_ports = {port}
[realms]
  {realm} = {{
    database_name = {folder}/principal
    key_stash_file = {folder}/stash
    acl_file = {folder}/kadm5.acl
    kdc_ports = {port}
    kdc_tcp_ports = {port}
  }}
[logging]
  kdc = FILE:{folder}/kdc.log
""".format(realm=REALM, port=kdc_port, folder=folder))
    open(os.path.join(folder, "kadm5.acl"), "w").close()
    env = dict(os.environ, KRB5_CONFIG=krb5_conf, KRB5_KDC_PROFILE=kdc_conf,
               KRB5CCNAME="FILE:" + os.path.join(folder, "ccache"),
               KRB5_KTNAME="FILE:" + os.path.join(folder, "http.keytab"))
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.PIPE, "env": env, "check": True}
    subprocess.run(["kdb5_util", "create", "-s", "-r", REALM, "-P", "master-" + password], **quiet)
    subprocess.run(["kadmin.local", "-r", REALM, "-q", "addprinc -pw %s zav.user" % password], **quiet)
    subprocess.run(["kadmin.local", "-r", REALM, "-q", "addprinc -randkey HTTP/%s" % service_host], **quiet)
    subprocess.run(["kadmin.local", "-r", REALM, "-q",
                    "ktadd -k %s HTTP/%s" % (os.path.join(folder, "http.keytab"), service_host)], **quiet)
    kdc = subprocess.Popen(["krb5kdc", "-n", "-r", REALM], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    # The KDC listens once it has read its database; kinit retries a refused connection only briefly.
    deadline = time.time() + 20
    while True:
        kinit = subprocess.run(["kinit", "zav.user@" + REALM], input=(password + "\n").encode(), env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if kinit.returncode == 0:
            break
        if time.time() > deadline:
            kdc.kill()
            raise SystemExit("kinit failed: " + kinit.stderr.decode(errors="replace"))
        time.sleep(0.3)
    with open(os.path.join(folder, "client.env"), "w") as f:
        f.write("KRB5_CONFIG=%s\nKRB5CCNAME=%s\n" % (krb5_conf, env["KRB5CCNAME"]))
    os.environ["KRB5_CONFIG"] = krb5_conf
    os.environ["KRB5_KTNAME"] = env["KRB5_KTNAME"]
    return kdc


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        import gssapi
        header = self.headers.get("Authorization", "")
        entry = {"path": self.path, "token": header.startswith("Negotiate "), "principal": ""}
        answer = None
        if entry["token"]:
            try:
                context = gssapi.SecurityContext(creds=gssapi.Credentials(usage="accept"), usage="accept")
                answer = context.step(base64.b64decode(header[len("Negotiate "):]))
                if context.complete:
                    entry["principal"] = str(context.initiator_name)
            except gssapi.exceptions.GSSError as error:
                entry["error"] = str(error)
        with open(self.server.log_path, "a") as f:
            f.write(json.dumps(entry) + "\n")
        if entry["principal"]:
            body = ("<!doctype html><title>Intranet</title><body style=\"background:#2E8B57\">"
                    "<h1>Signed in as %s</h1></body>" % entry["principal"]).encode()
            self.send_response(200)
            if answer:
                self.send_header("WWW-Authenticate", "Negotiate " + base64.b64encode(answer).decode())
        else:
            body = b"<!doctype html><title>401</title><body style=\"background:#7B3FA0\"><h1>No ticket</h1></body>"
            self.send_response(401)
            self.send_header("WWW-Authenticate", "Negotiate")
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--service-host", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--log", required=True)
    a = p.parse_args()
    password = sys.stdin.readline().strip()
    kdc = make_realm(a.dir, a.service_host, password)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_path = a.log
    open(a.log, "a").close()
    with open(a.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(a.port_file + ".tmp", a.port_file)
    # A test that is killed cannot stop us: end, with the KDC, when the process that started us ends.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        kdc.kill()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: (kdc.kill(), os._exit(0)))
    try:
        server.serve_forever()
    finally:
        kdc.kill()


if __name__ == "__main__":
    sys.exit(main())
