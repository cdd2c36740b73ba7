#pragma once
// The one control through which another person's card or profile offers friendship: "Add friend",
// "Pending", "Accept friend request" or "Friends" by where the caller stands with that person, and
// the matching request on a tap. The face follows the friends state live, so it changes as soon as a
// request is sent, accepted or withdrawn anywhere in the app; the verb never changes the relationship
// on its own. `FriendVerbScope` is the app's friends holder as the verb reads and drives it (People's
// `FriendsCubit` behind it, adapted by app/); the app places one around every card host.
//
// Main thread. A request that ends after the control went changes nothing.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/servers/text_line.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

enum class FriendRelationship { none, outgoing, incoming, friends };

// What the friend verb reads of the friends state.
struct FriendsView {
  // Friends and requests both read, and either synced or not empty.
  bool loaded = false;
  QSet<QString> friends;
  QSet<QString> incoming;
  QSet<QString> outgoing;
};
// Friends first, then an incoming request, then an outgoing one.
FriendRelationship relationshipWith(const FriendsView& friends, const QString& userId);

// The verb's face: its label and icon, and whether a menu or sheet row can be tapped ("Friends"
// there is a disabled row).
struct FriendVerbFace {
  QString label;
  QString icon;
  bool tappable = true;
  bool operator==(const FriendVerbFace&) const = default;
};
FriendVerbFace friendVerbFace(const l10n::AppLocalizations& texts, FriendRelationship relationship);

class FriendVerbScope : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual FriendsView view() const = 0;
  // Each gives the refusal's line, or none; the holder refreshes its state after a success.
  virtual QCoro::Task<TextLine> sendRequestById(QString userId) = 0;
  virtual QCoro::Task<TextLine> accept(QString userId) = 0;
  virtual QCoro::Task<TextLine> cancel(QString userId) = 0;
  // The friends screens' confirmation ("Remove {name} from your friends?"), then the unfriending.
  virtual QCoro::Task<void> confirmUnfriend(QString name, QString userId) = 0;

 signals:
  // Every change of the friends state.
  void changed();
};

// One friend verb for one person, drawn as an icon button (no style), a menu row or a sheet row.
class FriendVerbModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A card or profile makes its friend verb")
  // False until the friends state has loaded: the control takes no space then.
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(QString icon READ icon NOTIFY changed)
  // A menu or sheet row can be tapped: not busy, and not "Friends".
  Q_PROPERTY(bool rowTappable READ rowTappable NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The last failure's line, or "".
  Q_PROPERTY(QString message READ message NOTIFY changed)

 public:
  // `onDone` hears the failure line (or none) after each request, and none before an unfriending.
  FriendVerbModel(l10n::Translations& translations, QPointer<FriendVerbScope> scope, QString userId,
                  QString displayName = {}, std::function<void(std::optional<QString>)> onDone = {},
                  QObject* parent = nullptr);

  bool shown() const;
  QString label() const { return face().label; }
  QString icon() const { return face().icon; }
  bool rowTappable() const { return !busy_ && face().tappable; }
  bool busy() const { return busy_; }
  QString message() const { return message_.value_or(QString()); }
  FriendRelationship relationship() const;

  // A menu or sheet row: the face's request; nothing for "Friends" or while busy.
  Q_INVOKABLE void tapRow();
  // The icon button: as a row, except that "Friends" asks to unfriend.
  Q_INVOKABLE void tapIcon();

 signals:
  void changed();

 private:
  FriendVerbFace face() const;
  l10n::AppLocalizations texts() const;
  QCoro::Task<void> run(FriendRelationship relationship);

  l10n::Translations& translations_;
  QPointer<FriendVerbScope> scope_;
  const QString userId_;
  const QString displayName_;
  std::function<void(std::optional<QString>)> onDone_;
  bool busy_ = false;
  std::optional<QString> message_;
};

}  // namespace ravok::servers
