/*
 * Judges codecs by name, for sending and for playing. One name test serves both the filter over a
 * transceiver's capabilities and the check of a remote publication, so widening it opens both
 * directions at once.
 */
#include "core/calls/media/ravok_covered_codecs.h"

namespace ravok::calls::media {

bool frameEncryptionCovers(const QString& codec) {
  QString name = codec.toLower();
  // "video/VP8" is lowered and cut to "vp8"; "audio/opus" keeps its prefix and matches nothing.
  if (name.startsWith(QLatin1String("video/"))) name = name.mid(6);
  return name == QLatin1String("vp8") || name == QLatin1String("vp9") || name == QLatin1String("h264");
}

QList<CodecCapability> coveredCodecsOnly(const QList<CodecCapability>& capabilities) {
  static const QStringList companions{QStringLiteral("video/rtx"), QStringLiteral("video/red"),
                                      QStringLiteral("video/ulpfec"), QStringLiteral("video/flexfec-03")};
  QList<CodecCapability> kept;
  for (const CodecCapability& capability : capabilities) {
    if (frameEncryptionCovers(capability.mimeType) || companions.contains(capability.mimeType.toLower())) {
      kept.append(capability);
    }
  }
  return kept;
}

bool frameDecryptionCovers(const PublicationInfo& publication) {
  if (publication.encryption != EncryptionType::gcm) return false;
  if (publication.kind != TrackKind::video) return true;
  QStringList declared;
  if (!publication.mimeType.isEmpty()) declared.append(publication.mimeType);
  for (const QString& mime : publication.simulcastMimeTypes) {
    if (!mime.isEmpty()) declared.append(mime);
  }
  // Without this, a video that names no codec would pass the loop below unchecked.
  if (declared.isEmpty()) return false;
  // One uncovered codec refuses the whole publication: "video/VP8" with a simulcast "video/AV1"
  // gives false.
  for (const QString& mime : declared) {
    if (!frameEncryptionCovers(mime)) return false;
  }
  return true;
}

bool mayBePlayed(bool roomUsesFrameEncryption, const PublicationInfo& publication) {
  return !roomUsesFrameEncryption || frameDecryptionCovers(publication);
}

}  // namespace ravok::calls::media
