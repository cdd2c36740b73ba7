// Our RTP packetizer: RTP headers, the audio level extension, and VP8's (RFC 7741) and VP9's
// (RFC 9628) payload descriptors and splitting that a standard depayloader must put back together.

#include "core/callmedia/rtp_packetizer.h"

#include <gtest/gtest.h>

namespace ravok::callmedia {
namespace {

crypto::ByteView view(const QByteArray& bytes) {
  return crypto::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

std::uint8_t at(const QByteArray& packet, int i) { return std::uint8_t(packet[i]); }
std::uint16_t sequenceOf(const QByteArray& p) { return std::uint16_t(at(p, 2) << 8 | at(p, 3)); }
std::uint32_t wordAt(const QByteArray& p, int i) {
  return std::uint32_t(at(p, i)) << 24 | std::uint32_t(at(p, i + 1)) << 16 | std::uint32_t(at(p, i + 2)) << 8 |
         at(p, i + 3);
}
bool marked(const QByteArray& p) { return (at(p, 1) & 0x80) != 0; }

QByteArray frameOf(int size) {
  QByteArray frame(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) frame[i] = char(i * 7 + 3);
  return frame;
}

TEST(RtpPacketizerTest, OpusGoesOnePacketPerFrameWithItsLevel) {
  RtpPacketizer packetizer({111, 0xdeadbeef, 48000, 1}, RtpPacketizer::Format::opus, 65535);
  const QByteArray frame = frameOf(80);
  const QList<QByteArray> first = packetizer.packetize(view(frame), 960, 42);
  const QList<QByteArray> second = packetizer.packetize(view(frame), 1920, 127);
  ASSERT_EQ(first.size(), 1);
  ASSERT_EQ(second.size(), 1);
  const QByteArray& p = first[0];
  EXPECT_EQ(at(p, 0), 0x90);  // version 2, extension
  EXPECT_EQ(at(p, 1), 111);   // no marker
  EXPECT_EQ(sequenceOf(p), 65535);
  EXPECT_EQ(sequenceOf(second[0]), 0);  // wraps
  EXPECT_EQ(wordAt(p, 4), 960u);
  EXPECT_EQ(wordAt(p, 8), 0xdeadbeefu);
  // One-byte extension block: 0xBEDE, one word, id 1 with one byte, voice bit and -dBov.
  EXPECT_EQ(wordAt(p, 12), 0xbede0001u);
  EXPECT_EQ(at(p, 16), 0x10);
  EXPECT_EQ(at(p, 17), 0x80 | 42);
  EXPECT_EQ(p.mid(20), frame);
  EXPECT_EQ(at(second[0], 17), 0x80 | 127);

  // Without an extension id, or without a level, no extension.
  RtpPacketizer plain({111, 1, 48000, 0}, RtpPacketizer::Format::opus);
  const QByteArray bare = plain.packetize(view(frame), 0, 42).first();
  EXPECT_EQ(at(bare, 0), 0x80);
  EXPECT_EQ(bare.mid(12), frame);
}

// The frame back from VP8 payloads as a depayloader reads them, checking each descriptor.
QByteArray reassembled(const QList<QByteArray>& packets, std::uint16_t pictureId) {
  QByteArray frame;
  for (int i = 0; i < packets.size(); ++i) {
    const QByteArray payload = packets[i].mid(12);
    EXPECT_EQ(at(payload, 0), i == 0 ? 0x90 : 0x80) << i;  // X, and S on the first only
    EXPECT_EQ(at(payload, 1), 0x80) << i;                  // I: a picture id follows
    EXPECT_EQ((at(payload, 2) & 0x7f) << 8 | at(payload, 3), pictureId) << i;
    EXPECT_TRUE(at(payload, 2) & 0x80) << i;  // 15 bits
    EXPECT_EQ(marked(packets[i]), i == packets.size() - 1) << i;
    EXPECT_LE(payload.size(), qsizetype(RtpPacketizer::maxPacketPayload));
    frame += payload.mid(4);
  }
  return frame;
}

TEST(RtpPacketizerTest, Vp8FramesSplitUnderTheLimitAndComeBackWhole) {
  const int room = int(RtpPacketizer::maxPacketPayload) - 4;
  struct Case {
    int size;
    int packets;
  };
  RtpPacketizer packetizer({96, 7, 90000, 0}, RtpPacketizer::Format::vp8, 100);
  std::uint16_t sequence = 100;
  std::uint16_t picture = 0;
  for (const Case c : {Case{1, 1}, Case{room, 1}, Case{room + 1, 2}, Case{3 * room, 3}, Case{20000, 19}}) {
    SCOPED_TRACE(c.size);
    const QByteArray frame = frameOf(c.size);
    const QList<QByteArray> packets = packetizer.packetize(view(frame), 3000u * picture);
    ASSERT_EQ(packets.size(), c.packets);
    for (const QByteArray& p : packets) {
      EXPECT_EQ(sequenceOf(p), sequence++);  // runs on across frames
      EXPECT_EQ(wordAt(p, 4), 3000u * picture);
      EXPECT_EQ(at(p, 0), 0x80);  // no extension on video
    }
    EXPECT_EQ(reassembled(packets, picture), frame);
    ++picture;
  }
}

TEST(RtpPacketizerTest, TheVp8PictureIdWrapsAtFifteenBits) {
  RtpPacketizer packetizer({96, 7, 90000, 0}, RtpPacketizer::Format::vp8);
  const QByteArray frame = frameOf(10);
  for (int i = 0; i < 0x7fff; ++i) packetizer.packetize(view(frame), 0);
  EXPECT_EQ(reassembled(packetizer.packetize(view(frame), 0), 0x7fff), frame);
  EXPECT_EQ(reassembled(packetizer.packetize(view(frame), 0), 0), frame);
}

// RFC 9628 without flexible mode: I=1, P on all but keyframes, B on a frame's first packet and E
// on its last, a 15-bit picture id (M=1) that is the same across a frame's packets.
TEST(RtpPacketizerTest, Vp9FramesCarryStartEndKeyframeAndPictureId) {
  RtpPacketizer packetizer({98, 7, 90000, 0}, RtpPacketizer::Format::vp9);
  const int room = int(RtpPacketizer::maxPacketPayload) - 3;
  struct Case {
    int size;
    bool keyframe;
    int packets;
  };
  std::uint16_t picture = 0;
  for (const Case c : {Case{5000, true, 5}, Case{room, false, 1}, Case{room + 1, false, 2}}) {
    SCOPED_TRACE(c.size);
    const QByteArray frame = frameOf(c.size);
    const QList<QByteArray> packets = packetizer.packetize(view(frame), 0, std::nullopt, c.keyframe);
    ASSERT_EQ(packets.size(), c.packets);
    QByteArray joined;
    for (int i = 0; i < packets.size(); ++i) {
      const QByteArray& p = packets[i];
      const std::uint8_t flags = at(p, 12);
      EXPECT_EQ(flags & 0x80, 0x80);                            // I
      EXPECT_EQ((flags & 0x40) != 0, !c.keyframe);              // P
      EXPECT_EQ((flags & 0x08) != 0, i == 0);                   // B
      EXPECT_EQ((flags & 0x04) != 0, i == packets.size() - 1);  // E
      EXPECT_EQ(flags & 0x33, 0);                               // no L, F, V, Z
      EXPECT_EQ(at(p, 13) & 0x80, 0x80);                        // M: 15 bits
      EXPECT_EQ(std::uint16_t((at(p, 13) & 0x7f) << 8 | at(p, 14)), picture);
      EXPECT_EQ(marked(p), i == packets.size() - 1);
      joined += p.mid(15);
    }
    EXPECT_EQ(joined, frame);
    ++picture;
  }
}

TEST(RtpPacketizerTest, OtherVideoSplitsWithoutADescriptor) {
  RtpPacketizer packetizer({98, 7, 90000, 0}, RtpPacketizer::Format::plain);
  const QByteArray frame = frameOf(2500);
  const QList<QByteArray> packets = packetizer.packetize(view(frame), 0);
  ASSERT_EQ(packets.size(), 3);
  QByteArray joined;
  for (const QByteArray& p : packets) joined += p.mid(12);
  EXPECT_EQ(joined, frame);
  EXPECT_TRUE(marked(packets.last()));
  EXPECT_FALSE(marked(packets.first()));
}

}  // namespace
}  // namespace ravok::callmedia
