/*
 * Takes one still picture of a local video as a JPEG, with the video's length, under a single time
 * budget. takePosterFrame starts takeFrame and then disposeOf as detached tasks and waits for each
 * of them against the budget timer. They meet in a shared Race, whose flags say what has happened
 * and whose waiter is the suspended main task. Tasks and timer hold the Race by shared pointer, so
 * a step that outlasts the budget can still finish after the caller has its answer.
 */
#include "core/media/poster_frame.h"

#include <QBuffer>
#include <QImageWriter>
#include <coroutine>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/media/attachment_player.h"
#include "core/media/media_log.h"

namespace ravok::media {

namespace {

constexpr int kPosterJpegQuality = 90;

// What the steps of one poster frame share; the main task waits on it for either side of a race.
struct Race {
  bool frameDone = false;
  std::optional<VideoPoster> frame;
  bool timedOut = false;
  bool disposed = false;
  bool cleanedUp = false;
  std::function<void()> cleanUp;
  std::coroutine_handle<> waiter;

  // Clears the handle before resuming, because the resumed task may wait again and store a new
  // one. Without a waiter it does nothing.
  void wake() {
    if (waiter) std::exchange(waiter, {}).resume();
  }
  void runCleanUp() {
    try {
      if (cleanUp) cleanUp();
    } catch (...) {
      log::failure(logCategory(), QStringLiteral("poster frame clean-up"), describeException(std::current_exception()));
    }
  }
};

struct RaceAwaiter {
  Race* race;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { race->waiter = handle; }
  void await_resume() const noexcept {}
};

// A wake that came earlier is not remembered, so the caller tests the flags before each wait and
// again after it. There is room for one waiter at a time.
QCoro::Task<void> waitOnRace(Race* race) {
  RaceAwaiter awaiter{race};
  co_await std::move(awaiter);
}

QCoro::Task<void> takeFrame(std::shared_ptr<PosterPlayer> player, QString path, std::shared_ptr<Race> race) {
  std::optional<VideoPoster> poster;
  try {
    // One co_await per statement (see the README on g++ 12).
    const bool opened = co_await player->open(path);
    bool atFrame = false;
    if (opened) atFrame = co_await player->seek();
    if (atFrame) {
      std::optional<QByteArray> shot = co_await player->screenshot();
      if (shot && !shot->isEmpty()) {
        const std::optional<qint64> duration = co_await player->durationMs();
        poster = VideoPoster{*shot, duration};
      }
    }
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("poster frame"), describeException(std::current_exception()));
  }
  // The frame is stored before the flag and the wake, since wake runs the main task on the spot
  // and that task reads both.
  race->frame = std::move(poster);
  race->frameDone = true;
  race->wake();
}

QCoro::Task<void> disposeOf(std::shared_ptr<PosterPlayer> player, std::shared_ptr<Race> race) {
  try {
    co_await player->dispose();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("closing the poster player"),
                 describeException(std::current_exception()));
  }
  // The clean-up test below has to come before wake: wake lets the main task clean up and set
  // cleanedUp, and a later test would then clean up twice.
  race->disposed = true;
  // The budget ran out before the player closed: the file it held is deleted only now.
  if (race->cleanedUp) race->runCleanUp();
  race->wake();
}

}  // namespace

QCoro::Task<bool> AttachmentPosterPlayer::open(QString path) {
  const bool confined = co_await openAttachment(*player_, path, false);
  if (!confined) co_return false;
  const bool loaded = co_await player_->loaded();
  co_return loaded;
}

QCoro::Task<bool> AttachmentPosterPlayer::seek() { co_return co_await player_->seekTo(kPosterAtSeconds); }

QCoro::Task<std::optional<QByteArray>> AttachmentPosterPlayer::screenshot() {
  const QImage frame = co_await player_->screenshot();
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kPosterJpegQuality);
  // JPEG has no alpha channel, hence the conversion to RGB32.
  if (frame.isNull() || !writer.write(frame.convertToFormat(QImage::Format_RGB32))) co_return std::nullopt;
  co_return std::optional<QByteArray>(jpeg);
}

QCoro::Task<std::optional<qint64>> AttachmentPosterPlayer::durationMs() { co_return co_await player_->durationMs(); }

QCoro::Task<void> AttachmentPosterPlayer::dispose() { co_await player_->dispose(); }

std::shared_ptr<PosterPlayer> createPosterPlayer() {
  PlayerOutputs outputs{QStringLiteral("null"), QStringLiteral("null")};
  return std::make_shared<AttachmentPosterPlayer>(createAttachmentPlayer(outputs));
}

QCoro::Task<std::optional<VideoPoster>> takePosterFrame(std::shared_ptr<PosterPlayer> player, QString path,
                                                        std::function<void()> cleanUp, Clock& clock) {
  auto race = std::make_shared<Race>();
  race->cleanUp = std::move(cleanUp);
  // One timer covers both waits: a frame that takes 7 of the 10 seconds leaves 3 for closing. Once
  // it has fired, the second wait is skipped.
  TimerHandle budget = clock.singleShot(kPosterBudget, [race] {
    race->timedOut = true;
    race->wake();
  });

  runDetached(QStringLiteral("poster frame"), takeFrame(player, path, race));
  while (!race->frameDone && !race->timedOut) co_await waitOnRace(race.get());
  // The result is settled here, so a frame that arrives after the budget ran out is dropped.
  std::optional<VideoPoster> result = race->frameDone ? race->frame : std::nullopt;

  runDetached(QStringLiteral("closing the poster player"), disposeOf(player, race));
  while (!race->disposed && !race->timedOut) co_await waitOnRace(race.get());

  budget.cancel();
  race->runCleanUp();
  race->cleanedUp = true;
  co_return result;
}

}  // namespace ravok::media
