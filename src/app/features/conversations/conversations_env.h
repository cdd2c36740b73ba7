#pragma once
// What the conversation screens are given: the clock, the text tables, the overlay presenter, the
// router's moves and the window's size class, and the ports of what other rooms provide (the
// people screens' profile, block action, friends picker and picture flow; the call screens'
// `CallBloc`; what the face directory and block list know of a peer; friends' presence). The
// composition fills them; tests pass fakes.
//
// Main thread. The view models make router moves on the next loop turn (a move may close the page
// of the view model that asked).

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/values/friend_presence_state.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::conversations {

struct ConversationsNavigation {
  std::function<void(const QString& location)> push;
  std::function<void(const QString& location)> go;
  std::function<void()> pop;
  std::function<bool()> canPop;
  // Opens one settings category (its id and route); none: the route is pushed.
  std::function<void(const QString& id, const QString& route)> openSettingsCategory;
};

// What the face directory and the block list know of a person now.
class PeerFacts {
 public:
  virtual ~PeerFacts() = default;
  virtual bool isDeleted(const QString& userId) const = 0;
  virtual bool isBlocked(const QString& userId) const = 0;
  virtual QString knownName(const QString& userId) const = 0;
  virtual QString knownUsername(const QString& userId) const = 0;
};

// The people screens' entries the conversation screens open.
class PeopleDoors {
 public:
  virtual ~PeopleDoors() = default;
  // From `context` (a dialog's hand-back runs only while it lives).
  virtual void showUserProfile(QObject* context, const QString& userId, bool fromConversation) = 0;
  // Block or unblock, named `name`; none when the people screens offer nothing for the user.
  virtual std::optional<design::RowAction> blockAction(const QString& userId, const QString& name) = 0;
  // The friends picker: the picked user ids, none when dismissed.
  virtual QCoro::Task<std::optional<QStringList>> pickFriends(QStringList alreadyIn, QString title) = 0;
  // The friends picker's body for group creation (nobody is a member yet), made under `parent`:
  // its view with the view model among its properties. `onPicked` hears the picked ids after
  // every change. Empty when the people screens offer none.
  virtual design::OverlayContent friendsPickerBody(QObject* parent, std::function<void(QStringList)> onPicked) = 0;
  // Picks, crops and uploads a group picture; true when it was uploaded.
  virtual QCoro::Task<bool> setGroupPicture(QString conversationId) = 0;
};

// Friends' presence: a user's state now and its changes.
class PresenceFacts {
 public:
  virtual ~PresenceFacts() = default;
  // None for anyone who is not a friend (always for the empty id): no dot and no word.
  virtual std::optional<FriendPresenceState> presenceOf(const QString& userId) const = 0;
  // `listener` hears the id of each user whose state changed, or who became or stopped being a
  // friend, while the subscription lives.
  [[nodiscard]] virtual Subscription presenceChanges(std::function<void(const QString& userId)> listener) = 0;
};

// The call screens' state holder as the conversation screens use it.
class CallBloc {
 public:
  virtual ~CallBloc() = default;
  // Outgoing or incoming ringing, connecting or active.
  virtual bool holdsCall() const = 0;
  virtual void placeCall(QString conversationId, QString participantId, std::optional<QString> participantName,
                         bool video) = 0;
};

struct ConversationsEnv {
  Clock& clock;
  l10n::Translations& translations;
  design::OverlayPresenter& overlays;
  ConversationsNavigation navigation;
  PeerFacts& peers;
  PeopleDoors& people;
  PresenceFacts& presence;
  bool use24HourClock = false;

  l10n::AppLocalizations texts() const {
    const QString locale = translations.localeName();
    return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
  }
  void toast(const QString& text, bool failure = false) const { overlays.showToast(text, failure, QString()); }
  // Pushes `location` on the next loop turn unless `context` is gone by then.
  void pushLater(QObject* context, const QString& location) const {
    QMetaObject::invokeMethod(
        context, [push = navigation.push, location] { push(location); }, Qt::QueuedConnection);
  }
};

// The name of a user for the block action: the known name, else "@" and the known username, else
// the short user label.
QString nameForPeer(const PeerFacts& peers, const QString& userId);

// The actions of a conversation row and of the conversation header's menu.
QList<design::RowAction> conversationActions(const ConversationsEnv& env, QObject* context,
                                             const QString& conversationId, bool isGroup, const QString& peerUserId,
                                             bool fromConversation, std::function<void()> onGroupInfo,
                                             std::function<void()> placeCall);
// "New chat" and "New group".
QList<design::RowAction> newConversationActions(const ConversationsEnv& env, std::function<void()> startChat,
                                                std::function<void()> newGroup);

}  // namespace ravok::conversations
