// Encodes and decodes blurhashes with the npm package blurhash for the C++ codec's cross-check.
// Request on stdin: {"pictures": [{"width", "height", "rgba": hex}], "counts": [[across, down], ...]}.
// Answer: {"pictures": [{"hashes": {"<across>x<down>": text}, "decoded": {"<across>x<down>": hex}}]}.
import { decode, encode } from "blurhash";

const chunks = [];
for await (const chunk of process.stdin) chunks.push(chunk);
const request = JSON.parse(Buffer.concat(chunks).toString("utf8"));

const pictures = request.pictures.map(({ width, height, rgba }) => {
  const pixels = new Uint8ClampedArray(Buffer.from(rgba, "hex"));
  const hashes = {};
  const decoded = {};
  for (const [across, down] of request.counts) {
    const key = `${across}x${down}`;
    hashes[key] = encode(pixels, width, height, across, down);
    decoded[key] = Buffer.from(decode(hashes[key], 24, 24)).toString("hex");
  }
  return { hashes, decoded };
});
process.stdout.write(JSON.stringify({ pictures }));
