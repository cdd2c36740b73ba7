// Which codecs the frame cryptor covers, which publications may be played, and the start bit rate
// written into the SFU's answer.

#include <gtest/gtest.h>

#include "qt_printers.h"

#include "core/calls/media/ravok_covered_codecs.h"
#include "core/calls/media/ravok_start_bitrate.h"

namespace ravok::calls::media {
namespace {

TEST(CoveredCodecsTest, OnlyVp8Vp9AndH264InAnyCaseWithOrWithoutPrefix) {
  for (const char* covered : {"vp8", "VP8", "video/VP9", "Video/h264", "H264"}) {
    EXPECT_TRUE(frameEncryptionCovers(covered)) << covered;
  }
  // The match is on the whole codec name after an optional prefix. "audio/vp8x" fails because vp8x
  // is not vp8, "video/" leaves an empty name, and "vp8 " fails because the trailing space is not
  // trimmed.
  for (const char* uncovered : {"av1", "video/AV1", "h265", "audio/vp8x", "", "video/", "vp8 "}) {
    EXPECT_FALSE(frameEncryptionCovers(uncovered)) << uncovered;
  }
  const auto mime = [](const char* type) {
    CodecCapability capability;
    capability.mimeType = QString::fromLatin1(type);
    return capability;
  };
  // The input order must survive the filter, since it is a preference order. Repair formats such
  // as rtx, RED, ulpfec and flexfec-03 stay although they are not VP8, VP9 or H264.
  // "video/flexfec" without its suffix goes, which shows that the match on these names is exact
  // too.
  const QList<CodecCapability> offered{mime("video/AV1"),    mime("video/VP8"),        mime("video/rtx"),
                                       mime("video/H265"),   mime("video/RED"),        mime("video/VP9"),
                                       mime("video/ulpfec"), mime("video/flexfec-03"), mime("video/flexfec")};
  EXPECT_EQ(coveredCodecsOnly(offered),
            (QList<CodecCapability>{mime("video/VP8"), mime("video/rtx"), mime("video/RED"), mime("video/VP9"),
                                    mime("video/ulpfec"), mime("video/flexfec-03")}));
}

TEST(CoveredCodecsTest, WhatMayBePlayed) {
  const auto video = [](EncryptionType type, QString mime, QStringList simulcast) {
    PublicationInfo info;
    info.kind = TrackKind::video;
    info.encryption = type;
    info.mimeType = mime;
    info.simulcastMimeTypes = simulcast;
    return info;
  };
  // The codec name is deliberately one that no list would know, and the kind stays at its default.
  // A pass therefore shows that audio is judged by its encryption type alone.
  const auto audio = [](EncryptionType type) {
    PublicationInfo info;
    info.encryption = type;
    info.mimeType = QStringLiteral("audio/x-unknown");
    return info;
  };
  // Video needs the gcm type, at least one declared codec, and coverage of each declared one,
  // whether its own or a simulcast one. Empty strings count as undeclared: {"video/VP8", "",
  // "video/VP9"} passes on its two names, while {"", ""} declares nothing and fails. One AV1 entry
  // is enough to refuse the whole publication, even beside VP8.
  const struct {
    const char* what;
    PublicationInfo publication;
    bool covered;
  } cases[] = {
      {"VP8", video(EncryptionType::gcm, "video/VP8", {}), true},
      {"simulcast VP8 and VP9", video(EncryptionType::gcm, "", {"video/VP8", "", "video/VP9"}), true},
      {"simulcast VP8 and AV1", video(EncryptionType::gcm, "", {"video/VP8", "video/AV1"}), false},
      {"own AV1", video(EncryptionType::gcm, "video/AV1", {"video/VP8"}), false},
      {"no codec declared", video(EncryptionType::gcm, "", {"", ""}), false},
      {"not declared encrypted", video(EncryptionType::none, "video/VP8", {}), false},
      {"another encryption", video(EncryptionType::custom, "video/VP8", {}), false},
      {"encrypted audio, codec not examined", audio(EncryptionType::gcm), true},
      {"plain audio", audio(EncryptionType::none), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frameDecryptionCovers(c.publication), c.covered) << c.what;
    // The first argument says whether the call uses frame encryption. With true the answer must
    // equal frameDecryptionCovers, and with false even the uncovered rows play.
    EXPECT_EQ(mayBePlayed(true, c.publication), c.covered) << c.what;
    EXPECT_TRUE(mayBePlayed(false, c.publication)) << c.what << ": without frame encryption everything plays";
  }
}

// The join puts separators between lines and none at the end, so the "trailing separator" case has
// to append its own.
QString lines(QStringList parts, const char* separator = "\r\n") { return parts.join(QString::fromLatin1(separator)); }

TEST(StartBitrateTest, RewritesOnlyPrimaryVideoPayloadsOfAnswers) {
  const QStringList session{"v=0", "o=- 1 2 IN IP4 127.0.0.1", "s=-", "t=0 0"};
  const QStringList audio{"m=audio 9 UDP/TLS/RTP/SAVPF 111", "a=rtpmap:111 opus/48000/2",
                          "a=fmtp:111 minptime=10;useinbandfec=1"};
  // One payload for each situation: 96 has no fmtp line, 97 is a retransmission format, 98 has an
  // fmtp line without a start bit rate, 99 already carries one, and 100 is error correction.
  const QStringList video{"m=video 9 UDP/TLS/RTP/SAVPF 96 97 98 99 100",
                          "a=rtpmap:96 VP8/90000",
                          "a=rtpmap:97 rtx/90000",
                          "a=fmtp:97 apt=96",
                          "a=rtpmap:98 VP9/90000",
                          "a=fmtp:98 profile-id=0",
                          "a=rtpmap:99 H264/90000",
                          "a=fmtp:99 level-asymmetry-allowed=1;x-google-start-bitrate=1000",
                          "a=rtpmap:100 ulpfec/90000"};
  // Payload 96 gains a new fmtp line directly after its rtpmap, and 98 has the parameter appended
  // after a semicolon. Payload 99 keeps its 1000 instead of being raised to 3000, and 97 and 100
  // pass through untouched.
  const QStringList rewritten{"m=video 9 UDP/TLS/RTP/SAVPF 96 97 98 99 100",
                              "a=rtpmap:96 VP8/90000",
                              "a=fmtp:96 x-google-start-bitrate=3000",
                              "a=rtpmap:97 rtx/90000",
                              "a=fmtp:97 apt=96",
                              "a=rtpmap:98 VP9/90000",
                              "a=fmtp:98 profile-id=0;x-google-start-bitrate=3000",
                              "a=rtpmap:99 H264/90000",
                              "a=fmtp:99 level-asymmetry-allowed=1;x-google-start-bitrate=1000",
                              "a=rtpmap:100 ulpfec/90000"};
  // Payload numbers belong to their own media section. In the second video section 96 has no
  // rtpmap, so it must not inherit VP8 from the first, and its "x=1" stays alone. Feeding a
  // rewritten answer back in must change nothing, which guards against adding the parameter twice.
  const struct {
    const char* what;
    SdpType type;
    QString sdp;
    QString expected;
  } cases[] = {
      {"answer", SdpType::answer, lines(session + audio + video), lines(session + audio + rewritten)},
      {"offer", SdpType::offer, lines(session + audio + video), lines(session + audio + video)},
      {"audio only", SdpType::answer, lines(session + audio), lines(session + audio)},
      {"\\n only", SdpType::answer, lines(session + video, "\n"), lines(session + rewritten, "\n")},
      {"trailing separator", SdpType::answer, lines(session + video) + "\r\n", lines(session + rewritten) + "\r\n"},
      {"video before audio", SdpType::answer, lines(video + audio), lines(rewritten + audio)},
      {"a second video section keeps its own payloads", SdpType::answer,
       lines(video + QStringList{"m=video 9 RTP/AVP 96", "a=fmtp:96 x=1"}),
       lines(rewritten + QStringList{"m=video 9 RTP/AVP 96", "a=fmtp:96 x=1"})},
      {"a rewritten answer stays as it is", SdpType::answer, lines(session + rewritten), lines(session + rewritten)},
  };
  for (const auto& c : cases) EXPECT_EQ(withVideoStartBitrate(c.type, c.sdp), c.expected) << c.what;
}

}  // namespace
}  // namespace ravok::calls::media
