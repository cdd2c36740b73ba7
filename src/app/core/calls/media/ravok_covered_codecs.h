#pragma once
// Which media the frame cryptor covers. Only VP8, VP9 and H.264 video (and any audio) is
// frame-encrypted, so a room with frame encryption neither sends nor plays anything else. The
// engine calls these rules at its hook points (MediaHooks): codec preferences of a video
// transceiver, the settled codec of a publication, subscription and track arrival.
// Pure functions; any thread.

#include <QList>
#include <QString>

#include "core/calls/media/media_types.h"

namespace ravok::calls::media {

// True for "vp8", "vp9" and "h264" in any letter case, with or without a leading "video/".
bool frameEncryptionCovers(const QString& codec);

// The capabilities that are covered or are companion payloads ("video/rtx", "video/red",
// "video/ulpfec", "video/flexfec-03"), in their order.
QList<CodecCapability> coveredCodecsOnly(const QList<CodecCapability>& capabilities);

// Declared GCM-encrypted and, for video, every declared codec covered (at least one declared).
bool frameDecryptionCovers(const PublicationInfo& publication);

// True when the room does not frame-encrypt; otherwise frameDecryptionCovers.
bool mayBePlayed(bool roomUsesFrameEncryption, const PublicationInfo& publication);

}  // namespace ravok::calls::media
