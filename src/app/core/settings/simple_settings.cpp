/*
 * Implements the single-value settings: each turns stored text into a typed value, with a default
 * for absent text, and turns changes back into text. Most setters skip a value that is already
 * loaded and otherwise go through commit(), which updates memory, signals and then writes. The two
 * account settings wait for the service before committing, and noise suppression carries a second
 * record with its own loaded flag. Output volume can change in memory without being stored.
 */
#include "core/settings/simple_settings.h"

#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <limits>

#include "core/base/json_read.h"

namespace ravok::settings {

namespace keys = storage::setting_keys;

namespace {

QString boolWord(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A stored text that is empty counts as none.
std::optional<QString> nonEmpty(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty()) return std::nullopt;
  return stored;
}

// These words must match the ones ThemeModeService::parse() compares with, or a saved mode comes
// back as system.
QString themeWord(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return QStringLiteral("light");
    case ThemeMode::dark:
      return QStringLiteral("dark");
    case ThemeMode::system:
      break;
  }
  return QStringLiteral("system");
}

// Must stay in step with AutoDownloadPolicyService::parse(), where an unmatched word becomes
// `always`.
QString autoDownloadWord(AutoDownloadSetting setting) {
  switch (setting) {
    case AutoDownloadSetting::never:
      return QStringLiteral("never");
    case AutoDownloadSetting::wifiOnly:
      return QStringLiteral("wifi_only");
    case AutoDownloadSetting::always:
      break;
  }
  return QStringLiteral("always");
}

}  // namespace

// ---- theme ----

ThemeModeService::ThemeModeService(storage::SecureStore& store, QObject* parent)
    : StoredSetting<ThemeMode>(store, keys::themeMode, ThemeMode::system, parent) {}

ThemeMode ThemeModeService::parse(const std::optional<QString>& stored) const {
  // An absent text equals neither word, so it ends at `system` just as an unknown word does.
  if (stored == QStringLiteral("light")) return ThemeMode::light;
  if (stored == QStringLiteral("dark")) return ThemeMode::dark;
  return ThemeMode::system;
}

QCoro::Task<void> ThemeModeService::setMode(ThemeMode mode) {
  // unchanged() also requires the loaded flag. If the key holds "dark" and system is chosen before
  // loading, memory already says system, but the choice is still written and a late load cannot
  // undo it.
  if (unchanged(mode)) return nothing();
  return commit(mode, themeWord(mode));
}

// ---- read receipts ----

QCoro::Task<void> ReadReceiptToggleService::setEnabled(bool enabled) {
  if (unchanged(enabled)) co_return;
  // Awaited so that published() comes after the write. storeText() swallows store errors, so a
  // failed write still reaches the signal.
  co_await commit(enabled, boolWord(enabled));
  emit published(enabled);
}

// ---- service-first toggles ----

AppearOfflineService::AppearOfflineService(storage::SecureStore& store, UserSettingsSender send, QObject* parent)
    : StoredSetting<bool>(store, keys::appearOffline, false, parent), send_(std::move(send)) {}

QCoro::Task<void> AppearOfflineService::setEnabled(bool enabled) {
  if (unchanged(enabled)) co_return;
  // A refusal reaches the caller; memory and store stay as they were.
  co_await send_(enabled, std::nullopt);
  // Reached only if send_ did not throw. Until then isEnabled() reports the old value, even while
  // the request is under way.
  co_await commit(enabled, boolWord(enabled));
}

AvatarVisibilityService::AvatarVisibilityService(storage::SecureStore& store, UserSettingsSender send, QObject* parent)
    : StoredSetting<AvatarVisibility>(store, keys::avatarVisibility, AvatarVisibility::friends, parent),
      send_(std::move(send)) {}

AvatarVisibility AvatarVisibilityService::parse(const std::optional<QString>& stored) const {
  // Absent text is passed on as an empty string, which leaves the choice of value to
  // parseAvatarVisibility().
  return parseAvatarVisibility(stored.value_or(QString()));
}

QCoro::Task<void> AvatarVisibilityService::setVisibility(AvatarVisibility visibility) {
  if (unchanged(visibility)) co_return;
  // Only the visibility field is filled. A thrown error leaves the coroutine here, before memory
  // or store is touched.
  co_await send_(std::nullopt, visibility);
  co_await commit(visibility, wireName(visibility));
}

// ---- auto-download ----

AutoDownloadPolicyService::AutoDownloadPolicyService(storage::SecureStore& store, UnmeteredCheck isUnmetered,
                                                     QObject* parent)
    : StoredSetting<AutoDownloadSetting>(store, keys::mediaAutoDownload, AutoDownloadSetting::always, parent),
      isUnmetered_(std::move(isUnmetered)) {}

AutoDownloadSetting AutoDownloadPolicyService::parse(const std::optional<QString>& stored) const {
  if (stored == QStringLiteral("never")) return AutoDownloadSetting::never;
  if (stored == QStringLiteral("wifi_only")) return AutoDownloadSetting::wifiOnly;
  return AutoDownloadSetting::always;
}

QCoro::Task<void> AutoDownloadPolicyService::setSetting(AutoDownloadSetting setting) {
  if (unchanged(setting)) return nothing();
  return commit(setting, autoDownloadWord(setting));
}

QCoro::Task<bool> AutoDownloadPolicyService::shouldAutoDownloadOriginal() {
  switch (value()) {
    case AutoDownloadSetting::always:
      co_return true;
    case AutoDownloadSetting::never:
      co_return false;
    case AutoDownloadSetting::wifiOnly:
      break;
  }
  // Under `wifiOnly` doubt means no download: without a check function, or when the check throws,
  // the answer is false.
  if (!isUnmetered_) co_return false;
  try {
    // The co_await has to stand inside the try; handing the task on unawaited would carry its
    // failure past the catch.
    co_return co_await isUnmetered_();
  } catch (...) {
    co_return false;
  }
}

// ---- automatic gain ----

AutoGainControlService::AutoGainControlService(storage::SecureStore& store, QObject* parent)
    : StoredSetting<bool>(store, keys::autoGainControl, true, parent) {}

QCoro::Task<void> AutoGainControlService::setOn(bool on) {
  // On is the default, so it is stored by deleting the key, which parse() reads back as on. Only
  // off leaves a text behind.
  return commit(on, on ? std::nullopt : std::optional<QString>(QStringLiteral("off")));
}

// ---- noise suppression ----

NoiseSuppressionService::NoiseSuppressionService(storage::SecureStore& store, QObject* parent)
    : StoredSetting<NoiseSuppressionLevel>(store, keys::noiseSuppression, NoiseSuppressionLevel::medium, parent) {}

NoiseSuppressionLevel NoiseSuppressionService::parse(const std::optional<QString>& stored) const {
  if (stored == QStringLiteral("off")) return NoiseSuppressionLevel::off;
  if (stored == QStringLiteral("high")) return NoiseSuppressionLevel::high;
  return NoiseSuppressionLevel::medium;
}

QCoro::Task<void> NoiseSuppressionService::load() {
  // The check has its own flag because it can be set or loaded independently of the level. Loading
  // it first means that a changed() emitted by the level's load below finds the check already in
  // place.
  if (!highCheckLoaded_) {
    const auto stored = co_await readStored(keys::noiseSuppressionHighCheck);
    // A check set while the read was under way stays.
    if (!highCheckLoaded_) {
      // Set even when nothing usable is stored, so a later load() does not read the key again.
      highCheckLoaded_ = true;
      if (stored) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
        if (auto check = HighCheck::fromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue())) {
          const QJsonValue drops = doc.object().value(QStringLiteral("drops"));
          // Check and count are taken over together; if no check can be read, the count stays as
          // it was.
          highCheck_ = std::move(check);
          // An integer beyond what the count holds is as good as none (and no undefined cast).
          const bool countable = json::isInteger(drops) && drops.toDouble() >= std::numeric_limits<int>::min() &&
                                 drops.toDouble() <= std::numeric_limits<int>::max();
          // A count of 3 stays 3, while 3000000000 is above the int maximum of 2147483647 and
          // becomes 0. A missing count is 0 as well.
          highDrops_ = countable ? static_cast<int>(drops.toDouble()) : 0;
        }
      }
    }
  }
  co_await StoredSetting<NoiseSuppressionLevel>::load();
}

QCoro::Task<void> NoiseSuppressionService::setLevel(NoiseSuppressionLevel level) {
  // No unchanged() test, so choosing the same level again rewrites the key, and the default level
  // is written as text too.
  return commit(level, noiseSuppressionLevelName(level));
}

QCoro::Task<void> NoiseSuppressionService::setHighCheck(HighCheck check, int drops) {
  highCheck_ = std::move(check);
  highDrops_ = drops;
  // Set before the write, so a load() still waiting for its read drops the older stored check.
  highCheckLoaded_ = true;
  return writeHighCheck();
}

QCoro::Task<void> NoiseSuppressionService::setHighDrops(int drops) {
  if (!highCheck_) return nothing();
  highDrops_ = drops;
  return writeHighCheck();
}

QCoro::Task<void> NoiseSuppressionService::writeHighCheck() {
  if (!highCheck_) return nothing();
  QJsonObject object = highCheck_->toJson();
  // The count shares the check's JSON object, where load() looks for it under the same name. A
  // "drops" member of the check itself would be overwritten.
  object.insert(QStringLiteral("drops"), highDrops_);
  return storeText(keys::noiseSuppressionHighCheck,
                   QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// ---- output volume ----

OutputVolumeService::OutputVolumeService(storage::SecureStore& store, QObject* parent)
    : StoredSetting<double>(store, keys::outputVolume, 1.0, parent) {}

double OutputVolumeService::parse(const std::optional<QString>& stored) const {
  if (!stored) return 1.0;
  bool ok = false;
  const double volume = stored->trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(volume)) return 1.0;
  return clampOutputVolume(volume);
}

QString OutputVolumeService::storedForm(double volume) {
  // Gives the fewest digits that read back as the same double, so 0.1 is stored as "0.1" and a
  // reload does not shift the volume.
  return QString::number(volume, 'g', QLocale::FloatingPointShortest);
}

QCoro::Task<void> OutputVolumeService::setVolume(double volume, bool remember) {
  const double clamped = clampOutputVolume(volume);
  // Marked loaded even when nothing is stored, so a late load() cannot make the volume jump during
  // a drag. commit() is not used because it would write at every step.
  loaded_ = true;
  assign(clamped);
  if (!remember) return nothing();
  // The clamped value decides what is stored: 2.5 becomes 2.0 and is written as "2". Exactly 1.0
  // deletes the key, which parse() reads back as 1.0.
  return storeText(key_, clamped == 1.0 ? std::nullopt : std::optional<QString>(storedForm(clamped)));
}

// ---- chosen devices ----

std::optional<QString> ChosenDeviceService::parse(const std::optional<QString>& stored) const {
  return nonEmpty(stored);
}

QCoro::Task<void> ChosenDeviceService::setDeviceId(std::optional<QString> deviceId) {
  if (unchanged(deviceId)) return nothing();
  // The id serves as both the value and its stored text. Passing none deletes the key, so the next
  // load gives none again.
  return commit(deviceId, deviceId);
}

// ---- what's new ----

WhatsNewSeenService::WhatsNewSeenService(storage::SecureStore& store, QString appVersion, QObject* parent)
    : StoredSetting<std::optional<QString>>(store, keys::whatsNewSeen, std::nullopt, parent),
      appVersion_(std::move(appVersion)) {}

std::optional<QString> WhatsNewSeenService::parse(const std::optional<QString>& stored) const {
  return nonEmpty(stored);
}

// Records the running version as seen. Both arguments are copies, so appVersion_ stays intact for
// further calls, and each call writes.
QCoro::Task<void> WhatsNewSeenService::save() { return commit(appVersion_, appVersion_); }

}  // namespace ravok::settings
