#!/usr/bin/env bash
# Makes the test PKI of the installer check in DIR (once; an existing one is kept): a root CA, the
# issuing CA whose key the test build accepts, another CA under the same root, and four code-signing
# certificates: the release signer's, another publisher's (same CA), the release subject under the
# other CA, and the release subject self-signed. Subjects are PrintableString (Wine counts the NUL of
# a UTF8String value). Prints the SHA-256 of the issuing CA's DER SubjectPublicKeyInfo.
# These are test values only; a release build names its own signer and CA digest.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
if [ ! -f done ]; then
  cat >openssl.cnf <<'CNF'
[req]
distinguished_name = dn
string_mask = default
prompt = no
[dn]
CN = unused
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
CNF
  release="/C=XX/ST=Test Province/L=Test Town/O=Ravok Test Publisher/CN=Ravok Test Release"
  key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key" 2>/dev/null; }
  selfsigned() {  # name subject extension
    key "$1"
    openssl req -config openssl.cnf -new -x509 -key "$1.key" -subj "$2" -days 3650 -extensions "$3" \
      -set_serial "0x$(openssl rand -hex 8)" -out "$1.pem"
  }
  issued() {  # name subject issuer extension
    key "$1"
    openssl req -config openssl.cnf -new -key "$1.key" -subj "$2" -out "$1.csr"
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -set_serial "0x$(openssl rand -hex 8)" \
      -days 3650 -extfile openssl.cnf -extensions "$4" -out "$1.pem" 2>/dev/null
  }
  selfsigned root "/C=XX/O=Ravok Test PKI/CN=Ravok Test Root" ca
  issued issuing "/C=XX/O=Ravok Test PKI/CN=Ravok Test Issuing CA" root ca
  issued otherca "/C=XX/O=Ravok Test PKI/CN=Ravok Test Other CA" root ca
  issued release "$release" issuing leaf
  issued publisher "/C=XX/ST=Test Province/L=Test Town/O=Another Publisher/CN=Another Release" issuing leaf
  issued foreign "$release" otherca leaf
  selfsigned selfsigned "$release" leaf
  cat release.pem issuing.pem root.pem >release.chain
  cat publisher.pem issuing.pem root.pem >publisher.chain
  cat foreign.pem otherca.pem root.pem >foreign.chain
  cp selfsigned.pem selfsigned.chain
  spki() { openssl x509 -in "$1.pem" -pubkey -noout | openssl pkey -pubin -outform DER | openssl dgst -sha256 -r | cut -c1-64; }
  spki issuing >issuing.digest
  spki otherca >otherca.digest
  touch done
fi
tr -d '\n' <issuing.digest
