#!/bin/sh
# Makes a client certificate signed by a test authority (from make_test_ca.sh) and puts it, with its
# key, into a user's NSS database, where the browser engine looks for client certificates on Linux.
# Usage: make_client_nssdb.sh CA_PEM CA_KEY COMMON_NAME HOME  ->  HOME/.pki/nssdb
set -eu
ca=$1
ca_key=$2
name=$3
home=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl req -newkey rsa:2048 -nodes -subj "/CN=$name" -keyout "$work/client.key" -out "$work/client.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth\n' > "$work/ext.cnf"
openssl x509 -req -in "$work/client.csr" -CA "$ca" -CAkey "$ca_key" -CAcreateserial -CAserial "$work/ca.srl" \
  -days 3 -extfile "$work/ext.cnf" -out "$work/client.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/client.key" -in "$work/client.pem" -name "$name" -passout pass: \
  -out "$work/client.p12"
db="$home/.pki/nssdb"
mkdir -p "$db"
certutil -N -d "sql:$db" --empty-password
pk12util -i "$work/client.p12" -d "sql:$db" -W "" >/dev/null
