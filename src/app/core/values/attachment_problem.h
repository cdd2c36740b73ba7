#pragma once
// What went wrong with an attachment transfer, as the media room raises it and message sync
// reports it: the problem, and whether another attempt may help.
//
// Pure values; any thread.

namespace ravok {

// In this order.
enum class AttachmentProblem {
  tooLarge,
  unreadableImage,
  unavailable,
  unopenable,
  photoUnopenable,
  stagingFull,
  lowDisk,
  uploadExpired,
  uploadGone,
  uploadFailed,
};

// failed: a new attempt may succeed; unavailable: gone from the service or its window closed;
// unreadable: the bytes cannot be decrypted or do not match.
enum class AttachmentFailureKind { failed, unavailable, unreadable };

}  // namespace ravok
