#pragma once
// Two small settings: the channel-list sections the user folded away per server, and the emoji
// picker's recent emoji and skin tone.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>

#include "core/settings/settings_service.h"
#include "core/storage/store_keys.h"
#include "core/values/channel_kind.h"

namespace ravok::settings {

// Per server id, the channel kinds whose sections are collapsed. Servers keep their order; a
// server with nothing collapsed has no entry once it was changed.
using CollapsedSections = QList<std::pair<QString, QSet<ChannelKind>>>;

class CollapsedSectionsService final : public StoredSetting<CollapsedSections> {
 public:
  explicit CollapsedSectionsService(storage::SecureStore& store, QObject* parent = nullptr);
  const CollapsedSections& sections() const { return value(); }
  bool isCollapsed(const QString& serverId, ChannelKind kind) const;
  QCoro::Task<void> setCollapsed(QString serverId, ChannelKind kind, bool collapsed);

 protected:
  CollapsedSections parse(const std::optional<QString>& stored) const override;
};

enum class SkinTone { none, light, mediumLight, medium, mediumDark, dark };

QString skinToneName(SkinTone tone);
// `none` for any name that is no skin tone.
SkinTone skinToneFromName(const QString& name);

class EmojiPrefsService final : public SettingsService {
  Q_OBJECT
 public:
  static constexpr int kMaxRecent = 24;

  explicit EmojiPrefsService(storage::SecureStore& store, QObject* parent = nullptr);
  // Most recent first.
  const QStringList& recent() const { return recent_; }
  SkinTone tone() const { return tone_; }

  QCoro::Task<void> load();
  QCoro::Task<void> recordUse(QString emoji);
  // Every call writes.
  QCoro::Task<void> setTone(SkinTone tone);

 signals:
  void recentChanged();
  void toneChanged();

 private:
  QStringList recent_;
  SkinTone tone_ = SkinTone::none;
};

}  // namespace ravok::settings
