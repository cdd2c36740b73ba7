/*
 * Builds people's cards and shows them through the overlays as row actions, with QML views for the
 * caption, friend verb, audio slot and bot foot. In a server, a click or key becomes a voice
 * occupant, `cardFor` joins it with the members state and the doors, and `showUserCard` runs
 * detached until the card closes. Doors are closures over the app's ports, left unset when their
 * port is missing. Scopes publish a host down the item tree; regions walk up to it at the moment
 * of use, while attached objects remember their scope and are kept in its follower list.
 */
#include "features/servers/views/server_user_cards.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <utility>

#include "core/base/task.h"
#include "core/roommedia/voice_channel_signaling_service.h"
#include "features/servers/pages/member_rules.h"
#include "features/servers/views/move_to_channel_sheet.h"
#include "shared/bots/bot_views.h"
#include "shared/design/widgets/friend_state_words.h"

namespace ravok::servers {

using network::ServerMember;

namespace {

const QUrl kFriendVerb(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/FriendVerb.qml"));
const QUrl kCardTop(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/UserCardTop.qml"));
const QUrl kAudioSlot(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/UserAudioSlot.qml"));
const QUrl kBotFoot(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/UserCardBotFoot.qml"));

}  // namespace

// The presence, voice and role words are worked out once here, which is what lets their properties
// be CONSTANT. Without a presence or a voice channel the word or line stays empty.
UserCardViewModel::UserCardViewModel(const l10n::AppLocalizations& texts, const UserCard& card,
                                     std::optional<FriendPresenceState> presence, std::function<void()> openProfile,
                                     QObject* parent)
    : QObject(parent), card_(card), presence_(presence), openProfile_(std::move(openProfile)) {
  if (presence_) presenceWord_ = design::friendStateWord(texts, *presence_);
  if (card_.header.inVoice) voiceLine_ = inVoiceLine(texts, card_.header.inVoice->name);
  roleLabel_ = servers::roleLabel(texts, card_.header.member.role);
}

QString UserCardViewModel::name() const { return memberName(card_.header.member); }

QString UserCardViewModel::handle() const { return memberHandle(card_.header.member).value_or(QString()); }

int UserCardViewModel::presenceDot() const { return design::presenceDotOf(presence_); }

QVariantList UserCardViewModel::roleChips() const {
  QVariantList out;
  // For example, a stored colour of 0x7F336699 is masked to 0x336699 and becomes "#336699"; a role
  // without a colour gives an empty string.
  for (const network::Role& role : card_.header.roles) {
    // Only the 24 bits of colour count; the chip's dot is always opaque.
    const QString color = role.color ? QColor::fromRgb(QRgb(*role.color & 0xFFFFFF)).name() : QString();
    out << QVariantMap{{QStringLiteral("name"), role.name}, {QStringLiteral("color"), color}};
  }
  return out;
}

void UserCardViewModel::openProfile() {
  if (!card_.header.profileDoor || !openProfile_) return;
  // The card closes first.
  QTimer::singleShot(0, this, [open = openProfile_] { open(); });
}

// The closures copy the functions they need, so they may outlive `ports`. `context` and the
// friends scope are guarded pointers, but the voice channels are captured as a plain pointer and
// must outlive the doors.
UserCardDoors userCardDoors(const UserCardPorts& ports, QPointer<QQuickItem> context,
                            const std::optional<navigation::ProfileServerContext>& server) {
  UserCardDoors doors;
  if (ports.showUserProfile) {
    doors.viewProfile = [open = ports.showUserProfile, context, server](const ServerMember& member) {
      open(context, navigation::UserProfileArgs{member.userId, server, false});
    };
  }
  // Whether reports are offered is asked once, as the doors are built; a later change shows on the
  // next card.
  if (ports.reportUser && ports.reportOffered && ports.reportOffered()) {
    doors.report = [report = ports.reportUser, context](const ServerMember& member) {
      report(context, member.isBot, member.displayName, member.userId, member.username);
    };
  }
  if (ports.voice) {
    VoiceChannels* voice = ports.voice;
    doors.disconnectVoice = [voice] { voice->leave(); };
  }
  if (ports.message) {
    doors.message = [open = ports.message, context](const ServerMember& member) { open(context, member.userId); };
  }
  if (ports.friends) {
    // Guarded, because the scope may go while the card is open: the view is then an empty one and
    // unfriending does nothing.
    QPointer<FriendVerbScope> friends = ports.friends;
    doors.friends = [friends] { return friends ? friends->view() : FriendsView{}; };
    doors.friendVerb = [](const ServerMember&, FriendRelationship) {};  // drawn by its own view
    doors.unfriend = [friends](const ServerMember& member) {
      if (!friends) return;
      const QString name = member.username.value_or(memberName(member));
      runDetached(QStringLiteral("unfriend"), friends->confirmUnfriend(name, member.userId));
    };
  }
  doors.isBlocked = ports.isBlocked;
  if (ports.blockAction) {
    doors.blockAction = [block = ports.blockAction, context](const ServerMember& member) {
      return block(context, memberName(member), member.userId, member.username);
    };
  }
  doors.knownDeleted = ports.knownDeleted;
  return doors;
}

// Everything is taken by value because callers run this detached: the coroutine's frame must own
// its data across the wait. The models below are locals for the same reason, since the views
// receive plain pointers to them and they must last until the await at the end returns.
QCoro::Task<void> showUserCard(ServersEnv env, UserCardPorts ports, UserCard card, QPointer<QQuickItem> context,
                               std::optional<QPointF> at, std::optional<navigation::ProfileServerContext> server) {
  const l10n::AppLocalizations texts = env.texts();
  const ServerMember member = card.header.member;
  // Presence is not looked up for bots, so their cards carry no presence word.
  const std::optional<FriendPresenceState> presence =
      ports.presenceOf && !member.isBot ? ports.presenceOf(member.userId) : std::nullopt;
  std::function<void()> openProfile;
  if (ports.showUserProfile) {
    openProfile = [open = ports.showUserProfile, context, server, id = member.userId] {
      open(context, navigation::UserProfileArgs{id, server, false});
    };
  }
  const design::SurfaceModel<UserCardViewModel> top(new UserCardViewModel(texts, card, presence, openProfile));
  design::SurfaceModel<FriendVerbModel> friendVerb;
  design::SurfaceModel<UserAudioSlotModel> slot;

  design::RowActionsSpec shape;
  shape.context = context;
  shape.at = at;
  shape.parts.caption.url = kCardTop;
  shape.parts.caption.properties = {{QStringLiteral("card"), QVariant::fromValue(top.get())}};
  // Iterates over copies, as the friend row is rewritten: its selection handler is cleared and a
  // view with its own model takes over. The other rows pass through unchanged, as does the friend
  // row when there is no friends scope.
  for (design::RowAction action : card.actions) {
    if (action.key == QLatin1String("user-card-friend") && ports.friends) {
      friendVerb.reset(new FriendVerbModel(env.translations, ports.friends, member.userId, memberName(member)));
      action.onSelected = {};
      action.builder.url = kFriendVerb;
      action.builder.properties = {{QStringLiteral("model"), QVariant::fromValue(friendVerb.get())}};
    }
    shape.actions << action;
  }
  if (card.audioSlot && ports.audio) {
    slot.reset(new UserAudioSlotModel(*ports.audio, member.userId, env.translations));
    shape.parts.slot.url = kAudioSlot;
    shape.parts.slot.properties = {{QStringLiteral("model"), QVariant::fromValue(slot.get())}};
  }
  design::SurfaceModel<bots::BotCommandsFootModel> foot;
  if (member.isBot && !member.deleted && ports.botProfiles) {
    // The foot's holder lives and closes with it: one read per showing, nothing kept between cards.
    auto* commands = new bots::BotCommandsCubit(member.userId, ports.botProfiles);
    foot.reset(new bots::BotCommandsFootModel(commands));
    // The commands start without a parent because the foot's constructor needs them first;
    // parenting them afterwards makes the foot delete them.
    commands->setParent(foot.get());
    // The timer has no context object and holds its own copy of the function, so the profile still
    // opens if the foot is destroyed with the card before the timer fires.
    if (openProfile) {
      // The card closes first, then the profile with every command opens.
      QObject::connect(foot.get(), &bots::BotCommandsFootModel::allRequested, foot.get(),
                       [openProfile] { QTimer::singleShot(0, openProfile); });
    }
    shape.parts.footer.url = kBotFoot;
    shape.parts.footer.properties = {{QStringLiteral("model"), QVariant::fromValue(foot.get())}};
  }
  co_await env.overlays.showRowActions(std::move(shape));
}

QCoro::Task<void> showSocialCard(ServersEnv env, UserCardPorts ports, QPointer<QQuickItem> context,
                                 std::optional<QPointF> at, QString userId, std::optional<QString> displayName,
                                 bool isSelf, std::optional<QString> username) {
  // A username given by the caller wins; the directory is asked just for a missing one.
  if (!username && ports.knownHandle) username = ports.knownHandle(userId);
  UserCardInput input;
  input.isSelf = isSelf;
  input.member = substituteMember(userId, username, displayName, false);
  // The doors must be built before `ports` is moved on the next line. No server context is given,
  // so a profile opened from here carries none.
  UserCard card = userCard(env.texts(), input, userCardDoors(ports, context));
  co_await showUserCard(env, std::move(ports), std::move(card), context, at);
}

ServerUserCards::ServerUserCards(ServersEnv env, UserCardPorts ports, QPointer<ServerMembersBloc> members,
                                 UserCardHostSetup setup, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      ports_(std::move(ports)),
      members_(std::move(members)),
      setup_(std::move(setup)) {
  if (members_) {
    // Takes the present value as the starting point, so a host made after the caller has left does
    // not report it; a later change from false to true does.
    left_ = members_->state().left;
    connect(members_, &StateHolderBase::stateChanged, this, &ServerUserCards::followMembers);
  }
}

// Later calls do nothing, so a view may call this on each showing without loading the members
// again.
void ServerUserCards::start() {
  if (started_) return;
  started_ = true;
  if (setup_.loadMembersAtStart && members_) members_->add(ServerMembersLoadRequested{});
}

// Runs on every members state change. `left_` is set before the callback, so a state change the
// callback causes cannot report a second time, and it is not reset afterwards.
void ServerUserCards::followMembers() {
  if (!members_ || left_ || !members_->state().left) return;
  left_ = true;
  if (setup_.onLeft) setup_.onLeft();
}

// The doors capture copies and guarded pointers rather than this host, so an open card does not
// depend on the host staying alive. The server name is the one known now, and the channel
// directory, a plain pointer, must outlive the doors.
MemberVerbDoors ServerUserCards::memberDoors() const {
  MemberVerbDoors doors;
  const ServersEnv env = env_;
  QPointer<ServerMembersBloc> members = members_;
  doors.showRoleAssignment = [env, members](const ServerMember& member) {
    runDetached(QStringLiteral("a member's roles"), showRoleAssignment(env, members, member));
  };
  const QString serverName = setup_.serverName.value_or(QString());
  doors.confirmTransfer = [env, members, serverName](const ServerMember& member) {
    runDetached(QStringLiteral("an ownership transfer"), confirmTransfer(env, members, member, serverName));
  };
  if (ports_.directory && members_) {
    roommedia::VoiceChannelDirectory* directory = ports_.directory;
    const QString serverId = members_->serverId();
    doors.showMoveToChannel = [env, members, directory, serverId](const ServerMember& member,
                                                                  const TargetVoiceChannel& channel) {
      // The holder may have gone while the card was open, and a plain pointer to it is passed
      // below.
      if (!members) return;
      runDetached(QStringLiteral("move a member"),
                  showMoveToChannel(env, members.data(), *directory, serverId, channel.id,
                                    MoveMember{member.userId, member.displayName, member.username}));
    };
  }
  return doors;
}

std::optional<navigation::ProfileServerContext> ServerUserCards::serverContext(
    const ServerMember& member, const QList<network::Role>& roles) const {
  if (!members_ || !setup_.serverName) return std::nullopt;
  return navigation::ProfileServerContext{members_->serverId(), *setup_.serverName, member, roles};
}

UserCard ServerUserCards::cardFor(const sync::VoiceOccupant& occupant, const std::optional<QString>& channelId,
                                  const std::optional<ServerMember>& orElse, QQuickItem* context) const {
  // The state of this moment, read once.
  const ServerMembersState state = members_ ? members_->state() : ServerMembersState{};
  std::optional<ServerMember> found;
  // The loop does not stop at a match, so the last entry would win if an id appeared twice.
  for (const ServerMember& m : state.members) {
    if (m.userId == occupant.userId) found = m;
  }
  UserCardInput input;
  input.member = found    ? *found
                 : orElse ? *orElse
                          : substituteMember(occupant.userId, occupant.username, occupant.displayName, occupant.isBot);
  // While the state has no own id yet, nobody counts as self; without the emptiness test an
  // occupant with an empty id would match.
  input.isSelf = !state.selfUserId.isEmpty() && occupant.userId == state.selfUserId;
  input.bloc = members_;
  input.serverName = setup_.serverName;
  input.serverMuted = occupant.serverMuted;
  // Someone the state lacks gets no caller role, roles or permissions, even when `orElse` supplies
  // the member.
  if (found) {
    input.caller = state.callerRole();
    input.roles = state.rolesOf(*found);
    input.permissions = setup_.permissions;
  }
  // An unknown channel name leaves out the voice line, but the audio slot below is still decided
  // from the channel id.
  const std::optional<QString> channelName =
      channelId && setup_.channelName ? setup_.channelName(*channelId) : std::nullopt;
  if (channelId && channelName) input.inVoice = TargetVoiceChannel{*channelId, *channelName};
  if (ports_.audio && ports_.voice) {
    const VoiceChannelView voice = ports_.voice->voiceState();
    input.audioSlot =
        showsAudioSlot(channelId, input.isSelf, voice.channelId, voice.status == lifecycle::VoiceStatus::inChannel);
  }
  UserCardDoors doors = userCardDoors(ports_, context, serverContext(input.member, input.roles));
  // Server verbs are added here and not in `userCardDoors`, which the card outside servers shares.
  doors.memberVerbs = memberDoors();
  return userCard(env_.texts(), input, doors);
}

void ServerUserCards::open(const sync::VoiceOccupant& occupant, const std::optional<QString>& channelId,
                           QQuickItem* context, std::optional<QPointF> at, const std::optional<ServerMember>& orElse) {
  UserCard card = cardFor(occupant, channelId, orElse, context);
  // Read before the card is moved on the next line. This context serves the profile opened from
  // the header or the bot foot; the profile row received its own in `cardFor`.
  const std::optional<navigation::ProfileServerContext> server = serverContext(card.header.member, card.header.roles);
  runDetached(QStringLiteral("a user card"), showUserCard(env_, ports_, std::move(card), context, at, server));
}

// The occupant carries just the id, so names come from the members state, or from a substitute
// built from the id alone. The point is mapped from the view to the scene: (5, 8) in an unscaled
// view placed at (100, 40) becomes (105, 48).
void ServerUserCards::openFor(const QString& userId, QQuickItem* context, bool atPointer, qreal x, qreal y) {
  sync::VoiceOccupant occupant;
  occupant.userId = userId;
  std::optional<QPointF> at;
  if (atPointer && context) at = context->mapToScene(QPointF(x, y));
  open(occupant, std::nullopt, context, at);
}

void ServerUserCards::openSender(const QString& userId, bool bot, bool deletedBot, QQuickItem* context, qreal x,
                                 qreal y) {
  sync::VoiceOccupant occupant;
  occupant.userId = userId;
  occupant.isBot = bot;
  std::optional<ServerMember> standBy;
  // Needed because an occupant can say that it is a bot but not that it is deleted. A member found
  // in the state still takes precedence, and `deletedBot` is ignored for people.
  if (bot) {
    standBy = substituteMember(userId, std::nullopt, std::nullopt, true);
    standBy->deleted = deletedBot;
  }
  std::optional<QPointF> at;
  if (context) at = context->mapToScene(QPointF(x, y));
  open(occupant, std::nullopt, context, at, standBy);
}

// The queued call searches again after creation, because `parentChanged` covers the item's own
// parent while ancestors may be joined up later. An owner that is not an item never finds a scope.
UserCardScopeAttached::UserCardScopeAttached(QObject* owner) : QObject(owner), item_(qobject_cast<QQuickItem*>(owner)) {
  if (!item_) return;
  connect(item_, &QQuickItem::parentChanged, this, [this] { follow(); });
  QMetaObject::invokeMethod(
      this, [this] { follow(); }, Qt::QueuedConnection);
}

// The scope's list holds plain pointers, so an entry left behind would dangle.
UserCardScopeAttached::~UserCardScopeAttached() {
  if (scope_) scope_->followers_.removeAll(this);
}

// A binding may read this before the queued search has run, so the first read searches at once,
// silently, as a signal here would re-trigger the binding being evaluated.
ServerUserCards* UserCardScopeAttached::opener() {
  if (!resolved_) follow(false);
  return scope_ ? scope_->opener() : nullptr;
}

void UserCardScopeAttached::follow(bool notify) {
  resolved_ = true;
  UserCardScope* scope = nullptr;
  // Starts at the parent, so an object attached to a scope item itself finds the next scope
  // further out.
  for (QQuickItem* at = item_ ? item_->parentItem() : nullptr; at && !scope; at = at->parentItem()) {
    scope = qobject_cast<UserCardScope*>(at);
  }
  if (scope == scope_) return;
  // Both links to the old scope are cut, its signal and its list entry; otherwise its changes
  // would still be announced here.
  if (scope_) {
    disconnect(scope_, nullptr, this, nullptr);
    scope_->followers_.removeAll(this);
  }
  scope_ = scope;
  if (scope_) {
    scope_->followers_.append(this);
    connect(scope_, &UserCardScope::openerChanged, this, &UserCardScopeAttached::openerChanged);
  }
  if (notify) emit openerChanged();
}

// `resolved_` stays set, so `opener()` answers null without a search until a new parent makes
// `follow` run again.
void UserCardScopeAttached::scopeGoing() {
  if (scope_) disconnect(scope_, nullptr, this, nullptr);
  scope_ = nullptr;
}

UserCardScope::~UserCardScope() {
  // QQuickItem's destructor unparents the children, whose followers then look for their scope
  // again; by then this object is a plain QQuickItem, and a QPointer to it must not be read as a
  // UserCardScope. Detached now, they meet no scope of theirs there.
  for (UserCardScopeAttached* follower : std::exchange(followers_, {})) follower->scopeGoing();
}

// The nearest scope ends the search even when its opener is null; scopes further out are not
// tried.
ServerUserCards* UserCardScope::openerAbove(const QQuickItem* item) {
  for (QQuickItem* at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
    if (auto* scope = qobject_cast<UserCardScope*>(at)) return scope->opener();
  }
  return nullptr;
}

void UserCardScope::setOpener(ServerUserCards* opener) {
  if (opener == opener_) return;
  opener_ = opener;
  emit openerChanged();
}

// Accepting just the right button leaves other clicks to the items beneath. Tab skips the region,
// but keys that a focused item inside it leaves unhandled still reach it.
UserCardRegion::UserCardRegion(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::RightButton);
  setActiveFocusOnTab(false);
}

void UserCardRegion::setUserId(const QString& userId) {
  if (userId == userId_) return;
  userId_ = userId;
  emit userIdChanged();
}

// False, for no scope, no opener or an empty user id, tells the key handler to pass the key on.
bool UserCardRegion::openCard(bool atPointer, qreal x, qreal y) {
  ServerUserCards* opener = UserCardScope::openerAbove(this);
  if (!opener || userId_.isEmpty()) return false;
  opener->openFor(userId_, this, atPointer, x, y);
  return true;
}

void UserCardRegion::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Accepting the press makes the region the mouse grabber; without that the release that opens
    // the card would not arrive.
    event->accept();
    return;
  }
  QQuickItem::mousePressEvent(event);
}

void UserCardRegion::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the region cancels the click. Inside it, the event is accepted whether or
  // not a card opened.
  if (event->button() == Qt::RightButton && contains(event->position())) {
    openCard(true, event->position().x(), event->position().y());
    event->accept();
    return;
  }
  QQuickItem::mouseReleaseEvent(event);
}

void UserCardRegion::keyPressEvent(QKeyEvent* event) {
  const bool menuKey =
      event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier));
  // Opens at the view, as a key has no pointer position. The key is consumed just when a card
  // opened, so otherwise an item above can still handle it.
  if (menuKey && openCard()) {
    event->accept();
    return;
  }
  QQuickItem::keyPressEvent(event);
}

}  // namespace ravok::servers
