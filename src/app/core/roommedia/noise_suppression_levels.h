#pragma once
// The app's control of noise suppression. HighPreparation makes High ready once per run: it hands
// the weights to the plug-in, learns the loaded model's build and trusts a stored check of that
// very build, or runs a new one; three room sessions in a row that fell back withdraw High until
// another build comes. NoiseSuppressionLevels offers High or not, applies a picked level through
// the room media, and watches each room session for the plug-in's own fall-backs from High.
//
// Main thread. Both live for the whole run; races come only from waits and are settled by
// re-reading the state after each one.

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/base/completer.h"
#include "core/calls/high_readiness.h"
#include "core/calls/noise_suppression_engine.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/settings/simple_settings.h"

namespace ravok::roommedia {

// The app's asset of the high model's weights.
inline const QString kHighWeightsAsset =
    QStringLiteral("packages/ravok_noise_suppression/assets/deepfilternet3.weights");

// An asset's bytes by its key; fails when it cannot be read.
using AssetBytes = std::function<QCoro::Task<QByteArray>(QString key)>;

// Where High's weights are read from: the file the run setting RAVOK_HIGH_WEIGHTS names (trained
// weights a packager puts beside the app), else the app's asset.
QString highWeightsFile();
// The app's assets by key: "packages/<package>/assets/<file>" is a file of the package's folder of
// the app's assets, anything else a file of the assets' folder; the high model's weights come from
// highWeightsFile(). Fails when the file cannot be read.
QCoro::Task<QByteArray> readAppAsset(QString key);

class HighPreparation {
 public:
  HighPreparation(calls::NoiseSuppressionEngine& engine, settings::NoiseSuppressionService& setting, AssetBytes assets);

  calls::HighReadinessValue& readiness() { return readiness_; }
  bool isReady() const { return readiness_.value() == calls::HighReadiness::ready; }

  // Loads the model and settles the stored check, without a new check; once per run.
  QCoro::Task<void> prepareLeavingCheck();
  // True once High is ready; checks this computer when no check of the build is known. Once per run.
  QCoro::Task<bool> prepare();
  // Counts the room sessions in a row that fell back from High.
  QCoro::Task<void> sessionEnded(bool fellBack);

 private:
  QCoro::Task<void> runLeavingCheck(Completer<void> done);
  QCoro::Task<void> runPrepare(Completer<bool> done);

  calls::NoiseSuppressionEngine& engine_;
  settings::NoiseSuppressionService& setting_;
  AssetBytes assets_;
  calls::HighReadinessValue readiness_;
  std::optional<HighCheck> reliedOn_;
  std::optional<Completer<void>> leavingCheck_;
  std::optional<Completer<bool>> prepared_;
};

// What the level control shows for High.
enum class HighOffered { unknown, checking, offered, notOffered };

enum class NoiseSuppressionPick { engaged, onlyRemembered, wouldNotTake, unavailable, notOffered };

class NoiseSuppressionLevels final : public QObject {
  Q_OBJECT
 public:
  static constexpr Millis pollInterval{1000};

  NoiseSuppressionLevels(settings::NoiseSuppressionService& setting, RoomMedia& media,
                         calls::NoiseSuppressionEngine& engine, HighPreparation& preparation,
                         Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~NoiseSuppressionLevels() override;

  NoiseSuppressionLevel level() const { return setting_.level(); }
  HighOffered highOffered() const { return highOffered_; }
  // The room the user is in now fell back from High to Medium.
  bool fellBack() const { return fellBack_; }
  QCoro::Task<bool> isAvailable() { return engine_.isAvailable(); }

  // At start-up: a stored High is prepared, and checked only once no room is in use.
  QCoro::Task<void> atLaunch();
  QCoro::Task<NoiseSuppressionPick> pick(NoiseSuppressionLevel level);

 signals:
  void levelChanged();
  void highOfferedChanged(HighOffered offered);
  void fellBackChanged(bool fellBack);

 private:
  struct Session;

  void recomputeOffered();
  void setFellBack(bool fellBack);
  QCoro::Task<void> watch(std::shared_ptr<Session> session, std::shared_ptr<RoomLease> lease);
  QCoro::Task<void> poll(std::shared_ptr<Session> session);
  QCoro::Task<void> rebase(std::shared_ptr<Session> session);
  QCoro::Task<void> untilRoomFree();

  settings::NoiseSuppressionService& setting_;
  RoomMedia& media_;
  calls::NoiseSuppressionEngine& engine_;
  HighPreparation& preparation_;
  Clock& clock_;
  HighOffered highOffered_ = HighOffered::unknown;
  bool fellBack_ = false;
  bool pickingHigh_ = false;
  std::shared_ptr<Session> current_;
  Subscription leases_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ravok::roommedia
