// Independent reference for the call keys and media frames: reads one JSON request on stdin and
// answers on stdout, everything in hex, using @noble/hashes and @noble/ciphers.
//
// Request: { "frameKeys": [{seed, room, user, device, version}], "ratchets": [{seed, steps}],
//            "open": [{key, codec, frame}], "seal": [{key, codec, payload, iv, keyIndex}] }
// Answer:  { "frameKeys": [{key}], "ratchets": [{seeds: [...]}], "open": [{payload | null}],
//            "seal": [{frame}] }
import { hkdf } from '@noble/hashes/hkdf.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { gcm } from '@noble/ciphers/aes.js';

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const bin = (text) => new Uint8Array(Buffer.from(text, 'hex'));
const utf8 = (text) => new TextEncoder().encode(text);

// Leading bytes that stay clear: Opus 1; VP8 10 on a keyframe (low bit of the first byte 0), else 3.
const clearBytes = (codec, body) => {
  const wanted = codec === 'opus' ? 1 : codec === 'vp8' ? (body.length > 0 && (body[0] & 1) === 0 ? 10 : 3) : 0;
  return Math.min(wanted, body.length);
};

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const request = JSON.parse(input);
  const answer = {};
  answer.frameKeys = (request.frameKeys ?? []).map(({ seed, room, user, device, version }) => ({
    key: hex(hkdf(sha256, bin(seed), utf8(`${room}${user}${device}${version}`), utf8('ravok:livekit:framekey:v1'), 32)),
  }));
  answer.ratchets = (request.ratchets ?? []).map(({ seed, steps }) => {
    const seeds = [];
    let current = bin(seed);
    for (let i = 0; i < steps; i++) {
      current = hkdf(sha256, current, utf8('ravok:voice:seedratchet'), utf8('ravok:voice:seedratchet:v1'), 32);
      seeds.push(hex(current));
    }
    return { seeds };
  });
  // frame = clear ‖ ciphertext ‖ tag(16) ‖ iv(12) ‖ key index(1); the clear bytes are the AAD.
  answer.open = (request.open ?? []).map(({ key, codec, frame }) => {
    const bytes = bin(frame);
    const body = bytes.subarray(0, bytes.length - 29);
    const sealed = bytes.subarray(0, bytes.length - 13);
    const iv = bytes.subarray(bytes.length - 13, bytes.length - 1);
    const clear = clearBytes(codec, body);
    try {
      const plain = gcm(bin(key), iv, body.subarray(0, clear)).decrypt(sealed.subarray(clear));
      return { payload: hex(body.subarray(0, clear)) + hex(plain) };
    } catch {
      return { payload: null };
    }
  });
  answer.seal = (request.seal ?? []).map(({ key, codec, payload, iv, keyIndex }) => {
    const body = bin(payload);
    const clear = clearBytes(codec, body);
    const sealed = gcm(bin(key), bin(iv), body.subarray(0, clear)).encrypt(body.subarray(clear));
    return { frame: hex(body.subarray(0, clear)) + hex(sealed) + iv + hex([keyIndex]) };
  });
  process.stdout.write(JSON.stringify(answer));
});
