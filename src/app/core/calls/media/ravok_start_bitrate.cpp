/*
 * Edits an SDP text line by line to add a start bit rate to its video payloads. The text is cut
 * into sections at the "m=" lines, video sections are rewritten, the others pass through, and
 * everything is joined again with the separator it was split by. The overload with a type decides
 * whether the rewrite happens at all.
 */
#include "core/calls/media/ravok_start_bitrate.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace ravok::calls::media {

namespace {

const QRegularExpression& rtpmapLine() {
  static const QRegularExpression re(QStringLiteral("^a=rtpmap:(\\d+) ([^/]+)/"));
  return re;
}
const QRegularExpression& rtpmapPayload() {
  static const QRegularExpression re(QStringLiteral("^a=rtpmap:(\\d+) "));
  return re;
}
const QRegularExpression& fmtpLine() {
  static const QRegularExpression re(QStringLiteral("^a=fmtp:(\\d+) "));
  return re;
}

const QLatin1String startBitrateName("x-google-start-bitrate");

// Works in two passes over the section. Whether a payload already has a parameter line must be
// known before its rtpmap line is written out, because that parameter line may come later;
// deciding in one pass could give a payload two of them.
void rewriteVideoSection(const QStringList& section, QStringList& out) {
  static const QSet<QString> companions{QStringLiteral("rtx"), QStringLiteral("red"), QStringLiteral("ulpfec"),
                                        QStringLiteral("flexfec-03")};
  QSet<QString> primary;
  QSet<QString> withParameters;
  for (const QString& line : section) {
    if (const auto m = rtpmapLine().match(line); m.hasMatch() && !companions.contains(m.captured(2).toLower())) {
      primary.insert(m.captured(1));
    }
    if (const auto m = fmtpLine().match(line); m.hasMatch()) withParameters.insert(m.captured(1));
  }
  const QString value = QString::number(videoStartBitrateKbps);
  for (const QString& line : section) {
    if (const auto m = fmtpLine().match(line); m.hasMatch()) {
      // A parameter line of a companion payload, such as rtx, is not in `primary` and goes out
      // unchanged. The name test keeps a second run from appending the value twice.
      const bool add = primary.contains(m.captured(1)) && !line.contains(startBitrateName);
      out.append(add ? line + QLatin1Char(';') + startBitrateName + QLatin1Char('=') + value : line);
      continue;
    }
    out.append(line);
    // With no parameter line for 96, "a=rtpmap:96 VP8/90000" is followed by a new "a=fmtp:96
    // x-google-start-bitrate=3000".
    if (const auto m = rtpmapPayload().match(line);
        m.hasMatch() && primary.contains(m.captured(1)) && !withParameters.contains(m.captured(1))) {
      out.append(QStringLiteral("a=fmtp:") + m.captured(1) + QLatin1Char(' ') + startBitrateName + QLatin1Char('=') +
                 value);
    }
  }
}

}  // namespace

QString withVideoStartBitrate(const QString& sdp) {
  const QString separator = sdp.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  // A trailing separator yields an empty last line here, which the join at the end turns back into
  // that separator.
  const QStringList lines = sdp.split(separator);
  // Starts with one empty section, so last() is valid from the first line on; the lines before the
  // first "m=" gather there.
  QList<QStringList> sections{{}};
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("m=")) && !sections.last().isEmpty()) sections.append(QStringList());
    sections.last().append(line);
  }
  QStringList out;
  for (const QStringList& section : sections) {
    if (!section.isEmpty() && section.first().startsWith(QLatin1String("m=video"))) {
      rewriteVideoSection(section, out);
    } else {
      out.append(section);
    }
  }
  return out.join(separator);
}

QString withVideoStartBitrate(SdpType type, const QString& sdp) {
  return type == SdpType::answer ? withVideoStartBitrate(sdp) : sdp;
}

}  // namespace ravok::calls::media
