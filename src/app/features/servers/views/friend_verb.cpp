/*
 * Turns the friends state into a label, an icon and a request for one person. The model stores no
 * relationship: each read derives it afresh from the scope's view, and the scope's and the
 * translations' signals are passed on as its own so that readers ask again. Both taps refuse to
 * start while a request is under way, then hand the relationship they saw to one coroutine, which
 * sends the request, keeps a refusal's line and reports the end.
 */
#include "features/servers/views/friend_verb.h"

#include "core/base/task.h"

namespace ravok::servers {

// The order decides when an id stands in two sets: one in both incoming and outgoing gives
// incoming, so a tap accepts instead of cancelling.
FriendRelationship relationshipWith(const FriendsView& friends, const QString& userId) {
  if (friends.friends.contains(userId)) return FriendRelationship::friends;
  if (friends.incoming.contains(userId)) return FriendRelationship::incoming;
  if (friends.outgoing.contains(userId)) return FriendRelationship::outgoing;
  return FriendRelationship::none;
}

FriendVerbFace friendVerbFace(const l10n::AppLocalizations& texts, FriendRelationship relationship) {
  switch (relationship) {
    case FriendRelationship::none:
      return {texts.text("friendVerbAdd"), QStringLiteral("person_add"), true};
    case FriendRelationship::outgoing:
      return {texts.text("friendVerbPending"), QStringLiteral("hourglass_empty"), true};
    case FriendRelationship::incoming:
      return {texts.text("friendVerbAccept"), QStringLiteral("how_to_reg"), true};
    case FriendRelationship::friends:
      // The false governs rows through rowTappable; tapIcon does not consult it.
      return {texts.text("friendVerbFriends"), QStringLiteral("people"), false};
  }
  return {};
}

FriendVerbModel::FriendVerbModel(l10n::Translations& translations, QPointer<FriendVerbScope> scope, QString userId,
                                 QString displayName, std::function<void(std::optional<QString>)> onDone,
                                 QObject* parent)
    : QObject(parent),
      translations_(translations),
      scope_(std::move(scope)),
      userId_(std::move(userId)),
      displayName_(std::move(displayName)),
      onDone_(std::move(onDone)) {
  // Without a scope there is nothing to follow, and shown() stays false, so both taps do nothing.
  if (scope_) connect(scope_, &FriendVerbScope::changed, this, &FriendVerbModel::changed);
  connect(&translations_, &l10n::Translations::changed, this, &FriendVerbModel::changed);
}

l10n::AppLocalizations FriendVerbModel::texts() const {
  const QString locale = translations_.localeName();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

bool FriendVerbModel::shown() const { return scope_ && scope_->view().loaded; }

FriendRelationship FriendVerbModel::relationship() const {
  return scope_ ? relationshipWith(scope_->view(), userId_) : FriendRelationship::none;
}

FriendVerbFace FriendVerbModel::face() const { return friendVerbFace(texts(), relationship()); }

void FriendVerbModel::tapRow() {
  const FriendRelationship now = relationship();
  if (busy_ || !shown() || now == FriendRelationship::friends) return;
  runDetached(QStringLiteral("a friend verb"), run(now));
}

void FriendVerbModel::tapIcon() {
  const FriendRelationship now = relationship();
  if (busy_ || !shown()) return;
  if (now != FriendRelationship::friends) {
    runDetached(QStringLiteral("a friend verb"), run(now));
    return;
  }
  if (onDone_) onDone_(std::nullopt);
  // Unfriending bypasses run(), so busy_ and message_ keep their values while the confirmation is
  // open.
  if (scope_) runDetached(QStringLiteral("unfriend"), scope_->confirmUnfriend(displayName_, userId_));
}

QCoro::Task<void> FriendVerbModel::run(FriendRelationship relationship) {
  // Set before the first co_await, so that a second tap during the request finds it and stops.
  busy_ = true;
  message_.reset();
  emit changed();
  // The model can be destroyed while the request is awaited, so what the request needs is copied
  // into locals and the model is watched through a guarded pointer.
  QPointer<FriendVerbModel> self(this);
  QPointer<FriendVerbScope> scope = scope_;
  const QString userId = userId_;
  TextLine failure;
  if (scope) {
    switch (relationship) {
      case FriendRelationship::none:
        failure = co_await scope->sendRequestById(userId);
        break;
      case FriendRelationship::outgoing:
        failure = co_await scope->cancel(userId);
        break;
      case FriendRelationship::incoming:
        failure = co_await scope->accept(userId);
        break;
      case FriendRelationship::friends:
        break;
    }
  }
  // Members may be touched again only after this check.
  if (!self) co_return;
  if (failure) {
    // The line is resolved after the answer, in the language of that moment, and then stored as
    // finished text.
    message_ = failure(texts());
  } else {
    message_.reset();
  }
  busy_ = false;
  emit changed();
  // Called last, once busy_ is cleared and announced, so the callback meets a control that is
  // ready again and no member is used after it returns.
  if (onDone_) onDone_(message_);
}

}  // namespace ravok::servers
