// The SFU's session descriptions as the engine reads them: the media sections of an offer and the
// RTP caps a receiver is prepared with from each. The input is the description's text. The caps
// hold the section's values in their own typed fields: one structure, no field but the known ones
// (GStreamer keeps every field name for good, so the names an offer can make are bounded), the
// payload, media and codec the section named. (Setting the track ids is the loopback SFU's own
// writing over offers its webrtcbin made, not outside input, so it is not fuzzed here.)

#include <gst/gst.h>
#include <link.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>

#include <QSet>
#include <cstdint>
#include <cstring>

#include "core/callmedia/sdp_sections.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::callmedia;

namespace {

const char* const kOffer =
    "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1 2\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\na=msid:s1 t1\r\n"
    "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;useinbandfec=1\r\n"
    "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\na=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=ssrc:1111 cname:x\r\na=sendonly\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\na=msid:s1 t2\r\n"
    "a=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack pli\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
    "a=extmap:3/sendrecv http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\na=ssrc:2222 cname:x\r\n"
    "a=recvonly\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:2\r\na=sctp-port:5000\r\n";

void writeSeeds() {
  fuzz::writeSeed("offer", kOffer);
  fuzz::writeSeed("offer-lf", QByteArray(kOffer).replace("\r\n", "\n"));
  fuzz::writeSeed("hostile",
                  "m=video 9 RTP/SAVPF 96\na=mid:x\na=rtpmap:96 VP8;video/x-raw/90000/2,ssrc=(uint)5\n"
                  "a=extmap:70000 urn:a,{b}\na=extmap:2 urn:c;d\na=ssrc:4294967295\na=mid:y\n");
  fuzz::writeDictionary({"m=audio ", "m=video ",
                         "a=mid:", "a=msid:", "a=rtpmap:", "a=ssrc:", "a=extmap:", "a=rtcp-fb:", " nack pli",
                         "a=sendrecv", "a=inactive", "/90000", "/48000/2", "\r\n", ",", ";", "=(uint)", "{", "\\"});
}

// The field names rtpCapsOf may set: a fixed few and one per header extension id.
bool knownField(const QString& name) {
  static const QSet<QString> fixed{"media",           "encoding-name", "payload",         "clock-rate",
                                   "encoding-params", "ssrc",          "rtcp-fb-nack-pli"};
  if (fixed.contains(name)) return true;
  if (!name.startsWith(QLatin1String("extmap-"))) return false;
  bool ok = false;
  const int id = name.mid(7).toInt(&ok);
  return ok && id >= 1 && id <= 255 && name.mid(7) == QString::number(id);
}

void capsHold(const SdpSection& section) {
  const CapsRef caps = rtpCapsOf(section);
  if (!caps) {
    fuzz::reached(QStringLiteral("no caps"));
    return;
  }
  FUZZ_CHECK(gst_caps_get_size(caps.get()) == 1, "caps of more than one structure");
  const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
  FUZZ_CHECK(gst_structure_has_name(s, "application/x-rtp"));
  for (int i = 0; i < gst_structure_n_fields(s); ++i) {
    const QString name = QString::fromUtf8(gst_structure_nth_field_name(s, guint(i)));
    FUZZ_CHECK(knownField(name), QStringLiteral("a field the offer named: ") + name);
  }
  int payload = -1, clockRate = 0;
  FUZZ_CHECK(gst_structure_get_int(s, "payload", &payload) && payload == section.payload && payload <= 127);
  FUZZ_CHECK(gst_structure_get_int(s, "clock-rate", &clockRate) && clockRate == section.clockRate);
  FUZZ_CHECK(QString::fromUtf8(gst_structure_get_string(s, "media")) == section.kind);
  FUZZ_CHECK(QString::fromUtf8(gst_structure_get_string(s, "encoding-name")) == section.codec);
  guint ssrc = 0;
  FUZZ_CHECK(gst_structure_get_uint(s, "ssrc", &ssrc) == (section.ssrc != 0) && ssrc == section.ssrc);
  // Through the caps' own fields: a look-up by a name the offer made would make GLib keep that
  // name for good, as the caps must not.
  for (int i = 0; i < gst_structure_n_fields(s); ++i) {
    const QString name = QString::fromUtf8(gst_structure_nth_field_name(s, guint(i)));
    if (!name.startsWith(QLatin1String("extmap-"))) continue;
    const QString uri = QString::fromUtf8(g_value_get_string(gst_structure_get_value(s, name.toUtf8().constData())));
    FUZZ_CHECK(section.extensions.value(name.mid(7).toInt()) == uri, "an extension's URI changed");
  }
  fuzz::reached(QStringLiteral("caps:") + section.kind);
}

// One input.
void testOne(fuzz::Input& in) {
  const QString sdp = QString::fromUtf8(in.rest());
  const QList<SdpSection> sections = sdpSections(sdp);
  for (const SdpSection& section : sections) {
    capsHold(section);
    SdpSection cleared = section;
    cleared.ssrc = 0;
    capsHold(cleared);
  }
  fuzz::reached(QStringLiteral("sections:%1").arg(std::min<qsizetype>(sections.size(), 3)));
}

// GLib's table of names is an array that it replaces when full without freeing the old one (its
// readers take no lock); the first, made before main, goes once the process knows 2048 names,
// which GStreamer's own and the caps' field names pass. That one array is marked as kept, found
// by its first name in GLib's data, so that leak checking still sees every other allocation.
void keepFirstNameTable() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* first) -> int {
        if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libglib-2.0")) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W)) continue;
          auto* const* words = reinterpret_cast<void* const*>(info->dlpi_addr + segment.p_vaddr);
          for (size_t n = 0; n < segment.p_memsz / sizeof(void*); ++n) {
            void* table = words[n];
            if (table && __sanitizer_get_ownership(table) &&
                __sanitizer_get_allocated_size(table) == 2048 * sizeof(char*) &&
                static_cast<const char* const*>(table)[1] == first) {
              __lsan_ignore_object(table);
              return 1;
            }
          }
        }
        return 1;
      },
      const_cast<char*>(g_quark_to_string(1)));
}

void setUp() {
  keepFirstNameTable();
  gst_init(nullptr, nullptr);
}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
