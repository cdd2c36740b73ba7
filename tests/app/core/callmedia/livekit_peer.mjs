// A LiveKit peer for the call tests: LiveKit's own client (@livekit/rtc-node, its Rust SDK over
// libwebrtc) joins a room, publishes a sine as its microphone and keeps what it hears of every
// audio track, 48 kHz mono 16-bit, in a file of its own per publisher. It reports on stdout, one
// JSON object a line: {"event":"ready"} once the binding loaded, "connected", "participant",
// "track" (each subscribed track: publisher, sid, whether it is declared encrypted), "frames"
// (per track, at most every 200 ms), "encryption" (a track's frame cryptor state), "failed" and
// "left". It leaves on "leave" or the end of its standard input.
//
// Usage: node livekit_peer.mjs --url URL --token TOKEN --tone HZ --out DIR [--shared-key HEX]
import { createWriteStream } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const say = (event, fields = {}) => process.stdout.write(JSON.stringify({ event, ...fields }) + '\n');

let lk;
try {
  lk = await import('@livekit/rtc-node');
} catch (error) {
  say('unavailable', { error: String(error?.message ?? error) });
  process.exit(3);
}
const { Room, RoomEvent, AudioSource, AudioFrame, AudioStream, LocalAudioTrack, TrackPublishOptions, TrackSource,
  TrackKind, EncryptionType, dispose } = lk;
say('ready');

const rate = 48000;
const tone = Number(args.tone ?? 0);
const options = { autoSubscribe: true, dynacast: false };
if (args['shared-key']) {
  options.encryption = {
    encryptionType: EncryptionType.GCM,
    keyProviderOptions: { sharedKey: Buffer.from(args['shared-key'], 'hex') },
  };
}

const room = new Room();
let leaving = false;
const streams = [];
room.on(RoomEvent.ParticipantConnected, (participant) => say('participant', { identity: participant.identity }));
room.on(RoomEvent.TrackSubscribed, (track, publication, participant) => {
  say('track', {
    identity: participant.identity,
    sid: publication.sid,
    kind: track.kind === TrackKind.KIND_AUDIO ? 'audio' : 'video',
    encrypted: publication.encryptionType === EncryptionType.GCM,
  });
  if (track.kind !== TrackKind.KIND_AUDIO) return;
  const file = createWriteStream(path.join(args.out, `${participant.identity.replaceAll(':', '_')}.raw`));
  const stream = new AudioStream(track, rate, 1);
  streams.push(stream);
  (async () => {
    let frames = 0;
    let told = 0;
    for await (const frame of stream) {
      file.write(Buffer.from(frame.data.buffer, frame.data.byteOffset, frame.data.byteLength));
      frames += 1;
      const now = Date.now();
      if (now - told >= 200) {
        told = now;
        say('frames', { identity: participant.identity, sid: publication.sid, frames });
      }
    }
    say('frames', { identity: participant.identity, sid: publication.sid, frames });
    file.end();
  })().catch((error) => say('failed', { error: String(error?.message ?? error) }));
});
room.on(RoomEvent.ParticipantEncryptionStatusChanged, (encrypted, participant) =>
  say('encryption', { identity: participant.identity, encrypted }));
room.on(RoomEvent.Disconnected, (reason) => {
  if (!leaving) say('disconnected', { reason });
});

try {
  await room.connect(args.url, args.token, options);
} catch (error) {
  say('failed', { error: String(error?.message ?? error) });
  process.exit(1);
}
if (options.encryption) room.e2eeManager?.setEnabled(true);
say('connected', { identity: room.localParticipant.identity });
for (const participant of room.remoteParticipants.values()) say('participant', { identity: participant.identity });

// The microphone: a sine of amplitude 0.3, 10 ms a frame, paced by the source's own queue.
const source = new AudioSource(rate, 1);
const track = LocalAudioTrack.createAudioTrack('tone', source);
const publish = new TrackPublishOptions();
publish.source = TrackSource.SOURCE_MICROPHONE;
await room.localParticipant.publishTrack(track, publish);
say('published');
let sample = 0;
const sending = (async () => {
  while (!leaving) {
    const data = new Int16Array(rate / 100);
    for (let i = 0; i < data.length; i += 1, sample += 1) {
      data[i] = Math.round(0.3 * 32767 * Math.sin((2 * Math.PI * tone * sample) / rate));
    }
    await source.captureFrame(new AudioFrame(data, rate, 1, data.length));
  }
})();

const leave = async () => {
  if (leaving) return;
  leaving = true;
  await sending.catch(() => {});
  for (const stream of streams) stream.cancel?.();
  await room.disconnect();
  say('left');
  await dispose();
  process.exit(0);
};
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (line.trim() === 'leave') leave();
}).on('close', leave);
process.on('SIGTERM', leave);
