// The RTP caps a receiver is prepared with from the SFU's offer: every value the offer names lands
// in the one field it belongs to, typed, whatever text it holds.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QStringList>

#include "core/callmedia/sdp_sections.h"

namespace ravok::callmedia {
namespace {

// The offer's one video section, with `lines` added after its rtpmap.
SdpSection sectionOf(const QString& lines, const QString& rtpmap = QStringLiteral("96 VP8/90000")) {
  const QString sdp = QStringLiteral("v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=rtpmap:") + rtpmap +
                      QStringLiteral("\r\n") + lines;
  const QList<SdpSection> sections = sdpSections(sdp);
  EXPECT_EQ(sections.size(), 1);
  return sections.value(0);
}

QStringList fieldNames(const GstStructure* s) {
  QStringList names;
  for (int i = 0; i < gst_structure_n_fields(s); ++i)
    names << QString::fromUtf8(gst_structure_nth_field_name(s, guint(i)));
  return names;
}

class SdpCapsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

TEST_F(SdpCapsTest, TheOffersValuesStayInTheirFieldsTyped) {
  const struct {
    const char* name;
    QString lines;
    QStringList fields;               // every field of the one structure
    const char* extension = nullptr;  // the text of extmap-1, when set
  } cases[] = {
      {"plain",
       "a=extmap:1 urn:ietf:params:rtp-hdrext:sdes:mid\r\na=rtcp-fb:96 nack pli\r\n",
       {"media", "encoding-name", "payload", "clock-rate", "extmap-1", "rtcp-fb-nack-pli"},
       "urn:ietf:params:rtp-hdrext:sdes:mid"},
      // A URI that would add an SSRC the receiver clears, and another payload.
      {"fields in a URI",
       "a=extmap:1 urn:x,ssrc=(uint)1234,payload=(int)5\r\n",
       {"media", "encoding-name", "payload", "clock-rate", "extmap-1"},
       "urn:x,ssrc=(uint)1234,payload=(int)5"},
      // A second structure, and the braces GStreamer's parser leaks on.
      {"a structure in a URI",
       "a=extmap:1 urn:x;video/x-raw,width={1,2}\r\n",
       {"media", "encoding-name", "payload", "clock-rate", "extmap-1"},
       "urn:x;video/x-raw,width={1,2}"},
      // Field names are GStreamer's for good: an id past the extensions' range adds none.
      {"an id past the range",
       "a=extmap:70000 urn:x\r\na=extmap:0 urn:y\r\n",
       {"media", "encoding-name", "payload", "clock-rate"}},
      {"a URI with a NUL",
       QStringLiteral("a=extmap:1 urn:x") + QChar(0) + QStringLiteral(",ssrc=5\r\n"),
       {"media", "encoding-name", "payload", "clock-rate"}},
  };
  for (const auto& c : cases) {
    const SdpSection section = sectionOf(c.lines);
    const CapsRef caps = rtpCapsOf(section);
    ASSERT_TRUE(caps) << c.name;
    ASSERT_EQ(gst_caps_get_size(caps.get()), 1u) << c.name;
    const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
    EXPECT_STREQ(gst_structure_get_name(s), "application/x-rtp") << c.name;
    EXPECT_EQ(fieldNames(s).join(QLatin1Char(',')), c.fields.join(QLatin1Char(','))) << c.name;
    int payload = 0;
    EXPECT_TRUE(gst_structure_get_int(s, "payload", &payload)) << c.name;
    EXPECT_EQ(payload, 96) << c.name;
    if (c.extension) {
      EXPECT_STREQ(gst_structure_get_string(s, "extmap-1"), c.extension) << c.name;
    }
  }
}

TEST_F(SdpCapsTest, ASectionWhoseCodecOrNumbersDoNotPassGetsNoCaps) {
  const struct {
    const char* name;
    QString rtpmap;
    bool caps;
  } cases[] = {
      {"opus", "96 opus/48000/2", true},
      {"a codec that carries a field", "96 VP8,payload=(int)5/90000", false},
      {"a codec that ends the caps", "96 VP8;x/90000", false},
      {"no clock rate", "96 VP8/x", false},
      {"a channel count that is no number", "96 opus/48000/2,ssrc=(uint)1", true},
  };
  for (const auto& c : cases) {
    const CapsRef caps = rtpCapsOf(sectionOf({}, c.rtpmap));
    EXPECT_EQ(bool(caps), c.caps) << c.name;
    if (!caps) continue;
    const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
    EXPECT_FALSE(gst_structure_has_field(s, "ssrc")) << c.name;
    EXPECT_EQ(gst_caps_get_size(caps.get()), 1u) << c.name;
  }
  // A payload type beyond RTP's seven bits.
  SdpSection wide = sectionOf({});
  wide.payload = 300;
  EXPECT_FALSE(rtpCapsOf(wide));
  // The SSRC is set as a number when the section has one.
  SdpSection known = sectionOf(QStringLiteral("a=ssrc:4000000000 cname:x\r\n"));
  const CapsRef withSsrc = rtpCapsOf(known);
  ASSERT_TRUE(withSsrc);
  guint ssrc = 0;
  EXPECT_TRUE(gst_structure_get_uint(gst_caps_get_structure(withSsrc.get(), 0), "ssrc", &ssrc));
  EXPECT_EQ(ssrc, 4000000000u);
}

}  // namespace
}  // namespace ravok::callmedia
