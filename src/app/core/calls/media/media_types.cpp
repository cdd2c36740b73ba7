/*
 * Gives each frame-cryptor state a fixed text, the enumerator's own name except for `fresh`, which
 * reads "new".
 */
#include "core/calls/media/media_types.h"

namespace ravok::calls::media {

QString toString(FrameCryptorState state) {
  switch (state) {
    case FrameCryptorState::fresh:
      return QStringLiteral("new");
    case FrameCryptorState::ok:
      return QStringLiteral("ok");
    case FrameCryptorState::encryptionFailed:
      return QStringLiteral("encryptionFailed");
    case FrameCryptorState::decryptionFailed:
      return QStringLiteral("decryptionFailed");
    case FrameCryptorState::missingKey:
      return QStringLiteral("missingKey");
    case FrameCryptorState::keyRatcheted:
      return QStringLiteral("keyRatcheted");
    case FrameCryptorState::internalError:
      return QStringLiteral("internalError");
  }
  // Every enumerator returns above, so only a value cast from outside the enum gets here.
  return QStringLiteral("unknown");
}

}  // namespace ravok::calls::media
