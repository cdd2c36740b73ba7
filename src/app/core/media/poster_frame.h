#pragma once
// Poster frames: the picture of a video at half a second and the video's length, taken through an
// attachment player that neither shows nor sounds anything. One 10-second budget covers opening,
// seeking, the screenshot and closing the player; a video that takes longer gives none.
// Threads: the main thread; the budget runs on the injected clock. Failures: none reach the
// caller: every failure gives none.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/media/media_platform.h"
#include "core/media/mpv_player.h"

namespace ravok::media {

inline constexpr Millis kPosterBudget{10'000};
inline constexpr double kPosterAtSeconds = 0.5;

// What takePosterFrame needs of a player.
class PosterPlayer {
 public:
  virtual ~PosterPlayer() = default;
  // Opens the local file paused; false when it cannot be opened in a confined player.
  virtual QCoro::Task<bool> open(QString path) = 0;
  // Seeks to half a second; false when there is no picture there.
  virtual QCoro::Task<bool> seek() = 0;
  // The current frame as a JPEG without subtitles, or none.
  virtual QCoro::Task<std::optional<QByteArray>> screenshot() = 0;
  // The video's length in milliseconds, or none when the player reports none.
  virtual QCoro::Task<std::optional<qint64>> durationMs() = 0;
  virtual QCoro::Task<void> dispose() = 0;
};

// A poster player over one attachment player.
class AttachmentPosterPlayer final : public PosterPlayer {
 public:
  explicit AttachmentPosterPlayer(std::unique_ptr<MpvPlayer> player) : player_(std::move(player)) {}
  QCoro::Task<bool> open(QString path) override;
  QCoro::Task<bool> seek() override;
  QCoro::Task<std::optional<QByteArray>> screenshot() override;
  QCoro::Task<std::optional<qint64>> durationMs() override;
  QCoro::Task<void> dispose() override;

 private:
  std::unique_ptr<MpvPlayer> player_;
};

// A poster player without video or audio output. Throws when the media engine cannot start.
std::shared_ptr<PosterPlayer> createPosterPlayer();

// Takes the poster frame of the local video at `path`. `cleanUp` runs once the player is disposed
// or the budget is spent, and once more when the player finishes closing after that.
QCoro::Task<std::optional<VideoPoster>> takePosterFrame(std::shared_ptr<PosterPlayer> player, QString path,
                                                        std::function<void()> cleanUp, Clock& clock);

}  // namespace ravok::media
