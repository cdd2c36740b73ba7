#pragma once
// One person's profile, in a dialog or on a page: the head (the strip, the picture, the verbs),
// the names, the roles held in the server it was opened from, and the facts (a card with the bio
// and the membership dates, then a bot's commands or the mutual friends and servers).
//
// Every showing asks the service again and writes what it learns into the face directory (names,
// picture stamps, the deleted mark, the mutual friends and servers), so every other view follows.
// While the profile loads the head already shows what is known: the picture and names of the face
// directory, and the verbs as far as they are known (a bot by the server context, a deleted
// account by the face directory, the own profile once that reading has arrived).
//
// Verbs, the first rule that applies: a deleted account has none; the own profile has "Edit
// profile"; a bot has none; anyone else "Message", the friend control unless blocked (and only
// with a friends holder), and "More" (Report, Block or Unblock) when either is offered.
//
// Main thread. A load and the own-id reading that end after the body went, or after it moved on to
// another person, change nothing (what the load wrote into the face directory stays written).
// Bios, names and role names are plain text.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/route_args.h"
#include "core/network/user_api.h"
#include "features/people/block_flow.h"
#include "features/people/friends_cubit.h"
#include "features/people/mutuals_tabs.h"
#include "features/people/open_user_profile.h"
#include "features/people/profile_strip.h"

class QQuickItem;

namespace ravok::people {

// What a profile's head offers.
enum class ProfileVerbs { none, editProfile, person };

// The verbs by the first rule that applies.
ProfileVerbs profileVerbsFor(bool deletedUser, bool ownProfile, bool bot);

// Writes a loaded profile into the face directory under the id asked for: a deleted person is
// marked deleted; anyone else is written with their stamp and names, then the mutual friends,
// then the mutual servers, each write awaited before the next.
QCoro::Task<void> rememberProfile(ProfileFaces& faces, QString userId, network::ProfileDoor profile);

class UserProfileBodyModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a profile dialog or page")
  Q_PROPERTY(QString userId READ userId NOTIFY changed)
  Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
  Q_PROPERTY(QString handle READ handle NOTIFY changed)
  Q_PROPERTY(bool bot READ bot NOTIFY changed)
  Q_PROPERTY(bool deletedUser READ deletedUser NOTIFY changed)
  Q_PROPERTY(bool ownProfile READ ownProfile NOTIFY changed)
  // 0 none, 1 "Edit profile", 2 a person's row
  Q_PROPERTY(int verbs READ verbs NOTIFY changed)
  Q_PROPERTY(bool friendShown READ friendShown NOTIFY changed)
  Q_PROPERTY(QString friendLabel READ friendLabel NOTIFY changed)
  Q_PROPERTY(QString friendIcon READ friendIcon NOTIFY changed)
  Q_PROPERTY(bool friendBusy READ friendBusy NOTIFY changed)
  Q_PROPERTY(bool moreShown READ moreShown NOTIFY changed)
  Q_PROPERTY(QString refusalLine READ refusalLine NOTIFY changed)
  // [{name, color}] in the server context's order
  Q_PROPERTY(QVariantList roles READ roles NOTIFY changed)
  // 0 a failed load, 1 a deleted account, 2 loading, 3 loaded
  Q_PROPERTY(int facts READ facts NOTIFY changed)
  Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)
  Q_PROPERTY(bool failureRetries READ failureRetries NOTIFY changed)
  Q_PROPERTY(bool cardShown READ cardShown NOTIFY changed)
  Q_PROPERTY(QString bio READ bio NOTIFY changed)
  // Without a server context: "Member since {date}"; with one, the caption and the dates.
  Q_PROPERTY(QString memberSinceLine READ memberSinceLine NOTIFY changed)
  Q_PROPERTY(bool serverDates READ serverDates NOTIFY changed)
  Q_PROPERTY(QString accountDate READ accountDate NOTIFY changed)
  Q_PROPERTY(QString joinDate READ joinDate NOTIFY changed)
  Q_PROPERTY(QString serverId READ serverId NOTIFY changed)
  Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
  // [{name, description}] in the profile's order
  Q_PROPERTY(QVariantList commands READ commands NOTIFY changed)
  Q_PROPERTY(bool mutualsShown READ mutualsShown NOTIFY changed)
  Q_PROPERTY(ravok::people::MutualsTabsModel* mutuals READ mutuals CONSTANT)
  Q_PROPERTY(ravok::people::ProfileStripModel* strip READ strip CONSTANT)

 public:
  UserProfileBodyModel(ProfileKit kit, ProfileFrame& frame, navigation::UserProfileArgs args,
                       QObject* parent = nullptr);
  ~UserProfileBodyModel() override;

  const navigation::UserProfileArgs& args() const { return args_; }
  // Another person in the same body: the old one's profile, failure and refusal line go, the
  // own-profile flag stays until its new reading; the same id changes nothing.
  void setArgs(navigation::UserProfileArgs args);

  const QString& userId() const { return args_.userId; }
  QString displayName() const;
  QString handle() const;
  bool bot() const;
  bool deletedUser() const;
  bool ownProfile() const { return own_; }
  int verbs() const { return int(verbsNow()); }
  bool friendShown() const;
  QString friendLabel() const;
  QString friendIcon() const;
  bool friendBusy() const { return friendBusy_; }
  bool moreShown() const;
  QString refusalLine() const;
  QVariantList roles() const;
  int facts() const;
  QString failureLine() const;
  bool failureRetries() const;
  bool cardShown() const;
  QString bio() const;
  QString memberSinceLine() const;
  bool serverDates() const;
  QString accountDate() const;
  QString joinDate() const;
  QString serverId() const { return args_.server ? args_.server->serverId : QString(); }
  QString serverName() const { return args_.server ? args_.server->serverName : QString(); }
  QVariantList commands() const;
  bool mutualsShown() const;
  MutualsTabsModel* mutuals() { return &mutuals_; }
  ProfileStripModel* strip() { return &strip_; }
  const std::optional<network::ProfileDoor>& loaded() const { return loaded_; }

  // The first showing: the load and the own-id reading (again: nothing).
  Q_INVOKABLE void start();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void message();
  Q_INVOKABLE void editProfile();
  Q_INVOKABLE void friendAction();
  // The "More" menu at `button`.
  Q_INVOKABLE void more(QQuickItem* button);
  // Width over height of the picture's bytes (1 when they do not decode).
  Q_INVOKABLE qreal pictureAspect(const QByteArray& bytes) const;

 signals:
  void changed();

 private:
  ProfileVerbs verbsNow() const;
  QList<design::RowAction> moreActions();
  bool hasFriendsHolder() const { return kit_.services.friends != nullptr; }
  void startLoad();
  QCoro::Task<void> load(QString userId, quint64 generation);
  QCoro::Task<void> readSelf(QString userId, quint64 generation);
  QCoro::Task<void> runFriendAction(QString userId);
  void openFriend(const network::MutualFriend& person);
  void messageFriend(const network::MutualFriend& person);
  void openServer(const network::MutualServer& server);
  void showLists();
  l10n::AppLocalizations texts() const { return kit_.env.texts(); }

  ProfileKit kit_;
  ProfileFrame& frame_;
  navigation::UserProfileArgs args_;
  MutualsTabsModel mutuals_;
  ProfileStripModel strip_;
  BlockedBuilder blocked_;
  std::optional<network::ProfileDoor> loaded_;
  std::exception_ptr failure_;
  bool own_ = false;
  std::optional<LineChoice> refusal_;
  bool friendBusy_ = false;
  bool started_ = false;
  quint64 generation_ = 0;
};

// Leaves the profile for `server`: on a compact window the page pops and "/servers/<id>" opens;
// otherwise the workspace selects it, the dialog closes and "/servers" opens. Always as a member.
void openMutualServer(const ProfileKit& kit, ProfileFrame& frame, const network::MutualServer& server);

}  // namespace ravok::people
