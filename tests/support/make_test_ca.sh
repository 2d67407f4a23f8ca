#!/bin/sh
# Makes a throw-away certificate authority and a server certificate for 127.0.0.1 and localhost.
# Usage: make_test_ca.sh DIR [NAME]  ->  DIR/NAME-ca.pem, DIR/NAME-server.pem, DIR/NAME-server.key
set -eu
dir=$1
name=${2:-test}
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj "/CN=$name test authority" \
  -keyout "$name-ca.key" -out "$name-ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$name-server.key" -out "$name-server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$name-ext.cnf"
openssl x509 -req -in "$name-server.csr" -CA "$name-ca.pem" -CAkey "$name-ca.key" -CAcreateserial -days 3 \
  -extfile "$name-ext.cnf" -out "$name-server.pem" 2>/dev/null
rm -f "$name-server.csr" "$name-ext.cnf"
