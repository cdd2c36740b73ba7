/*
 * Loads one person's profile, records it in the face directory and answers the view's properties
 * from what is known at that moment. The getters compute their values on each read from the loaded
 * profile, the opening arguments, the directory and the friends state, so a change of any input
 * has to end in the changed signal. Loading and the own-id reading run detached and check, once
 * they resume, that the body still exists and still shows the same person. Actions that leave the
 * profile go through the frame with callbacks that hold copies, since the body may be gone when
 * they run.
 */
#include "features/people/user_profile_body.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/network/api_exception.h"
#include "core/network/bot_command_records.h"
#include "features/people/friends_page_view_model.h"
#include "features/people/report_flow.h"
#include "shared/text/text_helpers.h"

namespace ravok::people {
namespace {

// HTTP's "too many requests". It selects a different failure line and withdraws the retry offer.
constexpr int kRateLimited = 429;

// A failure that carries no ApiException counts as not rate limited, so it gets the general line
// and may be retried.
bool rateLimited(const std::exception_ptr& failure) {
  const std::optional<network::ApiException> refusal = network::apiExceptionOf(failure);
  return refusal && refusal->statusCode() == kRateLimited;
}

// Turns an empty string into an absent one so that value_or() can move on to the next fallback;
// for a display name of "" the handle is used.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

enum class Relationship { none, outgoing, incoming, friends };

// The order decides when an id is in several lists: a friend wins over any request, and an
// incoming request over an outgoing one, so a person in both request lists is offered "accept".
Relationship relationshipIn(const FriendsState& state, const QString& userId) {
  if (state.isFriend(userId)) return Relationship::friends;
  auto has = [&userId](const std::vector<storage::FriendRequest>& requests) {
    return std::any_of(requests.begin(), requests.end(), [&](const auto& r) { return r.userId == userId; });
  };
  if (has(state.incoming)) return Relationship::incoming;
  if (has(state.outgoing)) return Relationship::outgoing;
  return Relationship::none;
}

}  // namespace

ProfileVerbs profileVerbsFor(bool deletedUser, bool ownProfile, bool bot) {
  if (deletedUser) return ProfileVerbs::none;
  // Tested before bot, so an own profile that is also a bot still gets editProfile.
  if (ownProfile) return ProfileVerbs::editProfile;
  if (bot) return ProfileVerbs::none;
  return ProfileVerbs::person;
}

// The id and profile are taken by value because they must survive the awaits; faces is a reference
// and has to outlive the task. A write that throws skips the ones after it and fails the whole
// task.
QCoro::Task<void> rememberProfile(ProfileFaces& faces, QString userId, network::ProfileDoor profile) {
  if (profile.isDeletedUser()) {
    co_await faces.markDeleted(userId);
    // Nothing else is written for a deleted account, neither names nor mutuals.
    co_return;
  }
  co_await faces.upsertStamped(network::FaceKind::user, userId, profile.avatar, profile.displayName, profile.username);
  // An empty list is skipped, which saves a batch write with nothing in it.
  if (!profile.mutualFriends.isEmpty()) {
    std::vector<std::pair<QString, std::optional<QString>>> stamps;
    QHash<QString, std::pair<std::optional<QString>, std::optional<QString>>> names;
    for (const network::MutualFriend& person : profile.mutualFriends) {
      stamps.emplace_back(person.userId, person.avatar);
      // Keyed by the same id as the stamp above. Should an id occur twice, the later names replace
      // the earlier ones, while both stamps are passed on.
      names.insert(person.userId, {person.displayName, person.username});
    }
    co_await faces.upsertManyStamped(network::FaceKind::user, std::move(stamps), std::move(names));
  }
  if (!profile.mutualServers.isEmpty()) {
    std::vector<std::pair<QString, std::optional<QString>>> stamps;
    for (const network::MutualServer& server : profile.mutualServers) stamps.emplace_back(server.id, server.icon);
    // Only icons are recorded for servers; the empty map means no names are supplied.
    co_await faces.upsertManyStamped(network::FaceKind::server, std::move(stamps), {});
  }
}

// Members are initialised in the order the header declares them. kit_ and args_ must stay ahead of
// mutuals_, strip_ and blocked_, which are built from them; the parameters themselves have been
// moved from by then.
UserProfileBodyModel::UserProfileBodyModel(ProfileKit kit, ProfileFrame& frame, navigation::UserProfileArgs args,
                                           QObject* parent)
    : QObject(parent),
      kit_(std::move(kit)),
      frame_(frame),
      args_(std::move(args)),
      mutuals_(kit_.env.translations, MutualsActions{[this](const network::MutualFriend& p) { openFriend(p); },
                                                     [this](const network::MutualFriend& p) { messageFriend(p); },
                                                     [this](const network::MutualServer& s) { openServer(s); }}),
      strip_(kit_.services.pictures),
      blocked_(kit_.services.blocks, args_.userId) {
  connect(&blocked_, &BlockedBuilder::changed, this, &UserProfileBodyModel::changed);
  // Labels and dates are built in the current language when read, so a language change must make
  // the view read them again.
  connect(&kit_.env.translations, &l10n::Translations::changed, this, &UserProfileBodyModel::changed);
  // The friends holder is optional. When present, its state decides the friend control's label,
  // icon and visibility.
  if (FriendsCubit* friends = kit_.services.friends) {
    connect(friends, &StateHolderBase::stateChanged, this, &UserProfileBodyModel::changed);
  }
}

UserProfileBodyModel::~UserProfileBodyModel() = default;

void UserProfileBodyModel::start() {
  if (started_) return;
  started_ = true;
  // The constructor gave the strip only its picture service; the person is set on the first
  // showing.
  strip_.setUserId(args_.userId);
  startLoad();
  // Must follow startLoad(), which raises generation_; the arguments are read at the call.
  runDetached(QStringLiteral("reading the own id"), readSelf(args_.userId, generation_));
}

// Clears what belonged to the old person before announcing the change, so the view cannot show one
// person's facts under another's id.
void UserProfileBodyModel::setArgs(navigation::UserProfileArgs args) {
  if (args.userId == args_.userId) return;
  args_ = std::move(args);
  loaded_.reset();
  failure_ = nullptr;
  refusal_.reset();
  // A friend action still running for the old person returns early once the id differs and would
  // not clear this flag, which would leave the new person's control blocked.
  friendBusy_ = false;
  blocked_.setUserId(args_.userId);
  // The tabs hold their own lists, so resetting loaded_ alone would leave the old mutuals in
  // place.
  mutuals_.setLists({}, 0, {}, 0);
  emit changed();
  // Before the first showing only the arguments are swapped; start() will load whoever is set by
  // then.
  if (!started_) return;
  strip_.setUserId(args_.userId);
  startLoad();
  runDetached(QStringLiteral("reading the own id"), readSelf(args_.userId, generation_));
}

// Each load carries its own number, and a newer one outdates it. Going from A to B and back to A
// starts loads 1, 2 and 3; a late answer to load 1 matches the id again but not the number, and is
// dropped.
void UserProfileBodyModel::startLoad() {
  ++generation_;
  runDetached(QStringLiteral("loading a profile"), load(args_.userId, generation_));
}

QCoro::Task<void> UserProfileBodyModel::load(QString userId, quint64 generation) {
  ProfileLookup* profiles = kit_.services.profiles;
  if (!profiles) co_return;
  // Taken before the first await, because the body can be destroyed while the request is under
  // way.
  QPointer<UserProfileBodyModel> self(this);
  // Fetched now so that the directory write after the await need not go through kit_, a member of
  // a body that may no longer exist.
  ProfileFaces* faces = kit_.services.faces;
  std::optional<network::ProfileDoor> profile;
  std::exception_ptr failure;
  try {
    profile = co_await profiles->getProfile(userId);
    if (faces) co_await rememberProfile(*faces, userId, *profile);
  } catch (...) {
    // Only kept here. Members may not be touched until the check below has shown that the body is
    // still there.
    failure = std::current_exception();
  }
  // self has to be tested first, since the other two conditions read members.
  if (!self || generation != generation_ || args_.userId != userId) co_return;
  if (failure) {
    failure_ = failure;
  } else {
    loaded_ = std::move(profile);
    failure_ = nullptr;
    // The tabs do not read loaded_, so the lists are pushed to them.
    showLists();
  }
  emit changed();
}

void UserProfileBodyModel::showLists() {
  if (!loaded_) return;
  mutuals_.setLists(loaded_->mutualFriends, loaded_->mutualFriendsTotal, loaded_->mutualServers,
                    loaded_->mutualServersTotal);
}

// Decides whether the profile is the user's own, independently of the load: either may finish
// first, and verbsNow() follows whatever has arrived.
QCoro::Task<void> UserProfileBodyModel::readSelf(QString userId, quint64 generation) {
  Q_UNUSED(generation)
  QPointer<UserProfileBodyModel> self(this);
  std::optional<QString> own;
  if (ProfileLookup* profiles = kit_.services.profiles) own = co_await profiles->ownUserId();
  // The id was copied into the coroutine, so an answer that arrives after a switch to another
  // person is recognised and dropped.
  if (!self || args_.userId != userId) co_return;
  const bool isOwn = own && *own == userId;
  // An unchanged flag causes no signal. After a switch from the own profile to someone else's,
  // this is where true becomes false.
  if (isOwn == own_) co_return;
  own_ = isOwn;
  emit changed();
}

QString UserProfileBodyModel::displayName() const {
  // A loaded profile settles the matter even when it has no name: the result is then empty, and
  // the server member's name is not used.
  if (loaded_) return loaded_->displayName.value_or(QString());
  if (args_.server && args_.server->member) return args_.server->member->displayName.value_or(QString());
  return {};
}

// Unlike displayName(), a loaded profile without a username still falls back to the handle the
// directory knows.
QString UserProfileBodyModel::handle() const {
  if (loaded_ && loaded_->username) return *loaded_->username;
  if (kit_.services.faces) return kit_.services.faces->knownHandle(args_.userId).value_or(QString());
  return {};
}

bool UserProfileBodyModel::bot() const {
  // The loaded profile outranks the server context, which only serves until the load has arrived.
  if (loaded_) return loaded_->isBot;
  return args_.server && args_.server->member && args_.server->member->isBot;
}

// The loaded profile's own mark comes first. A bot is then ruled out before the directory is
// asked, so a deleted mark there does not affect an account known to be a bot.
bool UserProfileBodyModel::deletedUser() const {
  if (loaded_ && loaded_->isDeletedUser()) return true;
  if (bot()) return false;
  return kit_.services.faces && kit_.services.faces->knownDeleted(args_.userId);
}

ProfileVerbs UserProfileBodyModel::verbsNow() const { return profileVerbsFor(deletedUser(), own_, bot()); }

bool UserProfileBodyModel::friendShown() const {
  const FriendsCubit* friends = kit_.services.friends;
  // An unloaded friends state could pass a friend off as a stranger and offer "add", so the
  // control waits for loaded(). friendAction() relies on this check for a non-null friends holder.
  return verbsNow() == ProfileVerbs::person && friends && !blocked_.blocked() && friends->state().loaded();
}

// Names the present relationship rather than the effect of a press: "pending" cancels the request,
// "friends" asks to unfriend. This switch, friendIcon() and runFriendAction() must agree on the
// cases.
QString UserProfileBodyModel::friendLabel() const {
  if (!kit_.services.friends) return {};
  switch (relationshipIn(kit_.services.friends->state(), args_.userId)) {
    case Relationship::none:
      return texts().text("friendVerbAdd");
    case Relationship::outgoing:
      return texts().text("friendVerbPending");
    case Relationship::incoming:
      return texts().text("friendVerbAccept");
    case Relationship::friends:
      return texts().text("friendVerbFriends");
  }
  // Reached only by a value outside the enumeration; it gives every path a result.
  return {};
}

QString UserProfileBodyModel::friendIcon() const {
  if (!kit_.services.friends) return {};
  switch (relationshipIn(kit_.services.friends->state(), args_.userId)) {
    case Relationship::none:
      return QStringLiteral("person_add");
    case Relationship::outgoing:
      return QStringLiteral("hourglass_empty");
    case Relationship::incoming:
      return QStringLiteral("how_to_reg");
    case Relationship::friends:
      return QStringLiteral("people");
  }
  return {};
}

bool UserProfileBodyModel::moreShown() const {
  return verbsNow() == ProfileVerbs::person && (kit_.services.blocks || reportOffered(kit_.services));
}

QString UserProfileBodyModel::refusalLine() const { return refusal_ ? refusal_->line(texts()) : QString(); }

// A colour is read as 0xRRGGBB and made opaque, so 0xFF8800 becomes a solid orange. A role without
// one carries an invalid QVariant, which QML sees as undefined.
QVariantList UserProfileBodyModel::roles() const {
  QVariantList out;
  if (!args_.server) return out;
  for (const network::Role& role : args_.server->roles) {
    out << QVariantMap{
        {QStringLiteral("name"), role.name},
        {QStringLiteral("color"), role.color ? QVariant(QColor::fromRgb(QRgb(*role.color))) : QVariant()}};
  }
  return out;
}

// The order matters: a failed load gives 0 even for an account known to be deleted, and an account
// the directory knows as deleted gives 1 while its load is still running.
int UserProfileBodyModel::facts() const {
  if (failure_) return 0;
  if (deletedUser()) return 1;
  if (!loaded_) return 2;
  return 3;
}

QString UserProfileBodyModel::failureLine() const {
  if (!failure_) return {};
  return texts().text(rateLimited(failure_) ? "userProfileRateLimited" : "userProfileLoadFailed");
}

bool UserProfileBodyModel::failureRetries() const { return failure_ && !rateLimited(failure_); }

bool UserProfileBodyModel::cardShown() const {
  // Either part is enough; with no bio and no date there would be an empty card.
  return loaded_ && (!bio().isEmpty() || loaded_->memberSince.has_value());
}

QString UserProfileBodyModel::bio() const { return loaded_ ? loaded_->bio.value_or(QString()) : QString(); }

QString UserProfileBodyModel::memberSinceLine() const {
  // A server context rules this line out, and serverDates() requires one, so the two forms of the
  // date never appear together.
  if (!loaded_ || !loaded_->memberSince || args_.server) return {};
  return texts().text("userProfileMemberSince").arg(accountDate());
}

bool UserProfileBodyModel::serverDates() const { return loaded_ && loaded_->memberSince && args_.server; }

QString UserProfileBodyModel::accountDate() const {
  if (!loaded_ || !loaded_->memberSince) return {};
  return text::shortDate(*loaded_->memberSince, texts().localeName());
}

// Comes from the opening arguments alone, so it is available without a loaded profile.
QString UserProfileBodyModel::joinDate() const {
  if (!args_.server || !args_.server->member || !args_.server->member->joinedAt) return {};
  return text::shortDate(*args_.server->member->joinedAt, texts().localeName());
}

QVariantList UserProfileBodyModel::commands() const {
  QVariantList out;
  if (!loaded_ || !bot()) return out;
  for (const QJsonObject& entry : loaded_->commands) {
    std::optional<BotCommand> command;
    try {
      command = network::botCommandFrom(entry);
    } catch (const std::exception&) {
      continue;  // an unusable entry is dropped
    }
    // The parser can refuse an entry by throwing or by returning nothing, and both skip only that
    // entry: of three commands with a bad second one, the first and third remain.
    if (!command) continue;
    out << QVariantMap{{QStringLiteral("name"), command->name}, {QStringLiteral("description"), command->description}};
  }
  return out;
}

// facts() of 3 already excludes failed, pending and deleted profiles, leaving only bots and the
// own profile to rule out.
bool UserProfileBodyModel::mutualsShown() const { return facts() == 3 && !bot() && !own_; }

void UserProfileBodyModel::retry() {
  if (!failure_) return;
  // Clearing the failure first takes facts() from 0 back to loading, and makes a second press do
  // nothing until the new load has failed as well.
  failure_ = nullptr;
  emit changed();
  startLoad();
}

void UserProfileBodyModel::message() {
  // Opened from a conversation, the profile only has to close; no new chat is started.
  if (args_.fromConversation) {
    frame_.closeProfile();
    return;
  }
  // The callback captures copies and not this, because leaving the profile may destroy the body
  // before the callback runs.
  PeopleDoors* doors = kit_.doors;
  const QString userId = args_.userId;
  frame_.leaveFor([doors, userId](QPointer<QObject> context) {
    if (doors) doors->showNewChat(context, userId);
  });
}

void UserProfileBodyModel::editProfile() {
  // Copied out of the kit for the same reason as in message(); the function may be empty and is
  // tested when called.
  auto open = kit_.services.navigation.openSettingsCategory;
  frame_.leaveFor([open](QPointer<QObject>) {
    if (open) open(QStringLiteral("profile"), QStringLiteral("/settings/profile"));
  });
}

void UserProfileBodyModel::friendAction() {
  // The busy flag is set before the action's first await, so a second press during a running
  // request ends here.
  if (friendBusy_ || !friendShown()) return;
  runDetached(QStringLiteral("the friend control"), runFriendAction(args_.userId));
}

QCoro::Task<void> UserProfileBodyModel::runFriendAction(QString userId) {
  QPointer<UserProfileBodyModel> self(this);
  // The holder is watched weakly as well, as the confirmation may stay open for a long time.
  QPointer<FriendsCubit> friends(kit_.services.friends);
  // Worked out before any await, while the body surely exists. With no display name and the handle
  // "ann" the confirmation speaks of "ann".
  const QString name = nonEmpty(displayName()).value_or(handle());
  friendBusy_ = true;
  emit changed();
  std::optional<LineChoice> refusal;
  // The relationship is read once, at the press, and the action follows that reading even if the
  // state changes meanwhile.
  switch (relationshipIn(friends->state(), userId)) {
    case Relationship::friends:
      // The old refusal is removed before the question appears; in the other cases it stays until
      // the result replaces it.
      refusal_.reset();
      emit changed();
      refusal = co_await confirmUnfriend(kit_.env, friends, name, userId);
      break;
    case Relationship::none:
      refusal = co_await friends->sendRequestById(userId);
      break;
    case Relationship::outgoing:
      refusal = co_await friends->cancel(userId);
      break;
    case Relationship::incoming:
      refusal = co_await friends->accept(userId);
      break;
  }
  // For another person the result is discarded, and with it the right to touch the busy flag,
  // which setArgs() has already reset.
  if (!self || args_.userId != userId) co_return;
  friendBusy_ = false;
  // An empty result overwrites too, so a success clears the line left by an earlier refusal.
  refusal_ = refusal;
  emit changed();
}

QList<design::RowAction> UserProfileBodyModel::moreActions() {
  QList<design::RowAction> actions;
  const QString userId = args_.userId;
  // Once loaded, the profile's own value is used as it is, absent or not; before that, a name from
  // the server context may serve.
  const std::optional<QString> shownName = loaded_ ? loaded_->displayName : nonEmpty(displayName());
  const std::optional<QString> known = nonEmpty(handle());
  // A weak pointer, since the menu's callbacks can run after the body has gone.
  QPointer<QObject> context(this);
  if (reportOffered(kit_.services)) {
    design::RowAction report;
    report.label = texts().text("userProfileReport");
    report.icon = QStringLiteral("flag_outlined");
    report.key = QStringLiteral("user-profile-report");
    // The kit is copied into the callback so that reporting does not depend on the body's
    // lifetime.
    report.onSelected = [kit = kit_, context, shownName, userId, known] {
      runDetached(QStringLiteral("reporting"),
                  reportUser(kit.env, kit.services, context, false, shownName, userId, known));
    };
    actions << report;
  }
  const QString label =
      nonEmpty(shownName).value_or(known ? QLatin1Char('@') + *known : identity::shortUserLabel(userId));
  // The result is optional; without an action the menu gets no block row.
  if (std::optional<design::RowAction> block = blockRowAction(kit_.env, kit_.services, context, label, userId, known)) {
    actions << *block;
  }
  return actions;
}

void UserProfileBodyModel::more(QQuickItem* button) {
  QList<design::RowAction> actions = moreActions();
  // With neither reporting nor blocking on offer, no empty menu is opened.
  if (actions.isEmpty()) return;
  design::RowActionsSpec menu;
  menu.context = button;
  menu.actions = std::move(actions);
  runDetached(QStringLiteral("the profile's menu"), kit_.env.overlays.showRowActions(std::move(menu)));
}

qreal UserProfileBodyModel::pictureAspect(const QByteArray& bytes) const {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  // Asks the reader for the dimensions only; the picture itself is not needed here.
  const QSize size = QImageReader(&buffer).size();
  // The cast comes before the division, so 400 by 600 gives about 0.67 and not 0. An invalid size
  // or a zero height, as with empty bytes, gives 1.
  return size.isValid() && size.height() > 0 ? qreal(size.width()) / size.height() : 1.0;
}

void UserProfileBodyModel::openFriend(const network::MutualFriend& person) {
  // Only the id is filled in, so the next profile opens without this one's server context: no
  // roles and no join date.
  navigation::UserProfileArgs args;
  args.userId = person.userId;
  runDetached(QStringLiteral("opening a profile"), showUserProfile(kit_, this, frame_.scope(), std::move(args)));
}

// Has no shortcut for a profile opened from a conversation, as message() has, because that
// conversation is not with this mutual friend.
void UserProfileBodyModel::messageFriend(const network::MutualFriend& person) {
  PeopleDoors* doors = kit_.doors;
  const QString userId = person.userId;
  frame_.leaveFor([doors, userId](QPointer<QObject> context) {
    if (doors) doors->showNewChat(context, userId);
  });
}

void UserProfileBodyModel::openServer(const network::MutualServer& server) { openMutualServer(kit_, frame_, server); }

void openMutualServer(const ProfileKit& kit, ProfileFrame& frame, const network::MutualServer& server) {
  navigation::ServerRouteArgs args;
  args.serverId = server.id;
  args.name = server.name;
  args.role = network::ServerRole::member;
  // Copied first: closing the profile may take the body, and the kit with it.
  const auto go = kit.services.navigation.go;
  // The window's width is asked while the kit is sure to exist, before either branch closes the
  // profile.
  if (!kit.env.wide()) {
    frame.closeProfile();
    // The id is percent-encoded so that it stays one path segment: "a/b" becomes "a%2Fb".
    if (go)
      go(QStringLiteral("/servers/") + QString::fromLatin1(QUrl::toPercentEncoding(server.id)),
         QVariant::fromValue(args));
    return;
  }
  // Selecting comes before closing because it reaches the workspace through the kit, and it lets
  // "/servers" open with the server already chosen.
  if (kit.services.servers) kit.services.servers->selectServer(args);
  frame.closeProfile();
  if (go) go(QStringLiteral("/servers"), QVariant());
}

}  // namespace ravok::people
