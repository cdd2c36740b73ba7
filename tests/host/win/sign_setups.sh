#!/usr/bin/env bash
# Signs copies of the stand-in installer with the test PKI at test time (osslsigncode), beside the
# tests in BIN: the release signer's, another publisher's, the release subject under another CA,
# the release subject self-signed, an unsigned copy and a tampered signed copy (one byte of the DOS
# stub changed after signing). Also copies the other CA's key digest, as openssl computed it.
set -euo pipefail
pki=$1
bin=$2
stub=$bin/setup_stub.exe
for who in release publisher foreign selfsigned; do
  rm -f "$bin/setup-$who.exe"
  osslsigncode sign -certs "$pki/$who.chain" -key "$pki/$who.key" -h sha256 -in "$stub" \
    -out "$bin/setup-$who.exe" >/dev/null
done
cp "$stub" "$bin/setup-unsigned.exe"
cp "$bin/setup-release.exe" "$bin/setup-tampered.exe"
printf 'X' | dd of="$bin/setup-tampered.exe" bs=1 seek=96 conv=notrunc status=none
cp "$pki/otherca.digest" "$bin/otherca.digest"
