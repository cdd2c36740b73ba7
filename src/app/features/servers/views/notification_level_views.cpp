/*
 * Backs two notification controls of a channel: a body listing the levels to choose from, and a
 * bell that opens the level picker. The body starts reading the current level on construction and
 * marks the matching choice once the answer is in; each read is numbered so that a late answer
 * cannot overwrite a newer one. The bell keeps an open flag for as long as its picker runs and
 * ignores presses meanwhile. Both run their work as detached coroutines that check whether the
 * model still exists before writing to it.
 */
#include "features/servers/views/notification_level_views.h"

#include <QVariantMap>

#include "core/base/task.h"

namespace ravok::servers {

NotificationLevelBodyModel::NotificationLevelBodyModel(NotificationLevels& levels, QString channelId,
                                                       l10n::Translations& translations, QObject* parent)
    : QObject(parent), levels_(levels), channelId_(std::move(channelId)), translations_(translations) {
  connect(&translations_, &l10n::Translations::changed, this, &NotificationLevelBodyModel::changed);
  load();
}

QVariantList NotificationLevelBodyModel::choices() const {
  const QString locale = translations_.localeName();
  const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  QVariantList out;
  for (const NotificationLevelChoice& choice : notificationLevelChoices(texts, NotificationLevelScope::channel)) {
    // No choice is selected until a level is known. During a repeated read the earlier level stays
    // marked, since load() does not clear it.
    out.append(QVariantMap{{QStringLiteral("key"), choice.key},
                           {QStringLiteral("title"), choice.label},
                           {QStringLiteral("subtitle"), choice.detail},
                           {QStringLiteral("selected"), current_ && *current_ == choice.level},
                           {QStringLiteral("level"), int(choice.level)}});
  }
  return out;
}

// Keys are matched against the same channel choices that choices() lists; -1 means the key belongs
// to none of them.
int NotificationLevelBodyModel::levelOf(const QString& key) const {
  const QString locale = translations_.localeName();
  const l10n::AppLocalizations texts = l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  for (const NotificationLevelChoice& choice : notificationLevelChoices(texts, NotificationLevelScope::channel)) {
    if (choice.key == key) return int(choice.level);
  }
  return -1;
}

void NotificationLevelBodyModel::load() {
  loading_ = true;
  failed_ = false;
  emit changed();
  // If a second load() starts while read 1 is pending, reads_ becomes 2, and the first answer,
  // still carrying 1, is dropped.
  const int read = ++reads_;
  // The lambda captures nothing and takes all it needs as parameters: those are kept in the
  // coroutine's frame, while the lambda itself ends with this function. The levels object is
  // passed by reference and must outlast the read.
  auto run = [](QPointer<NotificationLevelBodyModel> self, NotificationLevels& levels, QString channelId,
                int read) -> QCoro::Task<void> {
    std::optional<network::NotificationLevel> level;
    try {
      level = co_await currentLevel(levels, NotificationLevelScope::channel, channelId);
    } catch (...) {
    }
    // A body closed meanwhile, or a later read, decides nothing here.
    if (!self || self->reads_ != read) co_return;
    self->loading_ = false;
    // An exception and an answer without a level end alike: level is empty, the read counts as
    // failed and any earlier selection is cleared.
    self->failed_ = !level;
    self->current_ = level;
    emit self->changed();
  };
  runDetached(QStringLiteral("reading a channel's level"), run(this, levels_, channelId_, read));
}

NotificationBellModel::NotificationBellModel(LevelPorts ports, QString channelId, QString title, QObject* parent)
    : QObject(parent), ports_(ports), channelId_(std::move(channelId)), title_(std::move(title)) {}

void NotificationBellModel::press(QQuickItem* trigger) {
  // A second press while the picker is open would otherwise stack another one.
  if (open_) return;
  open_ = true;
  emit openChanged();
  auto run = [](QPointer<NotificationBellModel> self, LevelPorts ports, QPointer<QQuickItem> trigger, QString channelId,
                QString title) -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      co_await showNotificationLevel(ports, trigger, channelId, title);
    } catch (...) {
      // Kept instead of leaving at once, so that the open flag is reset first; otherwise a failed
      // picker would leave the bell ignoring every later press.
      failure = std::current_exception();
    }
    if (self) {
      self->open_ = false;
      emit self->openChanged();
    }
    // Passed on to the detached runner even if the bell has gone, so the failure is not swallowed
    // here.
    if (failure) std::rethrow_exception(failure);
  };
  runDetached(QStringLiteral("the notification level picker"), run(this, ports_, trigger, channelId_, title_));
}

}  // namespace ravok::servers
