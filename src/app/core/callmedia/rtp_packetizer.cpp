#include "core/callmedia/rtp_packetizer.h"

#include <algorithm>

namespace ravok::callmedia {

QByteArray rtpPacket(const RtpStream& stream, std::uint16_t sequence, std::uint32_t timestamp, bool marker,
                     std::optional<std::uint8_t> audioLevel, crypto::ByteView payload) {
  const bool extension = audioLevel && stream.audioLevelExtension > 0 && stream.audioLevelExtension < 15;
  QByteArray packet;
  packet.reserve(qsizetype(12 + (extension ? 8 : 0) + payload.size()));
  packet.append(char(0x80 | (extension ? 0x10 : 0)));
  packet.append(char((marker ? 0x80 : 0) | (stream.payloadType & 0x7f)));
  packet.append(char(sequence >> 8)).append(char(sequence & 0xff));
  for (int shift = 24; shift >= 0; shift -= 8) packet.append(char((timestamp >> shift) & 0xff));
  for (int shift = 24; shift >= 0; shift -= 8) packet.append(char((stream.ssrc >> shift) & 0xff));
  if (extension) {
    // One-byte header extensions (RFC 8285): 0xBEDE, one word, then id|len-1, the level (voice
    // activity bit set), padding.
    packet.append(char(0xbe)).append(char(0xde)).append(char(0)).append(char(1));
    packet.append(char((stream.audioLevelExtension << 4) | 0));
    packet.append(char(0x80 | (*audioLevel & 0x7f)));
    packet.append(char(0)).append(char(0));
  }
  packet.append(reinterpret_cast<const char*>(payload.data()), qsizetype(payload.size()));
  return packet;
}

RtpPacketizer::RtpPacketizer(RtpStream stream, Format format, std::uint16_t firstSequence)
    : stream_(stream), format_(format), sequence_(firstSequence) {}

QList<QByteArray> RtpPacketizer::packetize(crypto::ByteView frame, std::uint32_t timestamp,
                                           std::optional<std::uint8_t> audioLevel, bool keyframe) {
  QList<QByteArray> packets;
  if (format_ == Format::opus) {
    packets.append(rtpPacket(stream_, sequence_++, timestamp, false, audioLevel, frame));
    return packets;
  }
  const std::size_t descriptor = format_ == Format::vp8 ? 4 : format_ == Format::vp9 ? 3 : 0;
  const std::size_t room = maxPacketPayload - descriptor;
  const std::uint16_t picture = pictureId_++ & 0x7fff;
  std::size_t offset = 0;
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
    packets.append(rtpPacket(
        stream_, sequence_++, timestamp, last, std::nullopt,
        crypto::ByteView(reinterpret_cast<const std::uint8_t*>(payload.constData()), std::size_t(payload.size()))));
    offset += size;
  } while (offset < frame.size());
  return packets;
}

}  // namespace ravok::callmedia
