/*
 * Reads an SDP text into one record per m= section, and rewrites the msid lines of such a text.
 * The records then serve two uses: a trickled ICE candidate is matched to its section, and a
 * section becomes the GStreamer caps of its RTP stream. Parsing is lenient and passes over what it
 * cannot read; the ranges and characters of the values are checked when the caps are built. The
 * functions keep no state between calls.
 */
#include "core/callmedia/sdp_sections.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <optional>

namespace ravok::callmedia {

namespace {

// Takes both CRLF and LF endings. The empty piece after the final line break is dropped, so an
// empty text has no lines.
QStringList linesOf(const QString& sdp) {
  QStringList lines = sdp.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// These formats carry repair or redundant data for another codec, so they cannot stand for the
// section while a real codec is offered.
bool carriesAnother(const QString& codec) {
  const QString name = codec.toLower();
  return name == QLatin1String("rtx") || name == QLatin1String("red") || name == QLatin1String("ulpfec") ||
         name == QLatin1String("flexfec-03");
}

// What a section offers per payload, until its primary one is chosen.
struct Offered {
  QList<int> payloads;             // in the m= line's order
  QHash<int, QStringList> codecs;  // name, clock rate, channels
  QSet<int> pli;
};

// The first payload in the m= line's order that has an rtpmap and is no wrapper wins: with 97 as
// rtx before 96 as VP8, 96 is chosen. If none qualifies the first payload stands, and without an
// rtpmap the section's codec fields keep their defaults.
void choosePrimary(SdpSection& section, const Offered& offered) {
  if (offered.payloads.isEmpty()) return;
  int chosen = offered.payloads.first();
  for (const int payload : offered.payloads) {
    const QStringList codec = offered.codecs.value(payload);
    if (!codec.isEmpty() && !carriesAnother(codec.value(0))) {
      chosen = payload;
      break;
    }
  }
  section.payload = chosen;
  const QStringList codec = offered.codecs.value(chosen);
  if (!codec.isEmpty()) {
    // Upper case here is what codecName later demands: "opus" becomes "OPUS".
    section.codec = codec.value(0).toUpper();
    // A missing or unreadable rate becomes 0, which rtpCapsOf refuses.
    section.clockRate = codec.value(1).toInt();
    section.channels = codec.value(2);
  }
  section.pli = offered.pli.contains(chosen);
}

}  // namespace

// The rtpmap and rtcp-fb lines follow their m= line, so a section's primary payload can be chosen
// only when the next section starts or the text ends.
QList<SdpSection> sdpSections(const QString& sdp) {
  QList<SdpSection> sections;
  Offered offered;
  for (const QString& line : linesOf(sdp)) {
    if (line.startsWith(QLatin1String("m="))) {
      if (!sections.isEmpty()) choosePrimary(sections.last(), offered);
      offered = Offered{};
      SdpSection section;
      section.mline = int(sections.size());
      const QStringList fields = line.mid(2).split(QLatin1Char(' '));
      section.kind = fields.value(0);
      // The fields before index 3 are the kind, the port and the protocol. A data channel section
      // names its format with a word, which fails the number test and leaves the section without
      // payloads.
      for (qsizetype i = 3; i < fields.size(); ++i) {
        bool ok = false;
        const int payload = fields[i].toInt(&ok);
        if (ok) offered.payloads.append(payload);
      }
      sections.append(section);
      continue;
    }
    // Lines before the first m= belong to the session and are passed over, so an attribute given
    // there is not inherited by the sections.
    if (sections.isEmpty() || !line.startsWith(QLatin1String("a="))) continue;
    SdpSection& section = sections.last();
    const QString attribute = line.mid(2);
    const qsizetype colon = attribute.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? attribute : attribute.left(colon);
    const QString value = colon < 0 ? QString() : attribute.mid(colon + 1);
    if (name == QLatin1String("mid")) {
      section.mid = value;
    } else if (name == QLatin1String("msid")) {
      const QStringList ids = value.split(QLatin1Char(' '));
      section.streamId = ids.value(0);
      section.trackId = ids.value(1);
    } else if (name == QLatin1String("rtpmap")) {
      const qsizetype space = value.indexOf(QLatin1Char(' '));
      bool ok = false;
      const int payload = space < 0 ? -1 : value.left(space).toInt(&ok);
      // "111 opus/48000/2" is stored under 111 as opus, 48000 and 2. Without a space `ok` stays
      // false and the line is ignored.
      if (ok) offered.codecs.insert(payload, value.mid(space + 1).split(QLatin1Char('/')));
    } else if (name == QLatin1String("ssrc") && section.ssrc == 0) {
      // The first source id is kept; a section may list more, such as one for retransmission, and
      // those lines then match no branch.
      section.ssrc = value.section(QLatin1Char(' '), 0, 0).toUInt();
    } else if (name == QLatin1String("extmap")) {
      const QStringList parts = value.split(QLatin1Char(' '));
      bool ok = false;
      // The id may carry a direction, as in "3/recvonly", which is cut off before the number is
      // read.
      const int id = parts.value(0).section(QLatin1Char('/'), 0, 0).toInt(&ok);
      if (ok && parts.size() >= 2) section.extensions.insert(id, parts.value(1));
    } else if (name == QLatin1String("rtcp-fb")) {
      if (value.endsWith(QLatin1String(" nack pli"))) offered.pli.insert(value.section(QLatin1Char(' '), 0, 0).toInt());
    } else if (name == QLatin1String("sendrecv") || name == QLatin1String("sendonly") ||
               name == QLatin1String("recvonly") || name == QLatin1String("inactive")) {
      section.direction = name;
    }
  }
  // No further m= line follows to close the last section.
  if (!sections.isEmpty()) choosePrimary(sections.last(), offered);
  return sections;
}

// Gives each section whose mid is in the map its stream and track ids, and copies the other
// sections line by line. Line endings follow the input: CRLF if it occurs anywhere, else LF.
QString withTrackIds(const QString& sdp, const QMap<QString, std::pair<QString, QString>>& streamAndTrackByMid) {
  const QString separator = sdp.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  // Each section's lines, so that its msid goes in by its mid wherever that line stands.
  QList<QStringList> sections{{}};
  for (const QString& line : linesOf(sdp)) {
    if (line.startsWith(QLatin1String("m="))) sections.append(QStringList{});
    sections.last().append(line);
  }
  QStringList out;
  for (const QStringList& lines : sections) {
    std::optional<std::pair<QString, QString>> named;
    // The mid is looked up in a pass of its own, because msid or ssrc lines may stand before it
    // and need the new names too.
    for (const QString& line : lines) {
      if (!line.startsWith(QLatin1String("a=mid:"))) continue;
      const auto found = streamAndTrackByMid.constFind(line.mid(6));
      if (found != streamAndTrackByMid.cend()) named = *found;
    }
    for (const QString& line : lines) {
      if (!named) {
        out.append(line);
        continue;
      }
      const QString msid = named->first + QLatin1Char(' ') + named->second;
      // The old line goes, since the new one is written right after the mid; keeping both would
      // name two tracks.
      if (line.startsWith(QLatin1String("a=msid:"))) continue;
      const qsizetype at = line.indexOf(QLatin1String(" msid:"));
      // The older form repeats the ids per source: in "a=ssrc:5 msid:old a" the part from " msid:"
      // on is replaced. Other ssrc attributes, such as cname, pass through.
      if (line.startsWith(QLatin1String("a=ssrc:")) && at > 0) {
        out.append(line.left(at) + QStringLiteral(" msid:") + msid);
        continue;
      }
      out.append(line);
      if (line.startsWith(QLatin1String("a=mid:"))) out.append(QStringLiteral("a=msid:") + msid);
    }
  }
  return out.join(separator) + separator;
}

QString liveKitStreamId(const QString& participantSid, const QString& trackSid) {
  return participantSid + QLatin1Char('|') + trackSid;
}

// Undoes liveKitStreamId: "PA_x|TR_y" yields "TR_y". When the part after the bar is no track sid,
// the msid's track id is tried instead; a stream id with no bar, or with nothing before it, yields
// an empty string.
QString trackSidOfStream(const QString& streamId, const QString& trackId) {
  const qsizetype bar = streamId.indexOf(QLatin1Char('|'));
  if (bar <= 0) return {};
  const QString named = streamId.mid(bar + 1);
  if (named.startsWith(QLatin1String("TR_"))) return named;
  return trackId.startsWith(QLatin1String("TR_")) ? trackId : QString();
}

QString candidateInit(const QString& candidate, int mline, const QString& mid) {
  // The mid is left out when empty, so that a reader goes by the index.
  QJsonObject init{{"candidate", candidate}, {"sdpMLineIndex", mline}};
  if (!mid.isEmpty()) init.insert(QStringLiteral("sdpMid"), mid);
  return QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object leaves the defaults in place and raises no error.
TrickledCandidate parseCandidateInit(const QString& json) {
  const QJsonObject init = QJsonDocument::fromJson(json.toUtf8()).object();
  TrickledCandidate parsed;
  parsed.candidate = init.value(QStringLiteral("candidate")).toString();
  parsed.mid = init.value(QStringLiteral("sdpMid")).toString();
  const QJsonValue index = init.value(QStringLiteral("sdpMLineIndex"));
  // toInt(-1) yields -1 for a number with a fraction, so that is ignored along with negative ones.
  if (index.isDouble() && index.toInt(-1) >= 0) parsed.mline = index.toInt();
  return parsed;
}

// The mid decides over the index when a section has it. An unknown mid is reported through
// strayMid, provided there are sections to compare with, and the candidate's own index is returned
// without a check against the list.
int candidateSection(const QList<SdpSection>& sections, const TrickledCandidate& candidate, bool* strayMid) {
  if (strayMid) *strayMid = false;
  if (!candidate.mid.isEmpty()) {
    for (const SdpSection& section : sections) {
      if (section.mid == candidate.mid) return section.mline;
    }
    if (strayMid && !sections.isEmpty()) *strayMid = true;
  }
  return candidate.mline;
}

namespace {

// RTP's payload types are 7 bits; header extension ids run from 1 to 255 (14 in the one-byte form).
constexpr int kMaxPayload = 127;
constexpr int kMaxExtensionId = 255;

// Printable ASCII without spaces: a codec name, a channel count or an extension's URI.
bool plainToken(const QString& text, qsizetype longest) {
  if (text.isEmpty() || text.size() > longest) return false;
  for (const QChar c : text) {
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) return false;
  }
  return true;
}

// Lower case letters fail, which suits the names that choosePrimary has put in upper case.
bool codecName(const QString& text) {
  if (text.size() > 32) return false;
  for (const QChar c : text) {
    if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-') ||
          c == QLatin1Char('_') || c == QLatin1Char('.')))
      return false;
  }
  return !text.isEmpty();
}

}  // namespace

// Returns null for a section that is neither audio nor video or whose codec, payload or clock rate
// is unusable. Optional fields that fail their checks are left out, and the caps still stand.
CapsRef rtpCapsOf(const SdpSection& section) {
  if (section.kind != QLatin1String("audio") && section.kind != QLatin1String("video")) return nullptr;
  if (!codecName(section.codec) || section.payload < 0 || section.payload > kMaxPayload || section.clockRate <= 0)
    return nullptr;
  CapsRef caps(gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, section.kind.toUtf8().constData(),
                                   "encoding-name", G_TYPE_STRING, section.codec.toUtf8().constData(), "payload",
                                   G_TYPE_INT, section.payload, "clock-rate", G_TYPE_INT, section.clockRate, nullptr));
  GstStructure* structure = gst_caps_get_structure(caps.get(), 0);
  bool count = false;
  // An empty count, usual for video, fails to parse and adds no field; "2" is set as text.
  const uint channels = section.channels.toUInt(&count);
  if (count && channels > 0 && channels <= 255 && plainToken(section.channels, 3))
    gst_structure_set(structure, "encoding-params", G_TYPE_STRING, section.channels.toUtf8().constData(), nullptr);
  // 0 means that no source id was read, so the caps then match no particular one.
  if (section.ssrc != 0) gst_structure_set(structure, "ssrc", G_TYPE_UINT, guint(section.ssrc), nullptr);
  for (auto it = section.extensions.cbegin(); it != section.extensions.cend(); ++it) {
    // One bad extension is skipped alone. A valid one with id 3 becomes the field "extmap-3"
    // holding its URI.
    if (it.key() < 1 || it.key() > kMaxExtensionId || !plainToken(it.value(), 256)) continue;
    gst_structure_set(structure, QStringLiteral("extmap-%1").arg(it.key()).toUtf8().constData(), G_TYPE_STRING,
                      it.value().toUtf8().constData(), nullptr);
  }
  if (section.pli) gst_structure_set(structure, "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, nullptr);
  return caps;
}

}  // namespace ravok::callmedia
