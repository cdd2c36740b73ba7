#pragma once
// The settings services of one simple value each.

#include <QString>
#include <functional>
#include <optional>

#include "core/settings/settings_service.h"
#include "core/storage/store_keys.h"
#include "core/values/audio_values.h"
#include "core/values/avatar_visibility.h"

namespace ravok::settings {

enum class ThemeMode { system, light, dark };

class ThemeModeService final : public StoredSetting<ThemeMode> {
 public:
  explicit ThemeModeService(storage::SecureStore& store, QObject* parent = nullptr);
  ThemeMode mode() const { return value(); }
  QCoro::Task<void> setMode(ThemeMode mode);

 protected:
  ThemeMode parse(const std::optional<QString>& stored) const override;
};

// A boolean toggle that tells its listeners through published(bool) instead of changed().
class BroadcastToggle : public StoredSetting<bool> {
  Q_OBJECT
 public:
  bool isEnabled() const { return value(); }

 signals:
  void published(bool enabled);

 protected:
  BroadcastToggle(storage::SecureStore& store, QString key, QObject* parent)
      : StoredSetting<bool>(store, std::move(key), true, parent) {}
  // Only "false" turns it off.
  bool parse(const std::optional<QString>& stored) const override { return stored != QStringLiteral("false"); }
};

class ReadReceiptToggleService final : public BroadcastToggle {
 public:
  explicit ReadReceiptToggleService(storage::SecureStore& store, QObject* parent = nullptr)
      : BroadcastToggle(store, storage::setting_keys::readReceipts, parent) {}
  // Publishes the new value after the write, also when the write failed.
  QCoro::Task<void> setEnabled(bool enabled);
};

// Only read: nothing in the app changes it, and its stream never carries an event.
class NotificationPreviewToggleService final : public BroadcastToggle {
 public:
  explicit NotificationPreviewToggleService(storage::SecureStore& store, QObject* parent = nullptr)
      : BroadcastToggle(store, storage::setting_keys::notificationPreview, parent) {}
};

// Sends one change of the account's settings to the service; fails with the service's error.
// Either field may be absent.
using UserSettingsSender =
    std::function<QCoro::Task<void>(std::optional<bool> appearOffline, std::optional<AvatarVisibility> visibility)>;

// Changed at the service first; stored only once the service accepted the change.
class AppearOfflineService final : public StoredSetting<bool> {
 public:
  AppearOfflineService(storage::SecureStore& store, UserSettingsSender send, QObject* parent = nullptr);
  bool isEnabled() const { return value(); }
  QCoro::Task<void> setEnabled(bool enabled);
  // Back to the default, unloaded: the erased account's choice is no longer held.
  void forget() {
    loaded_ = false;
    assign(false);
  }

 protected:
  bool parse(const std::optional<QString>& stored) const override { return stored == QStringLiteral("true"); }

 private:
  UserSettingsSender send_;
};

class AvatarVisibilityService final : public StoredSetting<AvatarVisibility> {
 public:
  AvatarVisibilityService(storage::SecureStore& store, UserSettingsSender send, QObject* parent = nullptr);
  AvatarVisibility visibility() const { return value(); }
  QCoro::Task<void> setVisibility(AvatarVisibility visibility);
  // Back to the default, unloaded: the erased account's choice is no longer held.
  void forget() {
    loaded_ = false;
    assign(AvatarVisibility::friends);
  }

 protected:
  AvatarVisibility parse(const std::optional<QString>& stored) const override;

 private:
  UserSettingsSender send_;
};

enum class AutoDownloadSetting { never, wifiOnly, always };

// Whether the current connection is unmetered (Wi-Fi or Ethernet); may fail.
using UnmeteredCheck = std::function<QCoro::Task<bool>()>;

class AutoDownloadPolicyService final : public StoredSetting<AutoDownloadSetting> {
 public:
  AutoDownloadPolicyService(storage::SecureStore& store, UnmeteredCheck isUnmetered, QObject* parent = nullptr);
  AutoDownloadSetting setting() const { return value(); }
  QCoro::Task<void> setSetting(AutoDownloadSetting setting);
  // Whether a shown attachment may start its download by itself.
  QCoro::Task<bool> shouldAutoDownloadOriginal();

 protected:
  AutoDownloadSetting parse(const std::optional<QString>& stored) const override;

 private:
  UnmeteredCheck isUnmetered_;
};

// On unless the key holds "off"; every call writes.
class AutoGainControlService final : public StoredSetting<bool> {
 public:
  explicit AutoGainControlService(storage::SecureStore& store, QObject* parent = nullptr);
  bool isOn() const { return value(); }
  QCoro::Task<void> setOn(bool on);

 protected:
  bool parse(const std::optional<QString>& stored) const override { return stored != QStringLiteral("off"); }
};

// The level, plus the last check of the high level with the call engine's count of calls in a
// row in which the high level fell back; both kept under their own key and loaded flag.
class NoiseSuppressionService final : public StoredSetting<NoiseSuppressionLevel> {
 public:
  explicit NoiseSuppressionService(storage::SecureStore& store, QObject* parent = nullptr);
  NoiseSuppressionLevel level() const { return value(); }
  const std::optional<HighCheck>& highCheck() const { return highCheck_; }
  int highDrops() const { return highDrops_; }

  // Loads the check first, then the level.
  QCoro::Task<void> load();
  QCoro::Task<void> setLevel(NoiseSuppressionLevel level);
  QCoro::Task<void> setHighCheck(HighCheck check, int drops = 0);
  // Does nothing while no check is held.
  QCoro::Task<void> setHighDrops(int drops);

 protected:
  NoiseSuppressionLevel parse(const std::optional<QString>& stored) const override;

 private:
  QCoro::Task<void> writeHighCheck();

  std::optional<HighCheck> highCheck_;
  int highDrops_ = 0;
  bool highCheckLoaded_ = false;
};

class OutputVolumeService final : public StoredSetting<double> {
 public:
  explicit OutputVolumeService(storage::SecureStore& store, QObject* parent = nullptr);
  double volume() const { return value(); }
  // Clamps to 0.0 .. 2.0. With `remember` (the end of a drag) it always writes: 1.0 deletes the
  // key, anything else is stored as its shortest decimal text; without it only memory changes.
  QCoro::Task<void> setVolume(double volume, bool remember = true);
  QCoro::Task<void> reset() { return setVolume(1.0); }

  static QString storedForm(double volume);

 protected:
  double parse(const std::optional<QString>& stored) const override;
};

// A chosen device id, or none for the system default.
class ChosenDeviceService : public StoredSetting<std::optional<QString>> {
 public:
  const std::optional<QString>& deviceId() const { return value(); }
  QCoro::Task<void> setDeviceId(std::optional<QString> deviceId);

 protected:
  ChosenDeviceService(storage::SecureStore& store, QString key, QObject* parent)
      : StoredSetting<std::optional<QString>>(store, std::move(key), std::nullopt, parent) {}
  std::optional<QString> parse(const std::optional<QString>& stored) const override;
};

class ChosenCameraService final : public ChosenDeviceService {
 public:
  explicit ChosenCameraService(storage::SecureStore& store, QObject* parent = nullptr)
      : ChosenDeviceService(store, storage::setting_keys::chosenCamera, parent) {}
};

class ChosenMicrophoneService final : public ChosenDeviceService {
 public:
  explicit ChosenMicrophoneService(storage::SecureStore& store, QObject* parent = nullptr)
      : ChosenDeviceService(store, storage::setting_keys::chosenMicrophone, parent) {}
};

class ChosenSpeakerService final : public ChosenDeviceService {
 public:
  explicit ChosenSpeakerService(storage::SecureStore& store, QObject* parent = nullptr)
      : ChosenDeviceService(store, storage::setting_keys::chosenSpeaker, parent) {}
};

// The app version whose release notes the user saw last.
class WhatsNewSeenService final : public StoredSetting<std::optional<QString>> {
 public:
  // `appVersion` is the running app's version.
  WhatsNewSeenService(storage::SecureStore& store, QString appVersion, QObject* parent = nullptr);
  const std::optional<QString>& lastSeenVersion() const { return value(); }
  QCoro::Task<void> save();

 protected:
  std::optional<QString> parse(const std::optional<QString>& stored) const override;

 private:
  QString appVersion_;
};

}  // namespace ravok::settings
