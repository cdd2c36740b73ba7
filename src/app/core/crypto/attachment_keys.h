#pragma once
// Fresh keys for an attachment's blob and its thumbnail's blob.

#include "core/crypto/secret_bytes.h"

namespace ravok::crypto {

struct AttachmentKeys {
  SecretBytes blobKey;   // 32 bytes
  SecretBytes thumbKey;  // 32 bytes
};

AttachmentKeys generateAttachmentKeys();

}  // namespace ravok::crypto
