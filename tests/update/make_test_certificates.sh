#!/usr/bin/env bash
# Makes a throwaway certificate authority and the server certificates the update client's
# tests use, all in the folder given:
#   ca.pem                        the authority the client is told to trust
#   trusted.pem/.key              for 127.0.0.1 and localhost, signed by it
#   wrong-name.pem/.key           for solvane.invalid only, signed by it
#   untrusted.pem/.key            for 127.0.0.1, signed by an authority nobody trusts
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"

make_authority() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" \
        -keyout "$1.key" -out "$1.pem" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        2>/dev/null
}

make_server() {
    local name=$1 authority=$2 names=$3
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$name" -keyout "$name.key" -out "$name.csr" 2>/dev/null
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" > "$name.ext"
    openssl x509 -req -in "$name.csr" -CA "$authority.pem" -CAkey "$authority.key" -CAcreateserial \
        -days 2 -extfile "$name.ext" -out "$name.pem" 2>/dev/null
    rm -f "$name.csr" "$name.ext"
}

make_authority ca "Solvane test authority"
make_authority stranger "Somebody else's authority"
make_server trusted ca "IP:127.0.0.1,DNS:localhost"
make_server wrong-name ca "DNS:solvane.invalid"
make_server untrusted stranger "IP:127.0.0.1,DNS:localhost"
