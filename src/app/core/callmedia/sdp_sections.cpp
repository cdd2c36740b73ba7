#include "core/callmedia/sdp_sections.h"

#include <QStringList>

namespace ravok::callmedia {

namespace {

QStringList linesOf(const QString& sdp) {
  QStringList lines = sdp.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

QList<SdpSection> sdpSections(const QString& sdp) {
  QList<SdpSection> sections;
  for (const QString& line : linesOf(sdp)) {
    if (line.startsWith(QLatin1String("m="))) {
      SdpSection section;
      section.mline = int(sections.size());
      const QStringList fields = line.mid(2).split(QLatin1Char(' '));
      section.kind = fields.value(0);
      bool ok = false;
      const int payload = fields.value(3).toInt(&ok);
      if (ok) section.payload = payload;
      sections.append(section);
      continue;
    }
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
      if (space < 0 || value.left(space).toInt() != section.payload) continue;
      const QStringList codec = value.mid(space + 1).split(QLatin1Char('/'));
      section.codec = codec.value(0).toUpper();
      section.clockRate = codec.value(1).toInt();
      section.channels = codec.value(2);
    } else if (name == QLatin1String("ssrc") && section.ssrc == 0) {
      section.ssrc = value.section(QLatin1Char(' '), 0, 0).toUInt();
    } else if (name == QLatin1String("extmap")) {
      const QStringList parts = value.split(QLatin1Char(' '));
      bool ok = false;
      const int id = parts.value(0).section(QLatin1Char('/'), 0, 0).toInt(&ok);
      if (ok && parts.size() >= 2) section.extensions.insert(id, parts.value(1));
    } else if (name == QLatin1String("rtcp-fb")) {
      if (value == QString::number(section.payload) + QStringLiteral(" nack pli")) section.pli = true;
    } else if (name == QLatin1String("sendrecv") || name == QLatin1String("sendonly") ||
               name == QLatin1String("recvonly") || name == QLatin1String("inactive")) {
      section.direction = name;
    }
  }
  return sections;
}

QString withTrackIds(const QString& sdp, const QMap<QString, std::pair<QString, QString>>& streamAndTrackByMid) {
  const QString separator = sdp.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QStringList out;
  for (const QString& line : linesOf(sdp)) {
    if (line.startsWith(QLatin1String("a=msid:"))) continue;
    out.append(line);
    if (line.startsWith(QLatin1String("a=mid:"))) {
      const auto found = streamAndTrackByMid.constFind(line.mid(6));
      if (found != streamAndTrackByMid.cend()) {
        out.append(QStringLiteral("a=msid:") + found->first + QLatin1Char(' ') + found->second);
      }
    }
  }
  return out.join(separator) + separator;
}

QString rtpCapsOf(const SdpSection& section) {
  QString caps = QStringLiteral("application/x-rtp,media=%1,encoding-name=%2,payload=%3,clock-rate=%4")
                     .arg(section.kind, section.codec)
                     .arg(section.payload)
                     .arg(section.clockRate);
  if (!section.channels.isEmpty()) caps += QStringLiteral(",encoding-params=(string)") + section.channels;
  if (section.ssrc != 0) caps += QStringLiteral(",ssrc=(uint)") + QString::number(section.ssrc);
  for (auto it = section.extensions.cbegin(); it != section.extensions.cend(); ++it) {
    caps += QStringLiteral(",extmap-%1=(string)%2").arg(it.key()).arg(it.value());
  }
  if (section.pli) caps += QStringLiteral(",rtcp-fb-nack-pli=(boolean)true");
  return caps;
}

}  // namespace ravok::callmedia
