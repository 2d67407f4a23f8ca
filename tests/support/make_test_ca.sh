#!/bin/sh
# Makes a throw-away certificate authority and a server certificate for 127.0.0.1 and localhost, for
# the loopback addresses 127.0.0.2 to 127.0.0.9, where tests run servers that stand for other hosts,
# and for zav.test (a name that only a test's proxy resolves).
# Usage: make_test_ca.sh DIR [NAME [faults]]  ->  DIR/NAME-ca.pem, DIR/NAME-server.pem, DIR/NAME-server.key
# With "faults", also server certificates (same key) that no client may accept:
#   NAME-expired.pem, NAME-not-yet-valid.pem, NAME-wrong-host.pem, NAME-client-only.pem (all from the
#   authority) and NAME-self-signed.pem.
set -eu
dir=$1
name=${2:-test}
faults=${3:-}
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj "/CN=$name test authority" \
  -keyout "$name-ca.key" -out "$name-ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$name-server.key" -out "$name-server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost,IP:127.0.0.2,IP:127.0.0.3,IP:127.0.0.4,IP:127.0.0.5,IP:127.0.0.6,IP:127.0.0.7,IP:127.0.0.8,IP:127.0.0.9,DNS:zav.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$name-ext.cnf"
openssl x509 -req -in "$name-server.csr" -CA "$name-ca.pem" -CAkey "$name-ca.key" -CAcreateserial -days 3 \
  -extfile "$name-ext.cnf" -out "$name-server.pem" 2>/dev/null

if [ "$faults" = faults ]; then
  # "openssl ca" is the one command of this OpenSSL that sets both ends of the validity freely.
  mkdir -p "$name-ca-db"
  : > "$name-ca-db/index.txt"
  echo 1000 > "$name-ca-db/serial"
  cat > "$name-ca.cnf" <<CNF
[ca]
default_ca = test
[test]
dir = $name-ca-db
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
certificate = $name-ca.pem
private_key = $name-ca.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
CNF
  # fault start end extensions
  sign() {
    printf '%b' "$4" > "$name-$1.cnf"
    openssl ca -batch -notext -config "$name-ca.cnf" -in "$name-server.csr" -out "$name-$1.pem" \
      -startdate "$2" -enddate "$3" -extfile "$name-$1.cnf" 2>/dev/null
    rm -f "$name-$1.cnf"
  }
  good='subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n'
  sign expired 20200101000000Z 20200201000000Z "${good}extendedKeyUsage=serverAuth\n"
  sign not-yet-valid 20400101000000Z 20410101000000Z "${good}extendedKeyUsage=serverAuth\n"
  sign wrong-host "$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)" "$(date -u -d '+3 days' +%Y%m%d%H%M%SZ)" \
    'subjectAltName=DNS:wrong-host.example.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n'
  sign client-only "$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)" "$(date -u -d '+3 days' +%Y%m%d%H%M%SZ)" \
    "${good}extendedKeyUsage=clientAuth\n"
  # Valid in every other way, but vouched for by nobody but itself.
  openssl req -x509 -new -key "$name-server.key" -days 3 -subj "/CN=127.0.0.1" -out "$name-self-signed.pem" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -addext "extendedKeyUsage=serverAuth" 2>/dev/null
  rm -rf "$name-ca-db" "$name-ca.cnf"
fi
rm -f "$name-server.csr" "$name-ext.cnf"
