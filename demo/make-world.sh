#!/bin/sh
# Makes the launcher's whole local world in one folder: a certificate authority and a server
# certificate, a signing key, the portal pages, the print host's documents, a signed update
# package, a fresh program folder and an nginx configuration serving all of it on 127.0.0.1.
#
# Usage: demo/make-world.sh BUILD_DIR OUTDIR [--autoprint NAME] [--host NAME]
#   BUILD_DIR   the build folder whose app/ is the program folder to copy
#   OUTDIR      made afresh; afterwards it holds
#                 world.env    the programs' endpoint variables and the demo's own (shell syntax)
#                 nginx.conf   start with: nginx -p OUTDIR -c OUTDIR/nginx.conf -e OUTDIR/logs/error.log
#                 app/         a fresh program folder, version 1.0
#                 www/         portal, print and update sites; logs/access.log once nginx runs
#   --autoprint NAME   the viewer login page asks for a print of NAME on load (tests use it)
#   --host NAME        the endpoints name this host instead of 127.0.0.1, and the certificate names it
#                      too (the proxy test serves the world under a name only its proxy resolves)
#   --pdf FILE         the program folder's document viewer script, in place of the shipped one; the
#                      update package carries it too, so the installed 1.1 opens documents alike
#   --package-seconds N  nginx sends the 1.1 package slowly enough that its download takes about N
#                      seconds, so the offer's progress bar can be watched (the demo uses it)
set -eu

here=$(cd "$(dirname "$0")" && pwd -P)
source_dir=$(dirname "$here")
[ $# -ge 2 ] || { sed -n '2,20p' "$0" >&2; exit 2; }
build=$(cd "$1" && pwd -P)
out=$2
shift 2
autoprint=
host=127.0.0.1
viewer=
package_seconds=
while [ $# -gt 0 ]; do
    case $1 in
    --autoprint) autoprint=${2:?--autoprint needs a name} ;;
    --host) host=${2:?--host needs a name} ;;
    --pdf) viewer=${2:?--pdf needs a file} ;;
    --package-seconds) package_seconds=${2:?--package-seconds needs a number} ;;
    *) echo "make-world: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
case $package_seconds in
    '') ;;
    *[!0-9]* | 0*) echo "make-world: --package-seconds needs a whole number above 0" >&2; exit 2 ;;
esac
if [ -n "$viewer" ]; then
    [ -f "$viewer" ] || { echo "make-world: no viewer script at $viewer" >&2; exit 2; }
    viewer=$(cd "$(dirname "$viewer")" && pwd -P)/$(basename "$viewer")
fi
[ -x "$build/app/zav" ] || { echo "make-world: no program folder at $build/app (build first)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd -P)
mkdir -p "$out/tls" "$out/keys" "$out/logs" "$out/tmp" "$out/www/portal" "$out/www/print" "$out/www/update"

# Free ports on 127.0.0.1: five portal bases (https), the print host and the update server (http).
# Word splitting wanted: seven port numbers.
# shellcheck disable=SC2046
set -- $(python3 - <<'EOF'
import socket
socks = []
for _ in range(7):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
EOF
)
primary_port=$1 mirror1_port=$2 mirror2_port=$3 eu_port=$4 intl_port=$5 print_port=$6 update_port=$7

# Certificates: a local authority, and one server certificate for 127.0.0.1 used by every base.
(
    cd "$out/tls"
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=ZAV demo authority" \
        -keyout ca.key -out ca.pem \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
    names=IP:127.0.0.1,DNS:localhost
    [ "$host" = 127.0.0.1 ] || names="$names,DNS:$host"
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" >ext.cnf
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile ext.cnf \
        -out server.pem 2>/dev/null
    rm -f server.csr ext.cnf ca.srl
)

minisign -G -W -p "$out/keys/demo.pub" -s "$out/keys/demo.sec" >/dev/null
public_key=$(sed -n 2p "$out/keys/demo.pub")

base() { printf 'https://%s:%s' "$host" "$1"; }
primary=$(base "$primary_port") mirror1=$(base "$mirror1_port") mirror2=$(base "$mirror2_port")
eu=$(base "$eu_port") intl=$(base "$intl_port")
print_base="http://$host:$print_port/"
update_base="http://$host:$update_port"

# Portal pages, the same on every base; each page says which base served it.
cp -R "$here/www/." "$out/www/portal/"
python3 - "$out/www/portal/run_type.txt" "$primary" <<'EOF'
import json, sys
path, url = sys.argv[1], sys.argv[2]
with open(path, "w") as f:
    json.dump({"url": url, "about": "run-type document of the ZAV demo portal: launchers in ru-RU use this base"}, f)
    f.write("\n")
EOF
cat >"$out/www/portal/servers.json" <<EOF
{"$primary": "primary", "$mirror1": "first mirror", "$mirror2": "second mirror", "$eu": "EU", "$intl": "international"}
EOF
if [ -n "$autoprint" ]; then
    printf '{"filename": "%s"}\n' "$autoprint" >"$out/www/portal/autoprint.json"
fi

# The print host's documents.
pdf() { python3 "$here/make_pdf.py" "$out/www/print/$1.pdf" "$2" "$3" "$4" "$5"; }
pdf doc-42 "Document 42" "This PDF came from the demo print host." "The launcher downloaded it into its program folder," \
    "handed it to the viewer named pdf, and deletes it ten seconds later."
pdf invoice-7 "Invoice 7" "Demo invoice: 3 items, nothing to pay." "Printed through Console::{\"action\":\"print\"}." \
    "A second document, to try two prints in a row."
pdf report-2024 "Annual report" "A third demo document." "Its name has a dash and digits," "like most portal documents."

# A fresh program folder at version 1.0.
mkdir -p "$out/app"
tar -C "$build/app" -chf - --exclude=./settings.ini --exclude='./update.zip*' --exclude=./update.log \
    --exclude=./appdata --exclude='./*.pdf' . | tar -C "$out/app" -xf -
printf '[program]\nversion_major=1\nversion_minor=0\n' >"$out/app/settings.ini"
if [ -n "$viewer" ]; then
    rm -f "$out/app/pdf"
    cp "$viewer" "$out/app/pdf"
    chmod 755 "$out/app/pdf"
fi

# The update server: version 1.1 built from the same program folder, signed with the demo key; and a
# version 1.2 whose package was changed after signing, for trying a refused package.
"$source_dir/tools/make-update" --from "$out/app" --version 1.1 --url "$update_base/update.zip" \
    --secret-key "$out/keys/demo.sec" --public-key "$out/keys/demo.pub" --out "$out/www/update" >/dev/null
"$source_dir/tools/make-update" --from "$out/app" --version 1.2 --url "$update_base/update-1.2-tampered.zip" \
    --secret-key "$out/keys/demo.sec" --out "$out/tmp/v1.2" >/dev/null
python3 - "$out/tmp/v1.2/update.zip" "$out/www/update/update-1.2-tampered.zip" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x01
open(sys.argv[2], "wb").write(data)
EOF
cp "$out/tmp/v1.2/upd.json" "$out/www/update/upd-1.2-tampered.json"
cp "$out/www/update/upd.json" "$out/www/update/upd-1.1.json"
rm -rf "$out/tmp/v1.2"

# nginx: one server per base, all with the same pages; plain http for the print host and updates.
portal_server() {
    cat <<EOF
    server {
        listen 127.0.0.1:$1 ssl;
        ssl_certificate $out/tls/server.pem;
        ssl_certificate_key $out/tls/server.key;
        root $out/www/portal;
        index index.html;
        add_header Cache-Control "no-store" always;
        log_not_found off;
        location /beacon/ { return 204; }
    }
EOF
}
{
    cat <<EOF
worker_processes 1;
pid $out/nginx.pid;
error_log $out/logs/error.log warn;
events { worker_connections 256; }
http {
    types {
        text/html html php;
        text/css css;
        application/javascript js;
        application/json json;
        text/plain txt;
        image/svg+xml svg;
        application/pdf pdf;
        application/zip zip;
    }
    default_type application/octet-stream;
    charset utf-8;
    charset_types text/css text/plain application/json application/javascript;
    # Milliseconds since the epoch: tests and benchmarks read load times from here.
    log_format timed '\$msec \$server_port "\$request" \$status \$body_bytes_sent';
    access_log $out/logs/access.log timed;
    client_body_temp_path $out/tmp/body;
    proxy_temp_path $out/tmp/proxy;
    fastcgi_temp_path $out/tmp/fastcgi;
    uwsgi_temp_path $out/tmp/uwsgi;
    scgi_temp_path $out/tmp/scgi;
    sendfile on;
EOF
    for port in "$primary_port" "$mirror1_port" "$mirror2_port" "$eu_port" "$intl_port"; do
        portal_server "$port"
    done
    cat <<EOF
    server {
        listen 127.0.0.1:$print_port;
        root $out/www/print;
    }
    server {
        listen 127.0.0.1:$update_port;
        root $out/www/update;
        add_header Cache-Control "no-store" always;
EOF
    if [ -n "$package_seconds" ]; then
        package_size=$(wc -c <"$out/www/update/update.zip")
        cat <<EOF
        location = /update.zip {
            limit_rate $((package_size / package_seconds + 1));
        }
EOF
    fi
    cat <<EOF
    }
}
EOF
} >"$out/nginx.conf"

cat >"$out/world.env" <<EOF
ZAV_PRIMARY_PORTAL_URL=$primary
ZAV_MIRROR_PORTAL_URL_1=$mirror1
ZAV_MIRROR_PORTAL_URL_2=$mirror2
ZAV_EU_PORTAL_URL=$eu
ZAV_INTL_PORTAL_URL=$intl
ZAV_RUN_TYPE_URL=$primary/run_type.txt
ZAV_PRINT_BASE_URL=$print_base
ZAV_UPDATE_MANIFEST_URL=$update_base/upd.json
ZAV_CA_BUNDLE=$out/tls/ca.pem
ZAV_UPDATE_PUBLIC_KEY=$public_key
DEMO_WORLD=$out
DEMO_ACCESS_LOG=$out/logs/access.log
EOF
