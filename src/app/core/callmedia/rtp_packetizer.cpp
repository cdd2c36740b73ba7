/*
 * Turns one encoded frame into complete RTP packets, held as byte arrays. The free functions size
 * and write the fixed header and the optional audio level block, and the packetizer adds the video
 * descriptor and splits the frame around them. Its sequence and picture counters advance as
 * packets are made, so frames must be passed in sending order.
 */
#include "core/callmedia/rtp_packetizer.h"

#include <algorithm>
#include <iterator>

namespace ravok::callmedia {

namespace {

// The id must fit the four bits it gets in the block, where 15 is reserved, so 1 to 14 are
// accepted. Sizing and writing both ask here, which keeps them in step as long as the caller
// passes the same level to both.
bool carriesLevel(const RtpStream& stream, std::optional<std::uint8_t> audioLevel) {
  return audioLevel && stream.audioLevelExtension > 0 && stream.audioLevelExtension < 15;
}

}  // namespace

std::size_t rtpHeaderSize(const RtpStream& stream, std::optional<std::uint8_t> audioLevel) {
  return 12 + (carriesLevel(stream, audioLevel) ? 8 : 0);
}

void writeRtpHeader(const RtpStream& stream, std::uint16_t sequence, std::uint32_t timestamp, bool marker,
                    std::optional<std::uint8_t> audioLevel, std::uint8_t* out) {
  const bool extension = carriesLevel(stream, audioLevel);
  *out++ = std::uint8_t(0x80 | (extension ? 0x10 : 0));
  *out++ = std::uint8_t((marker ? 0x80 : 0) | (stream.payloadType & 0x7f));
  *out++ = std::uint8_t(sequence >> 8);
  *out++ = std::uint8_t(sequence & 0xff);
  // Network order, the highest byte first: 0x01020304 goes out as 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) *out++ = std::uint8_t((timestamp >> shift) & 0xff);
  for (int shift = 24; shift >= 0; shift -= 8) *out++ = std::uint8_t((stream.ssrc >> shift) & 0xff);
  // With id 1 and level 30 the element is 0x10 0x9e: the low four bits of the first byte are the
  // length less one, so 0 stands for one byte.
  if (extension) {
    // One-byte header extensions (RFC 8285): 0xBEDE, one word, then id|len-1, the level (voice
    // activity bit set), padding.
    const std::uint8_t block[8] = {
        0xbe, 0xde, 0, 1, std::uint8_t(stream.audioLevelExtension << 4), std::uint8_t(0x80 | (*audioLevel & 0x7f)),
        0,    0};
    std::copy(std::begin(block), std::end(block), out);
  }
}

QByteArray rtpPacket(const RtpStream& stream, std::uint16_t sequence, std::uint32_t timestamp, bool marker,
                     std::optional<std::uint8_t> audioLevel, crypto::ByteView payload) {
  const std::size_t header = rtpHeaderSize(stream, audioLevel);
  // The bytes may start uninitialized because the header and the payload together cover them all.
  QByteArray packet(qsizetype(header + payload.size()), Qt::Uninitialized);
  auto* out = reinterpret_cast<std::uint8_t*>(packet.data());
  writeRtpHeader(stream, sequence, timestamp, marker, audioLevel, out);
  if (!payload.empty()) std::copy(payload.data(), payload.data() + payload.size(), out + header);
  return packet;
}

RtpPacketizer::RtpPacketizer(RtpStream stream, Format format, std::uint16_t firstSequence)
    : stream_(stream), format_(format), sequence_(firstSequence) {}

QList<QByteArray> RtpPacketizer::packetize(crypto::ByteView frame, std::uint32_t timestamp,
                                           std::optional<std::uint8_t> audioLevel, bool keyframe) {
  QList<QByteArray> packets;
  // An Opus frame is not split, so maxPacketPayload does not bound it, and an empty one still
  // takes a packet and a sequence number.
  if (format_ == Format::opus) {
    packets.append(rtpPacket(stream_, sequence_++, timestamp, false, audioLevel, frame));
    return packets;
  }
  // The descriptor counts against the limit, which leaves 1096 bytes of frame per packet for VP8,
  // 1097 for VP9 and 1100 for plain. The sizes must match the bytes appended in the loop.
  const std::size_t descriptor = format_ == Format::vp8 ? 4 : format_ == Format::vp9 ? 3 : 0;
  const std::size_t room = maxPacketPayload - descriptor;
  // One id for the whole frame. The 16-bit counter wraps at a multiple of 32768, so the masked id
  // runs from 0x7fff to 0 without a jump.
  const std::uint16_t picture = pictureId_++ & 0x7fff;
  std::size_t offset = 0;
  // A VP8 frame of 2500 bytes leaves as pieces of 1096, 1096 and 308. The test stands at the end
  // so that an empty frame still makes one packet, both first and last.
  do {
    const std::size_t size = std::min(room, frame.size() - offset);
    const bool last = offset + size >= frame.size();
    QByteArray payload;
    payload.reserve(qsizetype(descriptor + size));
    if (format_ == Format::vp8) {
      // X=1, S on the first packet, partition 0; I=1; M=1 with a 15-bit picture id.
      payload.append(char(0x80 | (offset == 0 ? 0x10 : 0)));
      payload.append(char(0x80));
      payload.append(char(0x80 | (picture >> 8))).append(char(picture & 0xff));
    } else if (format_ == Format::vp9) {
      // I=1, P unless a keyframe, B on the first packet, E on the last; M=1 with a 15-bit
      // picture id.
      payload.append(char(0x80 | (keyframe ? 0 : 0x40) | (offset == 0 ? 0x08 : 0) | (last ? 0x04 : 0)));
      payload.append(char(0x80 | (picture >> 8))).append(char(picture & 0xff));
    }
    payload.append(reinterpret_cast<const char*>(frame.data() + offset), qsizetype(size));
    // The packets of a frame share its timestamp, and the marker on the last one tells the
    // receiver that the frame is complete.
    packets.append(rtpPacket(
        stream_, sequence_++, timestamp, last, std::nullopt,
        crypto::ByteView(reinterpret_cast<const std::uint8_t*>(payload.constData()), std::size_t(payload.size()))));
    offset += size;
  } while (offset < frame.size());
  return packets;
}

}  // namespace ravok::callmedia
