// Writes the SFU signal protocol as one .proto file, rebuilt from the message descriptors that the
// pinned npm package @livekit/protocol carries (it ships generated JavaScript, not .proto files).
// Only the messages and enums reachable from SignalRequest and SignalResponse are written; field
// numbers, kinds, labels, oneofs and maps are kept, so the wire format is the package's own.
//
// Usage: node make_signal_proto.mjs <node_modules folder> <output .proto>
import { writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [modules, output] = process.argv.slice(2);
if (!modules || !output) {
  console.error('usage: make_signal_proto.mjs <node_modules> <output.proto>');
  process.exit(2);
}
const require = createRequire(path.join(path.resolve(modules), 'index.js'));
const lk = require('@livekit/protocol');

const scalarNames = {
  1: 'double', 2: 'float', 3: 'int64', 4: 'uint64', 5: 'int32', 6: 'fixed64', 7: 'fixed32', 8: 'bool',
  9: 'string', 12: 'bytes', 13: 'uint32', 15: 'sfixed32', 16: 'sfixed64', 17: 'sint32', 18: 'sint64',
};

const messages = new Map();  // typeName -> message type
const enums = new Map();     // typeName -> enum type
let needsTimestamp = false;

// A field's enum is its enum type (name and values) once the field list is read.
function visitEnum(type) {
  if (!enums.has(type.typeName)) enums.set(type.typeName, type);
  return type.typeName;
}

function visitMessage(type) {
  if (type.typeName.startsWith('google.protobuf.')) {
    if (type.typeName !== 'google.protobuf.Timestamp') throw new Error(`unexpected ${type.typeName}`);
    needsTimestamp = true;
    return type.typeName;
  }
  if (messages.has(type.typeName)) return type.typeName;
  messages.set(type.typeName, type);
  for (const field of type.fields.list()) {
    if (field.kind === 'message') visitMessage(field.T);
    if (field.kind === 'enum') visitEnum(field.T);
    if (field.kind === 'map') {
      if (field.V.kind === 'message') visitMessage(field.V.T);
      if (field.V.kind === 'enum') visitEnum(field.V.T);
    }
  }
  return type.typeName;
}

visitMessage(lk.SignalRequest);
visitMessage(lk.SignalResponse);
// A nested type needs its parent message written too, even where nothing else refers to it.
for (let grown = true; grown;) {
  grown = false;
  for (const name of [...messages.keys(), ...enums.keys()]) {
    const parent = name.slice(0, name.lastIndexOf('.'));
    if (parent === 'livekit' || messages.has(parent)) continue;
    const exported = lk[parent.slice('livekit.'.length).replaceAll('.', '_')];
    if (!exported || exported.typeName !== parent) throw new Error(`no message ${parent}`);
    visitMessage(exported);
    grown = true;
  }
}

// A type named "livekit.A.B" whose parent "livekit.A" is a message is written inside it.
const parentOf = (name) => name.slice(0, name.lastIndexOf('.'));
const shortName = (name) => name.slice(name.lastIndexOf('.') + 1);
const children = new Map();
for (const name of [...messages.keys(), ...enums.keys()]) {
  const parent = messages.has(parentOf(name)) ? parentOf(name) : 'livekit';
  if (!children.has(parent)) children.set(parent, []);
  children.get(parent).push(name);
}

function typeRef(field) {
  switch (field.kind) {
    case 'scalar': return scalarNames[field.T];
    case 'message': return '.' + field.T.typeName;
    case 'enum': return '.' + field.T.typeName;
    default: throw new Error(`kind ${field.kind}`);
  }
}

function writeEnum(name, indent) {
  const type = enums.get(name);
  const lines = [`${indent}enum ${shortName(name)} {`];
  // Several names may share a number in the package's enums.
  const numbers = new Set();
  let aliased = false;
  for (const value of type.values) {
    if (numbers.has(value.no)) aliased = true;
    numbers.add(value.no);
  }
  if (aliased) lines.push(`${indent}  option allow_alias = true;`);
  for (const value of type.values) lines.push(`${indent}  ${value.name} = ${value.no};`);
  lines.push(`${indent}}`);
  return lines;
}

function fieldLine(field, indent) {
  if (field.kind === 'map') {
    const value = field.V.kind === 'scalar' ? scalarNames[field.V.T] : typeRef(field.V);
    return `${indent}map<${scalarNames[field.K]}, ${value}> ${field.name} = ${field.no};`;
  }
  const label = field.repeated ? 'repeated ' : field.opt ? 'optional ' : '';
  const packed = field.repeated && field.kind !== 'message' && scalarNames[field.T] !== 'string' &&
      scalarNames[field.T] !== 'bytes' && !field.packed ? ' [packed = false]' : '';
  return `${indent}${label}${typeRef(field)} ${field.name} = ${field.no}${packed};`;
}

function writeMessage(name, indent) {
  const type = messages.get(name);
  const lines = [`${indent}message ${shortName(name)} {`];
  for (const child of children.get(name) ?? []) {
    lines.push(...(messages.has(child) ? writeMessage(child, indent + '  ') : writeEnum(child, indent + '  ')));
  }
  const written = new Set();
  for (const field of type.fields.list()) {
    if (field.oneof) {
      if (written.has(field.oneof.name)) continue;
      written.add(field.oneof.name);
      lines.push(`${indent}  oneof ${field.oneof.name} {`);
      for (const member of field.oneof.fields) lines.push(fieldLine(member, indent + '    '));
      lines.push(`${indent}  }`);
    } else {
      lines.push(fieldLine(field, indent + '  '));
    }
  }
  lines.push(`${indent}}`);
  return lines;
}

const out = [
  '// Generated at build time from the descriptors of the npm package @livekit/protocol; do not edit.',
  'syntax = "proto3";',
  'package livekit;',
  'option optimize_for = CODE_SIZE;',
];
if (needsTimestamp) out.push('import "google/protobuf/timestamp.proto";');
for (const name of children.get('livekit')) {
  out.push(...(messages.has(name) ? writeMessage(name, '') : writeEnum(name, '')));
}
writeFileSync(output, out.join('\n') + '\n');
