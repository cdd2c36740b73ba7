/*
 * Builds a card from a member and what the host knows about them: a form, a header, and actions
 * listed in the order they are appended. The two deleted forms return early with no actions, so
 * the code after them deals with live accounts. The callbacks made here hold copies of their door
 * and of the member, and so do not depend on the input or the doors outliving the card. The audio
 * slot model works apart from this: its setters only start a write to the local audio preferences,
 * and the values it shows change when the preferences' watch calls back.
 */
#include "features/servers/views/user_cards.h"

#include <cmath>

#include "core/base/task.h"

namespace ravok::servers {

using network::ServerMember;

namespace {

design::RowAction action(const QString& label, const char* icon, const char* key, std::function<void()> selected,
                         bool destructive = false) {
  design::RowAction a;
  a.label = label;
  a.icon = QString::fromLatin1(icon);
  a.key = QString::fromLatin1(key);
  a.onSelected = std::move(selected);
  a.destructive = destructive;
  return a;
}

}  // namespace

QString inVoiceLine(const l10n::AppLocalizations& texts, const QString& channelName) {
  return texts.text("userCardInVoice").arg(channelName);
}

bool showsAudioSlot(const std::optional<QString>& channelId, bool isSelf, const std::optional<QString>& voiceChannelId,
                    bool voiceInChannel) {
  // Both ids must be present before they are dereferenced, so two missing ids give false instead
  // of counting as the same channel.
  return !isSelf && channelId && voiceChannelId && *channelId == *voiceChannelId && voiceInChannel;
}

ServerMember substituteMember(const QString& userId, const std::optional<QString>& username,
                              const std::optional<QString>& displayName, bool bot) {
  ServerMember m;
  m.userId = userId;
  // Only the id, the names and the bot flag come from the caller; the role and the command count
  // get neutral values, and fields not set here keep the defaults of `ServerMember`.
  m.role = network::ServerRole::member;
  m.username = username;
  m.displayName = displayName;
  m.isBot = bot;
  m.commandCount = 0;
  return m;
}

UserCard userCard(const l10n::AppLocalizations& texts, const UserCardInput& input, const UserCardDoors& doors) {
  UserCard card;
  const ServerMember& member = input.member;
  card.header.member = member;
  // Settled before the test for deleted people, since a deleted bot keeps its bot lines. The
  // header carries just the member: no roles, voice line or profile door.
  if (member.isBot && member.deleted) {
    card.form = UserCardForm::deletedBot;
    card.botLines = true;
    return card;
  }
  // The directory is not asked about bots. A person counts as deleted when either the member
  // record or the directory says so.
  const bool knownDeleted = !member.isBot && doors.knownDeleted && doors.knownDeleted(member.userId);
  if (member.isDeletedUser() || knownDeleted) {
    card.form = UserCardForm::deletedPerson;
    card.deletedLine = true;
    return card;
  }
  // Needs a bloc that still exists (the QPointer turns null when it is destroyed) and a server
  // name. Without both, the roles line, the server verbs and the unfriend entry are left out.
  const bool serverContext = input.bloc && input.serverName;
  card.header.roles = input.roles;
  card.header.inVoice = input.inVoice;
  card.header.serverMuted = input.serverMuted;
  card.header.rolesLineShown = serverContext;
  card.header.profileDoor = true;
  card.audioSlot = input.audioSlot;
  card.botLines = member.isBot;

  const bool other = !input.isSelf;
  const bool person = !member.isBot;
  const bool blocked = doors.isBlocked && doors.isBlocked(member.userId);
  QList<design::RowAction>& out = card.actions;
  // The door is tested when the entry is selected, because calling an empty std::function throws.
  out << action(texts.text("userCardViewProfile"), "account_circle", "user-card-view-profile",
                [door = doors.viewProfile, member] {
                  if (door) door(member);
                });
  if (input.isSelf && input.inVoice) {
    out << action(
        texts.text("userCardDisconnect"), "logout", "user-card-disconnect",
        [door = doors.disconnectVoice] {
          if (door) door();
        },
        true);
  }
  if (other && person) {
    out << action(texts.text("userCardMessage"), "chat_bubble_outline", "user-card-message",
                  [door = doors.message, member] {
                    if (door) door(member);
                  });
  }
  // Read once, so that the verb's face, the unfriend entry and the relationship handed to the door
  // agree with each other for this card.
  std::optional<FriendsView> friends;
  if (doors.friends) friends = doors.friends();
  const FriendRelationship relationship =
      friends ? relationshipWith(*friends, member.userId) : FriendRelationship::none;
  // Before the friends state has loaded the verb takes no place at all, rather than a wrong face.
  if (other && person && friends && friends->loaded && !blocked) {
    const FriendVerbFace face = friendVerbFace(texts, relationship);
    std::function<void()> run;
    // A face that cannot be tapped is still listed, with an empty `onSelected`.
    if (face.tappable) {
      run = [door = doors.friendVerb, member, relationship] {
        if (door) door(member, relationship);
      };
    }
    // The temporary from `toLatin1` lives until the end of this statement, and `action` has copied
    // the characters into a QString by then.
    out << action(face.label, face.icon.toLatin1().constData(), "user-card-friend", run);
  }
  if (other && doors.report) {
    out << action(texts.text("userCardReport"), "flag_outlined", "user-card-report",
                  [door = doors.report, member] { door(member); });
  }
  // The user's own card skips the server verbs while they are in voice, where it offers
  // "Disconnect"; out of voice it still gets them.
  if (serverContext && !(input.isSelf && input.inVoice)) {
    const QList<design::RowAction> voice =
        voiceModeration(texts, input.bloc, input.inVoice, input.isSelf, input.serverMuted, member, input.permissions,
                        doors.memberVerbs);
    out << memberActions(texts, input.bloc, input.caller, input.isSelf, member, input.permissions, voice,
                         doors.memberVerbs);
  }
  // Without a friends door `relationship` stayed `none`, so this entry cannot appear.
  if (serverContext && other && person && friends && relationship == FriendRelationship::friends && doors.unfriend) {
    out << action(
        texts.text("userCardUnfriend"), "person_remove", "user-card-unfriend",
        [door = doors.unfriend, member] { door(member); }, true);
  }
  if (other && person && doors.blockAction) {
    if (const std::optional<design::RowAction> entry = doors.blockAction(member)) out << *entry;
  }
  return card;
}

QString volumeLabel(const l10n::AppLocalizations& texts, int percent) {
  return texts.text("userCardVolumeValue").arg(percent);
}

UserAudioSlotModel::UserAudioSlotModel(storage::LocalAudioPrefs& prefs, QString userId,
                                       l10n::Translations& translations, QObject* parent)
    : QObject(parent), prefs_(prefs), userId_(std::move(userId)), translations_(translations) {
  // Read before watching, so the getters have the stored values before the first change arrives.
  pref_ = prefs_.prefFor(userId_);
  prefs_.watch(userId_, this, [this](const storage::LocalAudioPref& pref) {
    pref_ = pref;
    emit changed();
  });
  // A new language leaves the volume alone but alters `volumeText` and `resetText`, which share
  // this signal.
  connect(&translations_, &l10n::Translations::changed, this, &UserAudioSlotModel::changed);
}

l10n::AppLocalizations UserAudioSlotModel::texts() const {
  const QString locale = translations_.localeName();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

// Rounded because a step may fall just short of its percent: 1.15 * 100 comes out slightly under
// 115, and a plain cast would show 114.
QString UserAudioSlotModel::volumeText() const { return volumeLabel(texts(), int(std::lround(pref_.volume * 100))); }

QString UserAudioSlotModel::resetText() const {
  const l10n::AppLocalizations t = texts();
  return t.text("userCardVolumeReset").arg(volumeLabel(t, 100));
}

void UserAudioSlotModel::setVolume(double volume) {
  // Clamped first, then snapped to twentieths: 1.37 * 20 is 27.4, which rounds to 27 and gives
  // 1.35, while 2.6 becomes 2.0.
  const double stepped = std::round(std::clamp(volume, 0.0, 2.0) * 20.0) / 20.0;
  runDetached(QStringLiteral("set a user's volume"), prefs_.setVolume(userId_, stepped));
}

void UserAudioSlotModel::resetVolume() {
  runDetached(QStringLiteral("reset a user's volume"), prefs_.resetVolume(userId_));
}

void UserAudioSlotModel::setMuted(bool muted) {
  runDetached(QStringLiteral("mute a user for me"), prefs_.setMuted(userId_, muted));
}

}  // namespace ravok::servers
