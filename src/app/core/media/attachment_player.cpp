/*
 * Creates a player limited to local files and opens an attachment in it. The limits are set, then
 * read back from the player, and the path is added only when they hold; otherwise the result is
 * false and nothing is loaded.
 */
#include "core/media/attachment_player.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/media/media_log.h"

namespace ravok::media {

std::unique_ptr<MpvPlayer> createAttachmentPlayer(const PlayerOutputs& outputs) {
  MpvPlayerOptions options;
  options.videoOutput = outputs.video;
  options.audioOutput = outputs.audio;
  options.protocolWhitelist = QStringLiteral("file");
  return std::make_unique<MpvPlayer>(options);
}

QCoro::Task<bool> openAttachment(Player& player, QString path, bool play) {
  NativeMpvOptions* options = player.nativeOptions();
  if (!options) co_return false;
  const bool confined = co_await confineToLocalFile(*options);
  if (!confined) co_return false;
  co_await player.add(path);
  // Set before the entry is selected, so one opened with play false is already paused when it
  // loads.
  co_await player.setProperty(QStringLiteral("pause"), play ? QStringLiteral("no") : QStringLiteral("yes"));
  if (play) {
    co_await player.jump(0);
  } else {
    co_await player.setProperty(QStringLiteral("playlist-pos"), QStringLiteral("0"));
  }
  co_return true;
}

QCoro::Task<bool> confineToLocalFile(NativeMpvOptions& options) {
  try {
    for (const QString& name : kConfinementOptions) co_await options.setOption(name, QStringLiteral("no"));
    // A second pass reads the values back, so a setting that was accepted but did not take effect
    // is noticed.
    for (const QString& name : kConfinementOptions) {
      const QString value = co_await options.readOption(name);
      if (value != QLatin1String("no")) co_return false;
    }
    const QString demuxerOptions = co_await options.readOption(QStringLiteral("demuxer-lavf-o"));
    co_return allowsOnlyTheFileProtocol(demuxerOptions);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("confining the player"), describeException(std::current_exception()));
    co_return false;
  }
}

bool allowsOnlyTheFileProtocol(const QString& optionText) {
  const QStringList pieces = optionText.split(u',');
  qsizetype whitelist = -1;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].startsWith(QLatin1String("protocol_whitelist="))) continue;
    // A second whitelist is refused outright instead of working out which of the two would apply.
    if (whitelist >= 0) return false;
    whitelist = i;
  }
  if (whitelist < 0 || pieces[whitelist] != QLatin1String("protocol_whitelist=file")) return false;
  // A whitelist's value may itself hold commas, so the next piece must be a new key=value pair:
  // "protocol_whitelist=file,http" fails on "http", while "protocol_whitelist=file,a=1" passes.
  return whitelist == pieces.size() - 1 || pieces[whitelist + 1].contains(u'=');
}

}  // namespace ravok::media
