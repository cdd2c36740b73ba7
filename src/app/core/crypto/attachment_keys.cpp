/*
 * Draws two independent 32-byte random secrets, so neither key tells anything about the other.
 */
#include "core/crypto/attachment_keys.h"

#include "core/crypto/building_blocks.h"

namespace ravok::crypto {

AttachmentKeys generateAttachmentKeys() { return AttachmentKeys{randomSecret(32), randomSecret(32)}; }

}  // namespace ravok::crypto
