// Independent reference for the session agreement: the hybrid secret and the associated data of a
// first message, computed with @noble from the private keys and the injected randomness, for the
// initiator and for the responder. Everything is hex.
//
// Request: { "hybrid": [{ aSigningSeed, aAgreement, bSigningSeed, bAgreement, bWeekly, bOneTime,
//            bPqSeed, ephemeral, kemSeed, aUser, aDevice, bUser, bDevice }] } (bOneTime may be "")
// Answer:  { "hybrid": [{ secret, responderSecret, associatedData, ciphertext, ephemeralKey }] }
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';
import { hkdf } from '@noble/hashes/hkdf.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { ed25519, x25519 } from '@noble/curves/ed25519.js';

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const bin = (text) => new Uint8Array(Buffer.from(text, 'hex'));
const concat = (...parts) => new Uint8Array(Buffer.concat(parts.map((p) => Buffer.from(p))));
const encoded = (type, raw) => concat([type], raw);
const uuid = (text) => bin(text.replaceAll('-', ''));
const be32 = (n) => { const b = Buffer.alloc(4); b.writeUInt32BE(n); return b; };
const secretOf = (agreements, kem) =>
  hkdf(sha256, concat(new Uint8Array(32).fill(0xff), ...agreements, kem), new Uint8Array(32),
    new TextEncoder().encode('Ravok_CURVE25519_SHA-256_ML-KEM-768'), 32);

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const request = JSON.parse(input);
  const hybrid = request.hybrid.map((c) => {
    const x = (priv) => x25519.getPublicKey(bin(priv));
    const pq = ml_kem768.keygen(bin(c.bPqSeed));
    const { cipherText, sharedSecret } = ml_kem768.encapsulate(pq.publicKey, bin(c.kemSeed));
    const dh = (priv, pub) => x25519.getSharedSecret(bin(priv), pub);
    const initiator = [dh(c.aAgreement, x(c.bWeekly)), dh(c.ephemeral, x(c.bAgreement)), dh(c.ephemeral, x(c.bWeekly))];
    const responder = [dh(c.bWeekly, x(c.aAgreement)), dh(c.bAgreement, x(c.ephemeral)), dh(c.bWeekly, x(c.ephemeral))];
    if (c.bOneTime) {
      initiator.push(dh(c.ephemeral, x(c.bOneTime)));
      responder.push(dh(c.bOneTime, x(c.ephemeral)));
    }
    const associatedData = concat(
      encoded(2, ed25519.getPublicKey(bin(c.aSigningSeed))), encoded(1, x(c.aAgreement)),
      encoded(2, ed25519.getPublicKey(bin(c.bSigningSeed))), encoded(1, x(c.bAgreement)),
      sha256(encoded(0x10, pq.publicKey)), uuid(c.aUser), be32(c.aDevice), uuid(c.bUser), be32(c.bDevice));
    return {
      secret: hex(secretOf(initiator, sharedSecret)),
      responderSecret: hex(secretOf(responder, ml_kem768.decapsulate(cipherText, pq.secretKey))),
      associatedData: hex(associatedData), ciphertext: hex(cipherText), ephemeralKey: hex(encoded(1, x(c.ephemeral))),
    };
  });
  process.stdout.write(JSON.stringify({ hybrid }));
});
