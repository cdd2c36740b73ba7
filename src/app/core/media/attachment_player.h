#pragma once
// Players for audio and video attachments. A player reads the one local file it is given and
// nothing else: its demuxer may only use the "file" protocol, and before a file is opened it must
// read back "no" for following references inside a file, loading unsafe playlist entries and
// loading files that lie beside it. A player whose confinement cannot be confirmed is never
// given the file.
// Threads: the main thread. Failures: confinement failures answer false; the player's own errors
// while loading propagate.

#include <QString>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/media/mpv_player.h"
#include "core/media/player.h"

namespace ravok::media {

// Set to "no" and read back, in this order, before every open.
inline const QStringList kConfinementOptions{QStringLiteral("access-references"),
                                             QStringLiteral("load-unsafe-playlists"), QStringLiteral("autoload-files")};

// Where a player shows and sounds: empty keeps the engine's choice; "null" for none at all.
struct PlayerOutputs {
  QString video;
  QString audio;
};

// A new player limited to the "file" protocol. The caller owns it and disposes of it. Throws
// std::runtime_error when the media engine cannot start.
std::unique_ptr<MpvPlayer> createAttachmentPlayer(const PlayerOutputs& outputs = {});

// Confines the player and opens `path` as its one item: playing, or loaded and paused when `play`
// is false (ready for a seek and a screenshot). False, with nothing opened, when the player is not backed by libmpv or
// the confinement could not be confirmed.
QCoro::Task<bool> openAttachment(Player& player, QString path, bool play = true);

// Sets the confinement options, reads them back and checks the demuxer's protocol whitelist;
// false on any mismatch or failure.
QCoro::Task<bool> confineToLocalFile(NativeMpvOptions& options);

// True when the demuxer option text, split at commas, holds exactly one "protocol_whitelist="
// piece, that piece is "protocol_whitelist=file", and the piece after it (if any) is a further
// option ("key=value") rather than a further protocol.
bool allowsOnlyTheFileProtocol(const QString& optionText);

}  // namespace ravok::media
