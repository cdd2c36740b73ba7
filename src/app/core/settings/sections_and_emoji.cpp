/*
 * Keeps the folded channel sections and the emoji picker's preferences in memory and turns them
 * into text for the secure store. The section service uses the shared single-key load and commit
 * path, with its own JSON parsing and encoding. The emoji service has two keys, so it does its own
 * loading and storing, with one loaded flag for both. Changes reach memory and listeners before
 * the write, and damaged stored text falls back to defaults.
 */
#include "core/settings/sections_and_emoji.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/json_write.h"

namespace ravok::settings {

namespace {

// The position in this list is the enum's numeric value, so both must keep the same order:
// SkinTone::medium is 3 and entry 3 is "medium".
const QStringList kSkinToneNames = {QStringLiteral("none"),        QStringLiteral("light"),
                                    QStringLiteral("mediumLight"), QStringLiteral("medium"),
                                    QStringLiteral("mediumDark"),  QStringLiteral("dark")};

// The kinds in their fixed order, for a stable stored form.
QJsonArray kindList(const QSet<ChannelKind>& kinds) {
  QJsonArray out;
  // QSet has no dependable iteration order, hence the fixed list. A kind left out of it would be
  // dropped on writing.
  for (const ChannelKind kind : {ChannelKind::text, ChannelKind::voice, ChannelKind::secret}) {
    if (kinds.contains(kind)) out.append(wireName(kind));
  }
  return out;
}

// The stored object with the servers in their order.
QString encodeSections(const CollapsedSections& sections) {
  QList<std::pair<QString, QString>> members;
  for (const auto& [serverId, kinds] : sections) members.append({serverId, json::compactText(kindList(kinds))});
  return json::orderedObject(members);
}

}  // namespace

// ---- collapsed sections ----

CollapsedSectionsService::CollapsedSectionsService(storage::SecureStore& store, QObject* parent)
    : StoredSetting<CollapsedSections>(store, storage::setting_keys::collapsedSections, CollapsedSections{}, parent) {}

CollapsedSections CollapsedSectionsService::parse(const std::optional<QString>& stored) const {
  if (!stored || stored->isEmpty()) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
  if (!doc.isObject()) return {};
  CollapsedSections out;
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    // A wrong JSON shape in one server discards the whole setting, while a kind name that is not
    // recognised is merely skipped and the rest kept.
    if (!it.value().isArray()) return {};
    QSet<ChannelKind> kinds;
    for (const QJsonValue& element : it.value().toArray()) {
      if (!element.isString()) return {};
      if (const auto kind = parseChannelKind(element.toString())) kinds.insert(*kind);
    }
    out.append({it.key(), kinds});
  }
  return out;
}

bool CollapsedSectionsService::isCollapsed(const QString& serverId, ChannelKind kind) const {
  for (const auto& [id, kinds] : value()) {
    if (id == serverId) return kinds.contains(kind);
  }
  return false;
}

QCoro::Task<void> CollapsedSectionsService::setCollapsed(QString serverId, ChannelKind kind, bool collapsed) {
  if (collapsed == isCollapsed(serverId, kind)) return nothing();
  loaded_ = true;
  QSet<ChannelKind> kinds;
  CollapsedSections next;
  // The changed server is taken out here and appended again below, while the others keep their
  // relative order: changing A in A, B, C gives B, C, A. If its last kind is removed, it gets no
  // entry at all.
  for (const auto& entry : value()) {
    if (entry.first == serverId) {
      kinds = entry.second;
    } else {
      next.append(entry);
    }
  }
  if (collapsed) {
    kinds.insert(kind);
  } else {
    kinds.remove(kind);
  }
  if (!kinds.isEmpty()) next.append({serverId, kinds});
  // Encoded before the call, since the order in which arguments are evaluated is not fixed and the
  // list could already be moved from.
  const QString text = encodeSections(next);
  return commit(std::move(next), text);
}

// ---- emoji ----

QString skinToneName(SkinTone tone) { return kSkinToneNames.value(static_cast<int>(tone)); }

SkinTone skinToneFromName(const QString& name) {
  const auto index = kSkinToneNames.indexOf(name);
  return index < 0 ? SkinTone::none : static_cast<SkinTone>(index);
}

EmojiPrefsService::EmojiPrefsService(storage::SecureStore& store, QObject* parent) : SettingsService(store, parent) {}

QCoro::Task<void> EmojiPrefsService::load() {
  if (loaded_) co_return;
  const auto storedRecent = co_await readStored(storage::setting_keys::emojiRecent);
  const auto storedTone = co_await readStored(storage::setting_keys::emojiSkinTone);
  if (loaded_) co_return;  // changed while reading: the change stays
  loaded_ = true;

  QStringList recent;
  if (storedRecent) {
    const QJsonDocument doc = QJsonDocument::fromJson(storedRecent->toUtf8());
    if (doc.isArray()) {
      for (const QJsonValue& element : doc.array()) {
        // One element that is not a string empties the whole list rather than leaving a partial
        // one.
        if (!element.isString()) {
          recent.clear();
          break;
        }
        recent << element.toString();
      }
    }
  }
  const SkinTone tone = storedTone ? skinToneFromName(*storedTone) : SkinTone::none;
  // The two values are compared separately, so a load that alters both emits changed() twice, and
  // one that alters neither stays silent.
  if (recent != recent_) {
    recent_ = recent;
    emit recentChanged();
    emit changed();
  }
  if (tone != tone_) {
    tone_ = tone;
    emit toneChanged();
    emit changed();
  }
}

QCoro::Task<void> EmojiPrefsService::recordUse(QString emoji) {
  loaded_ = true;
  // The used emoji goes to the front and its older copy is left out: using c with a, b, c held
  // gives c, a, b.
  QStringList next{emoji};
  for (const QString& e : recent_) {
    if (e != emoji) next << e;
  }
  // With 24 held, a new emoji makes 25 and the oldest falls off; reusing a held one leaves the
  // count at 24.
  if (next.size() > kMaxRecent) next = next.first(kMaxRecent);
  if (next != recent_) {
    recent_ = next;
    emit recentChanged();
    emit changed();
  }
  QJsonArray array;
  for (const QString& e : next) array.append(e);
  return storeText(storage::setting_keys::emojiRecent,
                   QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

QCoro::Task<void> EmojiPrefsService::setTone(SkinTone tone) {
  // Set even when the tone is the one already held, so a load() still waiting for its reads does
  // not put the stored tone over this choice.
  loaded_ = true;
  if (tone != tone_) {
    tone_ = tone;
    emit toneChanged();
    emit changed();
  }
  // The default is written as "none" too; the key is not deleted.
  return storeText(storage::setting_keys::emojiSkinTone, skinToneName(tone));
}

}  // namespace ravok::settings
