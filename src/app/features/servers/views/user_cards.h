#pragma once
// A person's card inside a server or outside it: which of the three forms it takes (a deleted bot,
// a deleted person, everyone else), its header (roles line, voice line, a moderator's mute) and its
// actions in their order, from "View profile" to the server verbs, the friend verb and blocking;
// whether the card carries the audio slot; the friend verb's face by relationship; and the audio
// slot's label and steps. What a card opens (the profile, a new chat, the report sheet, the
// friends screens' confirmation) goes through doors that the host fills.
//
// Main thread. Names are plain text.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/network/server_permissions.h"
#include "core/network/server_records.h"
#include "core/storage/audio_prefs.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/views/friend_verb.h"
#include "features/servers/views/member_verbs.h"
#include "l10n/app_localizations.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::servers {

// "in voice · #<name>".
QString inVoiceLine(const l10n::AppLocalizations& texts, const QString& channelName);

// The card is someone else's, opened for a channel that is the caller's own voice channel while
// the caller is in it.
bool showsAudioSlot(const std::optional<QString>& channelId, bool isSelf, const std::optional<QString>& voiceChannelId,
                    bool voiceInChannel);

// What a card may open; a missing door leaves its action out (a report service, friends, blocks).
struct UserCardDoors {
  std::function<void(const network::ServerMember&)> viewProfile;
  std::function<void()> disconnectVoice;
  std::function<void(const network::ServerMember&)> message;
  // The friends scope: its state now, and the verb's run and the unfriend confirmation.
  std::function<FriendsView()> friends;
  std::function<void(const network::ServerMember&, FriendRelationship)> friendVerb;
  std::function<void(const network::ServerMember&)> unfriend;
  std::function<void(const network::ServerMember&)> report;
  // The block list: whether the user is blocked, and its "Block" or "Unblock" entry; none without
  // a block list.
  std::function<bool(const QString&)> isBlocked;
  std::function<std::optional<design::RowAction>(const network::ServerMember&)> blockAction;
  // Known as a deleted account by the face directory.
  std::function<bool(const QString&)> knownDeleted;
  MemberVerbDoors memberVerbs;
};

enum class UserCardForm { deletedBot, deletedPerson, full };

struct UserCardHeader {
  network::ServerMember member;
  QList<network::Role> roles;
  std::optional<TargetVoiceChannel> inVoice;
  bool serverMuted = false;
  bool rolesLineShown = false;
  bool profileDoor = false;
};

struct UserCard {
  UserCardForm form = UserCardForm::full;
  UserCardHeader header;
  QList<design::RowAction> actions;
  bool audioSlot = false;
  // A bot's card lines as caption and its commands as footer; a deleted person's line as caption.
  bool botLines = false;
  bool deletedLine = false;
};

// Everything a card is made from; only the member and isSelf are always there.
struct UserCardInput {
  bool isSelf = false;
  network::ServerMember member;
  QPointer<ServerMembersBloc> bloc;
  network::ServerRole caller = network::ServerRole::member;
  std::optional<TargetVoiceChannel> inVoice;
  bool serverMuted = false;
  std::optional<network::Permissions> permissions;
  QList<network::Role> roles;
  std::optional<QString> serverName;
  bool audioSlot = false;
};
UserCard userCard(const l10n::AppLocalizations& texts, const UserCardInput& input, const UserCardDoors& doors);

// A member made for someone the members state does not hold.
network::ServerMember substituteMember(const QString& userId, const std::optional<QString>& username,
                                       const std::optional<QString>& displayName, bool bot);

// "35%" in English, "%35" in Turkish.
QString volumeLabel(const l10n::AppLocalizations& texts, int percent);

// The audio slot of a card: how loud the user sounds here and whether muted for the caller only.
class UserAudioSlotModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A user card makes its audio slot")
  Q_PROPERTY(double volume READ volume NOTIFY changed)
  Q_PROPERTY(QString volumeText READ volumeText NOTIFY changed)
  Q_PROPERTY(bool muted READ muted NOTIFY changed)
  // "Reset to 100%" ("%100'e sıfırla").
  Q_PROPERTY(QString resetText READ resetText NOTIFY changed)

 public:
  UserAudioSlotModel(storage::LocalAudioPrefs& prefs, QString userId, l10n::Translations& translations,
                     QObject* parent = nullptr);

  double volume() const { return pref_.volume; }
  QString volumeText() const;
  bool muted() const { return pref_.muted; }
  QString resetText() const;

  // The slider's value (0 to 2), kept on its 5 % steps.
  Q_INVOKABLE void setVolume(double volume);
  // The reset button and a double tap on the slider: 100 %.
  Q_INVOKABLE void resetVolume();
  Q_INVOKABLE void setMuted(bool muted);
  Q_INVOKABLE void toggleMuted() { setMuted(!pref_.muted); }

 signals:
  void changed();

 private:
  storage::LocalAudioPrefs& prefs_;
  const QString userId_;
  l10n::Translations& translations_;
  l10n::AppLocalizations texts() const;

  storage::LocalAudioPref pref_;
};

}  // namespace ravok::servers
