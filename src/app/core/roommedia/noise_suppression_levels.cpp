/*
 * Loads High's weights into the engine, settles from a stored or new check whether High may be
 * offered, and watches rooms for drops that show High could not keep up. HighPreparation runs the
 * loading and the check behind two completers, so callers that overlap share one run. A room lease
 * opens a Session, which is polled until the lease ends; the outcome goes to sessionEnded, which
 * can withdraw High, and the changed readiness comes back through recomputeOffered. Coroutines
 * hold their Session by shared pointer, so an older one can finish after a newer room has replaced
 * it as current_.
 */
#include "core/roommedia/noise_suppression_levels.h"

#include <QFile>
#include <stdexcept>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/roommedia/call_tones.h"
#include "core/roommedia/roommedia_log.h"

namespace ravok::roommedia {

namespace {

// The key "packages/a/assets/b.bin" becomes "a/b.bin" under the app's assets; a key without the
// prefix is used as it is.
QString packageAssetFile(const QString& key) {
  static const QString packages = QStringLiteral("packages/");
  QString relative = key;
  if (relative.startsWith(packages)) {
    relative = relative.mid(packages.size());
    relative.replace(QStringLiteral("/assets/"), QStringLiteral("/"));
  }
  return assetFilePath(relative);
}

}  // namespace

QString highWeightsFile() {
  const QString named = qEnvironmentVariable("RAVOK_HIGH_WEIGHTS");
  return named.isEmpty() ? packageAssetFile(kHighWeightsAsset) : named;
}

QCoro::Task<QByteArray> readAppAsset(QString key) {
  QFile file(key == kHighWeightsAsset ? highWeightsFile() : packageAssetFile(key));
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
  }
  co_return file.readAll();
}

using calls::HighReadiness;

namespace {

// Late and bad-sample drops count alike: 3 late and 2 bad give 5. No answer counts as 0, so
// callers test for an answer before they compare totals.
qint64 totalDrops(const std::optional<calls::NoiseSuppressionRunning>& running) {
  if (!running) return 0;
  return running->dropped(calls::NoiseSuppressionDrop::late) +
         running->dropped(calls::NoiseSuppressionDrop::badSamples);
}

NoiseSuppressionPick pickOf(ChoiceOutcome outcome) {
  switch (outcome) {
    case ChoiceOutcome::moved:
      return NoiseSuppressionPick::engaged;
    case ChoiceOutcome::onlyRemembered:
      return NoiseSuppressionPick::onlyRemembered;
    case ChoiceOutcome::wouldNotTake:
      return NoiseSuppressionPick::wouldNotTake;
    case ChoiceOutcome::unavailable:
      return NoiseSuppressionPick::unavailable;
  }
  return NoiseSuppressionPick::unavailable;
}

}  // namespace

// --- HighPreparation ---

HighPreparation::HighPreparation(calls::NoiseSuppressionEngine& engine, settings::NoiseSuppressionService& setting,
                                 AssetBytes assets)
    : engine_(engine), setting_(setting), assets_(std::move(assets)) {}

QCoro::Task<void> HighPreparation::prepareLeavingCheck() {
  if (!leavingCheck_) {
    // The completer is stored before the work starts, so a call arriving meanwhile waits for this
    // run instead of loading the weights twice. It stays filled afterwards, and later calls return
    // at once.
    leavingCheck_.emplace();
    runDetached(QStringLiteral("preparing High"), runLeavingCheck(*leavingCheck_));
  }
  return leavingCheck_->wait();
}

QCoro::Task<void> HighPreparation::runLeavingCheck(Completer<void> done) {
  readiness_.set(HighReadiness::preparing);
  QByteArray weights;
  std::exception_ptr unread;
  try {
    weights = co_await assets_(kHighWeightsAsset);
  } catch (...) {
    unread = std::current_exception();
  }
  if (unread) {
    log::debug(logCategory(), QStringLiteral("High's weights could not be read: ") + describeException(unread));
    // Every way out of this coroutine must settle readiness and complete done, or those waiting in
    // prepareLeavingCheck would never go on.
    readiness_.set(HighReadiness::refused);
    done.complete();
    co_return;
  }
  const bool prepared = co_await engine_.prepareHigh(std::move(weights));
  if (!prepared) {
    // The neutral set that ships without trained weights ends here too: High is not offered.
    log::debug(logCategory(), QStringLiteral("the plug-in refused High's weights"));
    readiness_.set(HighReadiness::refused);
    done.complete();
    co_return;
  }
  const std::optional<QString> build = co_await engine_.engineBuild();
  co_await setting_.load();
  const std::optional<HighCheck>& stored = setting_.highCheck();
  // A stored check counts only for the build now loaded. If the engine names no build, nothing can
  // be matched and High stays unchecked.
  if (stored && build && stored->build == *build) {
    reliedOn_ = stored;
    readiness_.set(stored->passed ? HighReadiness::ready : HighReadiness::failed);
  } else {
    readiness_.set(HighReadiness::unchecked);
  }
  done.complete();
}

QCoro::Task<bool> HighPreparation::prepare() {
  // The present readiness is read before the shared result, because sessionEnded can withdraw High
  // after prepared_ has already completed with true.
  const HighReadiness now = readiness_.value();
  if (now == HighReadiness::refused || now == HighReadiness::failed) co_return false;
  if (now == HighReadiness::ready) co_return true;
  if (!prepared_) {
    prepared_.emplace();
    runDetached(QStringLiteral("checking High"), runPrepare(*prepared_));
  }
  co_return co_await prepared_->wait();
}

QCoro::Task<void> HighPreparation::runPrepare(Completer<bool> done) {
  co_await prepareLeavingCheck();
  // Only an unchecked model is measured. After refused weights, or a stored check that was
  // accepted, the step is skipped and done just reports the readiness reached.
  if (readiness_.value() == HighReadiness::unchecked) {
    readiness_.set(HighReadiness::checking);
    const std::optional<HighCheck> check = co_await engine_.checkHigh();
    if (check) {
      log::debug(logCategory(), check->toString());
      reliedOn_ = check;
      co_await setting_.setHighCheck(*check, 0);
    }
    // When the check gave no result, reliedOn_ is still empty here and High counts as failed for
    // this run, with nothing stored.
    readiness_.set(reliedOn_ && reliedOn_->passed ? HighReadiness::ready : HighReadiness::failed);
  }
  done.complete(isReady());
}

QCoro::Task<void> HighPreparation::sessionEnded(bool fellBack) {
  if (readiness_.value() != HighReadiness::ready || !reliedOn_) co_return;
  if (!fellBack) {
    // A session that kept High breaks the row, so the count returns to 0; it is written only when
    // it differs.
    if (setting_.highDrops() != 0) co_await setting_.setHighDrops(0);
    co_return;
  }
  // The count is kept in the settings and so can span runs. With 0 stored, the first two
  // fall-backs store 1 and 2, and the third reaches 3 and withdraws High.
  const int drops = setting_.highDrops() + 1;
  if (drops < 3) {
    co_await setting_.setHighDrops(drops);
    co_return;
  }
  reliedOn_ = reliedOn_->failed();
  readiness_.set(HighReadiness::failed);
  // Stored with the check, so that the next run loading the same build finds it and does not offer
  // High again.
  co_await setting_.setHighCheck(*reliedOn_, drops);
}

// --- NoiseSuppressionLevels ---

struct NoiseSuppressionLevels::Session {
  // The engine's drop total that later totals are measured against. It stays empty until the
  // engine first answers, and without it no drop is put down to this room.
  std::optional<qint64> baseline;
  TimerHandle poll;
  bool polling = false;
  // Stays set until the room ends and decides what sessionEnded is told, whereas fellBack is
  // cleared when High is engaged again.
  bool dropped = false;
  bool fellBack = false;
  // What the plug-in said it runs at its last answer.
  std::optional<NoiseSuppressionLevel> running;
};

NoiseSuppressionLevels::NoiseSuppressionLevels(settings::NoiseSuppressionService& setting, RoomMedia& media,
                                               calls::NoiseSuppressionEngine& engine, HighPreparation& preparation,
                                               Clock& clock, QObject* parent)
    : QObject(parent), setting_(setting), media_(media), engine_(engine), preparation_(preparation), clock_(clock) {
  connect(&preparation_.readiness(), &calls::HighReadinessValue::changed, this, [this] { recomputeOffered(); });
  connect(&setting_, &settings::SettingsService::changed, this, &NoiseSuppressionLevels::levelChanged);
  // The preparation may have moved on before this object began to listen, so its present state is
  // taken over once by hand.
  recomputeOffered();
  leases_ = media_.leases().listen([this](const std::shared_ptr<RoomLease>& lease) {
    auto session = std::make_shared<Session>();
    current_ = session;
    setFellBack(false);
    runDetached(QStringLiteral("watching noise suppression in a room"), watch(session, lease));
  });
}

NoiseSuppressionLevels::~NoiseSuppressionLevels() {
  *alive_ = false;
  if (current_) current_->poll.cancel();
}

void NoiseSuppressionLevels::recomputeOffered() {
  HighOffered offered = HighOffered::unknown;
  switch (preparation_.readiness().value()) {
    case HighReadiness::refused:
    case HighReadiness::failed:
      offered = HighOffered::notOffered;
      break;
    case HighReadiness::ready:
      offered = HighOffered::offered;
      break;
    case HighReadiness::preparing:
    case HighReadiness::checking:
      offered = HighOffered::checking;
      break;
    case HighReadiness::unprepared:
    case HighReadiness::unchecked:
      // Both states mean that no work is under way, so "checking" is shown only while a pick of
      // High is about to start it.
      offered = pickingHigh_ ? HighOffered::checking : HighOffered::unknown;
      break;
  }
  if (offered == highOffered_) return;
  highOffered_ = offered;
  emit highOfferedChanged(offered);
}

void NoiseSuppressionLevels::setFellBack(bool fellBack) {
  if (fellBack == fellBack_) return;
  fellBack_ = fellBack;
  emit fellBackChanged(fellBack);
}

QCoro::Task<void> NoiseSuppressionLevels::watch(std::shared_ptr<Session> session, std::shared_ptr<RoomLease> lease) {
  const std::weak_ptr<bool> alive = alive_;
  const std::optional<calls::NoiseSuppressionRunning> first = co_await engine_.running();
  if (alive.expired()) co_return;
  if (first) {
    session->baseline = totalDrops(first);
    session->running = first->level;
  }
  // The lease may have ended while the engine was answering; a poll begun then would have no room
  // to watch.
  if (!lease->end()) {
    session->poll = clock_.periodic(
        pollInterval, [this, session] { runDetached(QStringLiteral("polling noise suppression"), poll(session)); });
  }
  co_await lease->ended();
  if (alive.expired()) co_return;
  session->poll.cancel();
  // A newer lease may already have replaced this session, and its fall-back notice must not be
  // wiped by the older room's end.
  if (current_ == session) {
    current_.reset();
    setFellBack(false);
  }
  // One more reading catches drops since the last poll, including those of a room that ended
  // before its first tick.
  const std::optional<calls::NoiseSuppressionRunning> last = co_await engine_.running();
  if (alive.expired()) co_return;
  if (last) {
    session->running = last->level;
    if (session->baseline && totalDrops(last) > *session->baseline) session->dropped = true;
  }
  // Any drop counts as a fall-back, even if High was engaged again later. A room last seen on
  // another level without drops leaves the row as it was.
  if (session->dropped) {
    co_await preparation_.sessionEnded(true);
  } else if (session->running == NoiseSuppressionLevel::high) {
    co_await preparation_.sessionEnded(false);
  }
}

QCoro::Task<void> NoiseSuppressionLevels::poll(std::shared_ptr<Session> session) {
  // A tick is skipped while an earlier one still waits for the engine, so slow answers do not pile
  // up.
  if (session->fellBack || session->polling || setting_.level() != NoiseSuppressionLevel::high) co_return;
  const std::weak_ptr<bool> alive = alive_;
  session->polling = true;
  const std::optional<calls::NoiseSuppressionRunning> running = co_await engine_.running();
  session->polling = false;
  if (alive.expired() || !running) co_return;
  session->running = running->level;
  // With a baseline of 5, a total of 5 changes nothing and 6 marks the fall-back. fellBack is
  // tested again because it may have changed during the wait.
  if (!session->baseline || session->fellBack || totalDrops(running) <= *session->baseline) co_return;
  session->dropped = true;
  session->fellBack = true;
  if (current_ == session) setFellBack(true);
}

QCoro::Task<void> NoiseSuppressionLevels::rebase(std::shared_ptr<Session> session) {
  const std::optional<calls::NoiseSuppressionRunning> running = co_await engine_.running();
  if (!running) co_return;
  const qint64 total = totalDrops(running);
  // Old drops are noted before the baseline moves. From 5 to a total of 8, dropped is set and 8
  // becomes the new baseline, so the next poll does not take those three for a new fall-back.
  if (session->baseline && total > *session->baseline) session->dropped = true;
  session->baseline = total;
  session->running = running->level;
}

QCoro::Task<void> NoiseSuppressionLevels::untilRoomFree() {
  if (!media_.inUse()) co_return;
  Completer<void> free;
  // No wait lies between the inUse test and this listener, so the room cannot become free
  // unnoticed in between. The subscription lives in this coroutine until the wait is over.
  Subscription watching = media_.inUseChanges().listen([free](bool inUse) mutable {
    if (!inUse) free.complete();
  });
  co_await free.wait();
}

QCoro::Task<void> NoiseSuppressionLevels::atLaunch() {
  if (setting_.level() != NoiseSuppressionLevel::high) co_return;
  const std::weak_ptr<bool> alive = alive_;
  co_await preparation_.prepareLeavingCheck();
  if (alive.expired()) co_return;
  // The timing check never runs beside a call or a voice channel.
  co_await untilRoomFree();
  // The wait can last as long as a call, so the level is read again: a user who has left High is
  // spared the check.
  if (alive.expired() || setting_.level() != NoiseSuppressionLevel::high) co_return;
  co_await preparation_.prepare();
}

QCoro::Task<NoiseSuppressionPick> NoiseSuppressionLevels::pick(NoiseSuppressionLevel level) {
  const bool high = level == NoiseSuppressionLevel::high;
  const std::weak_ptr<bool> alive = alive_;
  if (high) {
    // Set before preparing so that the control shows "checking" at once, and cleared on return so
    // that an unfinished state is not shown as work under way.
    pickingHigh_ = true;
    recomputeOffered();
    co_await preparation_.prepare();
    if (alive.expired()) co_return NoiseSuppressionPick::unavailable;
    pickingHigh_ = false;
    recomputeOffered();
    if (!preparation_.isReady()) co_return NoiseSuppressionPick::notOffered;
  }
  const std::shared_ptr<Session> session = current_;
  // Must come before choose, or drops from before this pick would make the next poll report a
  // fall-back straight away.
  if (high && session) co_await rebase(session);
  NoiseSuppressionChoice choice{level};
  const ChoiceOutcome outcome = co_await media_.choose(choice);
  const NoiseSuppressionPick picked = pickOf(outcome);
  if (alive.expired()) co_return picked;
  // The notice goes only when High really took effect; a choice that was merely remembered leaves
  // it standing.
  if (high && session && picked == NoiseSuppressionPick::engaged && session->fellBack) {
    session->fellBack = false;
    if (current_ == session) setFellBack(false);
  }
  co_return picked;
}

}  // namespace ravok::roommedia
