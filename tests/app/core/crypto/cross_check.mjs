// Independent reference for the crypto tests: reads one JSON request on stdin and answers on
// stdout with the results of the @noble implementations. Everything is hex. One process serves a
// whole batch so that the test stays fast.
//
// Request:  { "mlkem": [{seed, msg, tamper}], "hkdf": [{ikm, salt, info, length}],
//             "ed25519": [{seed, message}], "x25519": [{privateKey, peerPrivateKey}] }
// Answer: the same lists, each item holding the reference outputs.
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';
import { hkdf } from '@noble/hashes/hkdf.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { ed25519, x25519 } from '@noble/curves/ed25519.js';

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const bin = (text) => new Uint8Array(Buffer.from(text, 'hex'));

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const request = JSON.parse(input);
  const answer = {};
  answer.mlkem = (request.mlkem ?? []).map(({ seed, msg, tamper }) => {
    const { publicKey, secretKey } = ml_kem768.keygen(bin(seed));
    const { cipherText, sharedSecret } = ml_kem768.encapsulate(publicKey, bin(msg));
    const decapsulated = ml_kem768.decapsulate(cipherText, secretKey);
    const tampered = Uint8Array.from(cipherText);
    tampered[tamper % tampered.length] ^= 0x01;
    const rejected = ml_kem768.decapsulate(tampered, secretKey);
    return {
      publicKey: hex(publicKey), cipherText: hex(cipherText), sharedSecret: hex(sharedSecret),
      decapsulated: hex(decapsulated), tampered: hex(tampered), rejected: hex(rejected),
    };
  });
  answer.hkdf = (request.hkdf ?? []).map(({ ikm, salt, info, length }) => ({
    okm: hex(hkdf(sha256, bin(ikm), bin(salt), bin(info), length)),
  }));
  answer.ed25519 = (request.ed25519 ?? []).map(({ seed, message }) => {
    const publicKey = ed25519.getPublicKey(bin(seed));
    const signature = ed25519.sign(bin(message), bin(seed));
    return { publicKey: hex(publicKey), signature: hex(signature) };
  });
  answer.x25519 = (request.x25519 ?? []).map(({ privateKey, peerPrivateKey }) => {
    const peerPublicKey = x25519.getPublicKey(bin(peerPrivateKey));
    return {
      publicKey: hex(x25519.getPublicKey(bin(privateKey))),
      peerPublicKey: hex(peerPublicKey),
      shared: hex(x25519.getSharedSecret(bin(privateKey), peerPublicKey)),
    };
  });
  process.stdout.write(JSON.stringify(answer));
});
