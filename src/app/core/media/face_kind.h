#pragma once
// Whose face: a person, a group conversation or a server, with the word that names the kind in
// the face_directory and avatar_cache tables, in the avatar folders and in memory keys.

#include <QString>

#include "core/network/attachment_api.h"

namespace ravok::media {

using network::FaceKind;

// "user", "group", "server".
QString faceKindWire(FaceKind kind);
// The memory key of a face: the kind's word, "|" and the id.
inline QString faceKey(FaceKind kind, const QString& id) { return faceKindWire(kind) + u'|' + id; }

}  // namespace ravok::media
