#pragma once
// Our RTP packetizers for encrypted frames: GStreamer's own refuse them (rtpvp8pay parses the
// frame's partitions, which the cryptor has turned into noise). One frame in, its packets out:
// Opus as one packet per frame with the RFC 6464 audio level in a one-byte header extension;
// VP8 as in RFC 7741 (a payload descriptor with a 15-bit picture id, the start bit on the first
// packet, the marker on the last); VP9 as in RFC 9628's flexible-free mode (a descriptor with a
// 15-bit picture id, the start and end of the frame, and "predicted" on all but keyframes, which
// the encoder's buffer tells, as the cryptor hides the frame's own header); any other video
// likewise without a descriptor of its own, split at the size limit. Sequence numbers run on
// across frames.
//
// Threads: one packetizer belongs to one sender's streaming thread. Pure otherwise.

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <optional>

#include "core/crypto/building_blocks.h"

namespace ravok::callmedia {

struct RtpStream {
  std::uint8_t payloadType = 0;
  std::uint32_t ssrc = 0;
  std::uint32_t clockRate = 90000;
  // The id of the audio level extension in the session, or 0 for none.
  int audioLevelExtension = 0;
};

// The size of the header that rtpPacket writes before the payload: 12 bytes, and 8 more for the
// extension block when it carries a level.
std::size_t rtpHeaderSize(const RtpStream& stream, std::optional<std::uint8_t> audioLevel);
// Writes that header to `out`.
void writeRtpHeader(const RtpStream& stream, std::uint16_t sequence, std::uint32_t timestamp, bool marker,
                    std::optional<std::uint8_t> audioLevel, std::uint8_t* out);
// One RTP packet: a 12-byte header, an optional one-byte extension block, the payload.
QByteArray rtpPacket(const RtpStream& stream, std::uint16_t sequence, std::uint32_t timestamp, bool marker,
                     std::optional<std::uint8_t> audioLevel, crypto::ByteView payload);

class RtpPacketizer {
 public:
  enum class Format { opus, vp8, vp9, plain };
  static constexpr std::size_t maxPacketPayload = 1100;

  RtpPacketizer(RtpStream stream, Format format, std::uint16_t firstSequence = 0);

  // `timestamp` in the stream's clock; `audioLevel` is -dBov (0..127) for audio frames;
  // `keyframe` for a video frame that needs no other.
  QList<QByteArray> packetize(crypto::ByteView frame, std::uint32_t timestamp,
                              std::optional<std::uint8_t> audioLevel = std::nullopt, bool keyframe = false);
  // An Opus frame's packet written in place: the header of the next packet (its sequence number
  // taken) to `out`, rtpHeaderSize bytes, before the payload that the caller writes after it.
  void writeOpusHeader(std::uint8_t* out, std::uint32_t timestamp, std::optional<std::uint8_t> audioLevel) {
    writeRtpHeader(stream_, sequence_++, timestamp, false, audioLevel, out);
  }
  const RtpStream& stream() const { return stream_; }

 private:
  RtpStream stream_;
  Format format_;
  std::uint16_t sequence_;
  std::uint16_t pictureId_ = 0;
};

}  // namespace ravok::callmedia
