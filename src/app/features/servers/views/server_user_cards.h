#pragma once
// The card host of a server's views (workspace, server page, channel pages, voice room page): it
// opens a person's user card from the members state of that moment, as a menu at the pointer (or at
// the clicked view) or, on a compact window opened without a pointer, as a touch sheet. A card shows
// its header (face, name, handle, presence word, voice line, a moderator's mute, roles), a deleted
// account's line or a bot's lines, the audio slot when the caller sits in the channel the card was
// opened for, and the actions of `userCard` with the friend verb drawn in the card's style. The host
// loads the members when asked to at start and reports once that the caller has left the server.
// Outside servers `showSocialCard` opens the plain card. Views reach a host through the nearest
// `UserCardScope` above them; `UserCardRegion` opens the card of its user on a secondary click,
// Shift+F10 or the context-menu key.
//
// Main thread. The host neither makes nor closes the members holder. Names are plain text.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/route_args.h"
#include "core/storage/audio_prefs.h"
#include "core/sync/voice_presence.h"
#include "core/values/friend_presence_state.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/servers_env.h"
#include "features/servers/views/friend_verb.h"
#include "features/servers/views/user_cards.h"
#include "features/servers/voice_channels.h"
#include "shared/bots/bot_commands_cubit.h"

namespace ravok::roommedia {
class VoiceChannelDirectory;
}

namespace ravok::servers {

// What cards reach in the app; each is optional and leaves its part out when missing.
struct UserCardPorts {
  // The people screens' profile (a dialog on desktop surfaces, "/users/<id>" otherwise), with the
  // server's context when the card has one.
  std::function<void(QObject* context, navigation::UserProfileArgs args)> showUserProfile;
  // The report sheet for a person; "Report" shows only while reports are offered.
  std::function<bool()> reportOffered;
  std::function<void(QObject* context, bool isBot, std::optional<QString> displayName, QString userId,
                     std::optional<QString> username)>
      reportUser;
  // The people screens' "Block" or "Unblock" for a person named so; none without a block list.
  std::function<std::optional<design::RowAction>(QObject* context, QString name, QString userId,
                                                 std::optional<QString> username)>
      blockAction;
  // The conversations' new-chat sheet for the user.
  std::function<void(QObject* context, const QString& userId)> message;
  QPointer<FriendVerbScope> friends;
  // Whether the user is blocked (the friend verb is not offered then).
  std::function<bool(const QString& userId)> isBlocked;
  // Known to the face directory as a deleted account.
  std::function<bool(const QString& userId)> knownDeleted;
  // The username the face directory knows for the id.
  std::function<std::optional<QString>(const QString& userId)> knownHandle;
  // A friend's presence; none for anyone else.
  std::function<std::optional<FriendPresenceState>(const QString& userId)> presenceOf;
  // A bot's profile, read once per showing of its card for the commands at the card's foot.
  bots::BotCommandsCubit::ProfileReader botProfiles;
  storage::LocalAudioPrefs* audio = nullptr;
  VoiceChannels* voice = nullptr;
  roommedia::VoiceChannelDirectory* directory = nullptr;
};

// What one host knows of its server.
struct UserCardHostSetup {
  std::optional<QString> serverName;
  std::optional<network::Permissions> permissions;
  // A channel's name by id; none when unknown (a channel page knows none).
  std::function<std::optional<QString>(const QString& channelId)> channelName;
  bool loadMembersAtStart = false;
  // The caller has left the server (the views go back to the server list or clear the server).
  std::function<void()> onLeft;
};

// The header and caption of one open card, for its view.
class UserCardViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A card host shows its cards")
  Q_PROPERTY(QString userId READ userId CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString handle READ handle CONSTANT)
  Q_PROPERTY(bool bot READ bot CONSTANT)
  Q_PROPERTY(int presenceDot READ presenceDot CONSTANT)
  Q_PROPERTY(QString presenceWord READ presenceWord CONSTANT)
  Q_PROPERTY(QString voiceLine READ voiceLine CONSTANT)
  Q_PROPERTY(bool serverMuted READ serverMuted CONSTANT)
  // Shown with a server context: the chips, or the role label when the member holds no roles.
  Q_PROPERTY(bool rolesLineShown READ rolesLineShown CONSTANT)
  Q_PROPERTY(QString roleLabel READ roleLabelText CONSTANT)
  // Each: {name, color ("" for none)}.
  Q_PROPERTY(QVariantList roleChips READ roleChips CONSTANT)
  Q_PROPERTY(bool profileDoor READ profileDoor CONSTANT)
  Q_PROPERTY(bool deletedLine READ deletedLine CONSTANT)
  Q_PROPERTY(bool botLines READ botLines CONSTANT)
  Q_PROPERTY(bool botDeleted READ botDeleted CONSTANT)
  Q_PROPERTY(bool botReadAll READ botReadAll CONSTANT)
  Q_PROPERTY(bool botSwitchedOff READ botSwitchedOff CONSTANT)

 public:
  UserCardViewModel(const l10n::AppLocalizations& texts, const UserCard& card,
                    std::optional<FriendPresenceState> presence, std::function<void()> openProfile,
                    QObject* parent = nullptr);

  QString userId() const { return card_.header.member.userId; }
  QString name() const;
  QString handle() const;
  bool bot() const { return card_.header.member.isBot; }
  int presenceDot() const;
  QString presenceWord() const { return presenceWord_; }
  QString voiceLine() const { return voiceLine_; }
  bool serverMuted() const { return card_.header.serverMuted; }
  bool rolesLineShown() const { return card_.header.rolesLineShown; }
  QString roleLabelText() const { return roleLabel_; }
  QVariantList roleChips() const;
  bool profileDoor() const { return card_.header.profileDoor; }
  bool deletedLine() const { return card_.deletedLine; }
  bool botLines() const { return card_.botLines; }
  bool botDeleted() const { return card_.header.member.deleted; }
  bool botReadAll() const { return card_.header.member.readAll; }
  bool botSwitchedOff() const { return card_.header.member.switchedOff; }

  // The header's door: after the card has closed, the profile opens.
  Q_INVOKABLE void openProfile();

 private:
  UserCard card_;
  std::optional<FriendPresenceState> presence_;
  QString presenceWord_;
  QString voiceLine_;
  QString roleLabel_;
  std::function<void()> openProfile_;
};

// Shows a built card at `at` (window coordinates) or at `context`; completes when it closes.
QCoro::Task<void> showUserCard(ServersEnv env, UserCardPorts ports, UserCard card, QPointer<QQuickItem> context,
                               std::optional<QPointF> at,
                               std::optional<navigation::ProfileServerContext> server = std::nullopt);

// The card outside servers: no roles line and no server verbs.
QCoro::Task<void> showSocialCard(ServersEnv env, UserCardPorts ports, QPointer<QQuickItem> context,
                                 std::optional<QPointF> at, QString userId, std::optional<QString> displayName = {},
                                 bool isSelf = false, std::optional<QString> username = {});

class ServerUserCards final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Server views make their card host")

 public:
  ServerUserCards(ServersEnv env, UserCardPorts ports, QPointer<ServerMembersBloc> members, UserCardHostSetup setup,
                  QObject* parent = nullptr);

  // The host's first showing: the members load when the host was asked to load them.
  void start();
  void setServerName(std::optional<QString> name) { setup_.serverName = std::move(name); }
  void setPermissions(std::optional<network::Permissions> permissions) { setup_.permissions = std::move(permissions); }
  ServerMembersBloc* members() const { return members_; }

  // The card of `occupant` as the members state now gives it; `channelId` names the voice channel it
  // was clicked in, `orElse` the member to show when the state lacks them. `context` is where it
  // opens (what its doors open over).
  UserCard cardFor(const sync::VoiceOccupant& occupant, const std::optional<QString>& channelId = {},
                   const std::optional<network::ServerMember>& orElse = {}, QQuickItem* context = nullptr) const;
  void open(const sync::VoiceOccupant& occupant, const std::optional<QString>& channelId, QQuickItem* context,
            std::optional<QPointF> at, const std::optional<network::ServerMember>& orElse = {});
  // From a view: the user's card at the view, or at (x, y) of the view when `atPointer`.
  Q_INVOKABLE void openFor(const QString& userId, QQuickItem* context, bool atPointer = false, qreal x = 0,
                           qreal y = 0);
  // A message's sender at (x, y) of the view, with no channel. A bot the members state does not hold
  // shows a stand-by member: a plain member marked as a bot (deleted when `deletedBot`).
  Q_INVOKABLE void openSender(const QString& userId, bool bot, bool deletedBot, QQuickItem* context, qreal x, qreal y);

 private:
  void followMembers();
  MemberVerbDoors memberDoors() const;
  // The profile's server context of a card for `member` with `roles`; none without a server name.
  std::optional<navigation::ProfileServerContext> serverContext(const network::ServerMember& member,
                                                                const QList<network::Role>& roles) const;

  ServersEnv env_;
  UserCardPorts ports_;
  QPointer<ServerMembersBloc> members_;
  UserCardHostSetup setup_;
  bool left_ = false;
  bool started_ = false;
};

// The doors of `userCard` over the app's ports, for a card opened at `context`; `server` is the
// profile's server context, when the card has one.
UserCardDoors userCardDoors(const UserCardPorts& ports, QPointer<QQuickItem> context,
                            const std::optional<navigation::ProfileServerContext>& server = {});

// The nearest host above a view, published to the views inside it.
class UserCardScope;
class UserCardScopeAttached : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(ravok::servers::ServerUserCards* opener READ opener NOTIFY openerChanged)

 public:
  explicit UserCardScopeAttached(QObject* owner);
  ~UserCardScopeAttached() override;
  ServerUserCards* opener();

 signals:
  void openerChanged();

 private:
  friend class UserCardScope;
  // Finds the nearest scope; `notify`: tells the bindings that read it (not while one is reading).
  void follow(bool notify = true);
  // Told by the scope as it goes, before its items are unparented.
  void scopeGoing();

  QPointer<QQuickItem> item_;
  QPointer<UserCardScope> scope_;
  bool resolved_ = false;
};

class UserCardScope : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  QML_ATTACHED(ravok::servers::UserCardScopeAttached)
  Q_PROPERTY(ravok::servers::ServerUserCards* opener READ opener WRITE setOpener NOTIFY openerChanged)

 public:
  explicit UserCardScope(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
  ~UserCardScope() override;
  static UserCardScopeAttached* qmlAttachedProperties(QObject* object) { return new UserCardScopeAttached(object); }
  // The nearest scope's opener above `item`, or null.
  static ServerUserCards* openerAbove(const QQuickItem* item);

  ServerUserCards* opener() const { return opener_; }
  void setOpener(ServerUserCards* opener);

 signals:
  void openerChanged();

 private:
  friend class UserCardScopeAttached;
  QPointer<ServerUserCards> opener_;
  QList<UserCardScopeAttached*> followers_;
};

// Opens its user's card through the nearest scope on a secondary click, Shift+F10 or the
// context-menu key; without a scope it does nothing.
class UserCardRegion : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)

 public:
  explicit UserCardRegion(QQuickItem* parent = nullptr);
  const QString& userId() const { return userId_; }
  void setUserId(const QString& userId);
  // At (x, y) of the region when `atPointer`; true when a scope opened it.
  Q_INVOKABLE bool openCard(bool atPointer = false, qreal x = 0, qreal y = 0);

 signals:
  void userIdChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString userId_;
};

}  // namespace ravok::servers
