/*
 * Manages who can read a secret channel, through an add-readers picker, an info form and a reader
 * pane. Form and pane first wait for a confirmation or a pick, then run the request in a coroutine
 * that sets `busy_` and keeps a failure as a line to show. The form takes over the reader list the
 * request returns, while the pane asks the channels bloc to refresh and reads its readers from
 * there. After a wait, their coroutines test a `QPointer` to their own object before using its
 * members, because the surface may have closed in the meantime.
 */
#include "features/servers/secret_channels/secret_channel_readers.h"

#include <QVariantMap>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/network/server_permissions.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/bloc/server_members_bloc.h"
#include "features/servers/secret_channels/secret_channel_creation.h"
#include "features/servers/server_openers.h"
#include "features/servers/servers_log.h"
#include "l10n/app_localizations.h"
#include "shared/text/text_helpers.h"

namespace ravok::servers {

namespace {

QString labelOf(const network::ServerMember& member) {
  return identity::resolveUserName(member.displayName, member.userId, member.username);
}

// The body in its dialog (480 wide, not scrollable: the body scrolls itself), or on a compact
// window with a router the page pushed at `location`; the answer of either.
QCoro::Task<std::optional<QVariant>> showDialogOrPage(ServersEnv env, QPointer<navigation::Router> router,
                                                      QString location, QObject* form, QString dialog) {
  if (!env.desktop() && router) co_return co_await navigation::pushSheetPage(router, std::move(location), form);
  design::SheetSpec sheet;
  sheet.maxWidth = 480;
  sheet.scrollable = false;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/") + dialog);
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(form)}};
  co_return co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

// The owner is known only through the members' roles, so the result is empty while the list is
// empty or has no owner in it. Callers then treat nobody as the owner.
std::optional<QString> ownerAmong(const QList<network::ServerMember>& members) {
  for (const network::ServerMember& member : members) {
    if (member.role == network::ServerRole::owner) return member.userId;
  }
  return std::nullopt;
}

// A reader the members list lacks: only the id, so the row falls back to the short label.
network::ServerMember placeholder(const QString& userId) {
  network::ServerMember member;
  member.userId = userId;
  return member;
}

// An id without a match still gives a member, through `placeholder`, so rows and questions can be
// built before the members have loaded.
network::ServerMember findMember(const QList<network::ServerMember>& members, const QString& userId) {
  for (const network::ServerMember& member : members) {
    if (member.userId == userId) return member;
  }
  return placeholder(userId);
}

design::ConfirmSpec removeReaderConfirm(const l10n::AppLocalizations& texts, const QString& name,
                                        const QString& channel) {
  design::ConfirmSpec question;
  question.title = texts.text("secretRemoveReaderTitle");
  question.confirmLabel = texts.text("secretRemove");
  // Both values go in through one `arg` call. With two chained calls, a user name such as "a%2"
  // would have the channel's name put into it by the second call.
  question.message = texts.text("secretRemoveReaderMessage").arg(name, channel);
  return question;
}

}  // namespace

// Query and label are folded by the same function before the substring test. A query of spaces
// only trims to nothing and returns the whole list in its order.
QList<network::ServerMember> candidatesMatching(const QList<network::ServerMember>& candidates, const QString& query) {
  const QString folded = text::foldForSearch(query.trimmed());
  if (folded.isEmpty()) return candidates;
  QList<network::ServerMember> kept;
  for (const network::ServerMember& member : candidates) {
    if (text::foldForSearch(labelOf(member)).contains(folded)) kept << member;
  }
  return kept;
}

QString secretReaderLine(const l10n::AppLocalizations& texts, int readers) {
  return texts.count("secretChannelReaders", readers) + texts.text("secretEncryptedSuffix");
}

// --- the add-readers picker ---

AddReadersForm::AddReadersForm(QList<network::ServerMember> candidates, int existing, l10n::Translations& translations,
                               QObject* parent)
    : QObject(parent), candidates_(std::move(candidates)), existing_(existing), translations_(translations) {
  // The texts are looked up on each read and not stored, so passing a language change on as
  // `changed` is enough to have them read again.
  connect(&translations_, &l10n::Translations::changed, this, &AddReadersForm::changed);
}

l10n::AppLocalizations AddReadersForm::texts() const {
  const QString locale = translations_.localeName();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

QString AddReadersForm::title() const { return texts().text("secretAddReaders"); }
QString AddReadersForm::searchLabel() const { return texts().text("secretChannelSearchMembers"); }

// Names come from the full candidate list and not the filtered one, so a picked member keeps its
// chip and name while the query hides its row.
QVariantList AddReadersForm::chips() const {
  QVariantList out;
  for (const QString& id : picks_.chosen()) {
    out << QVariantMap{{"userId", id}, {"name", labelOf(findMember(candidates_, id))}};
  }
  return out;
}

QList<network::ServerMember> AddReadersForm::shownCandidates() const {
  return candidatesMatching(candidates_, picks_.query());
}

QVariantList AddReadersForm::candidateRows() const { return picks_.rows(shownCandidates(), labelOf); }

// The comparison is strict: a total that lands exactly on the cap is still allowed, and only one
// above it brings up the cap line.
bool AddReadersForm::full() const { return after() > kSecretChannelReaderCap; }

QString AddReadersForm::countLine() const {
  return texts().text("secretAddReadersCount").arg(after()).arg(kSecretChannelReaderCap);
}

QString AddReadersForm::capLine() const { return full() ? texts().text("refusalSecretChannelFull") : QString(); }

QString AddReadersForm::confirmLabel() const {
  return texts().text("secretAddReadersConfirm").arg(picks_.chosen().size());
}

void AddReadersForm::setQuery(const QString& text) {
  if (picks_.setQuery(text)) emit changed();
}

void AddReadersForm::setChosen(const QString& userId, bool ticked) {
  if (picks_.setChosen(userId, ticked)) emit changed();
}

// Emits nothing while `mayConfirm` refuses, so whoever listens to `confirmed` gets only picks that
// passed that check.
void AddReadersForm::confirm() {
  if (mayConfirm()) emit confirmed(picks_.chosen());
}

QString addReadersLocation(const QString& serverId, const QString& channelId) {
  return serverLocation(serverId) + QStringLiteral("/channels/") + channelId + QStringLiteral("/readers/add");
}

QCoro::Task<std::optional<QStringList>> showAddReaders(ServersEnv env, QList<network::ServerMember> candidates,
                                                       int existing, QPointer<navigation::Router> router,
                                                       QString serverId, QString channelId) {
  // The holder is a local of this coroutine, so it stays in the frame during the wait, while the
  // surface works with the raw pointer taken from it.
  const design::SurfaceModel<AddReadersForm> model(
      new AddReadersForm(std::move(candidates), existing, env.translations));
  const std::optional<QVariant> answer = co_await showDialogOrPage(env, router, addReadersLocation(serverId, channelId),
                                                                   model.get(), QStringLiteral("AddReadersDialog.qml"));
  // A surface closed without an answer, an answer that is no string list and an empty list all
  // become nullopt. Callers therefore get either nothing or at least one id.
  if (!answer || !answer->canConvert<QStringList>()) co_return std::optional<QStringList>();
  const QStringList chosen = answer->toStringList();
  co_return chosen.isEmpty() ? std::optional<QStringList>() : std::optional<QStringList>(chosen);
}

AddReadersPageModel::AddReadersPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                                         QObject* parent)
    : QObject(parent), link_(this, std::move(router), push), form_(link_.form<AddReadersForm>()) {
  // The link may have no form to give, and then nothing is connected. Otherwise the confirmed ids
  // become the page's answer, which `showAddReaders` reads back as a string list.
  if (form_) {
    connect(form_, &AddReadersForm::confirmed, this,
            [this](const QStringList& userIds) { link_.answer(QVariant(userIds)); });
  }
}

// --- the info sheet ---

SecretChannelInfoForm::SecretChannelInfoForm(Setup setup, QObject* parent)
    : QObject(parent),
      args_(std::move(setup.args)),
      readers_(std::move(setup.readers)),
      isReader_(setup.isReader),
      calls_(setup.calls),
      env_(setup.env),
      pick_(std::move(setup.pick)),
      handBack_(std::move(setup.handBack)) {
  connect(&env_.translations, &l10n::Translations::changed, this, &SecretChannelInfoForm::changed);
  // Without a picker from the opener, the default one is used. It captures a copy of `env_` and
  // not the form, so a copy of the function can still run after the form is gone.
  if (!pick_) {
    pick_ = [env = env_](QList<network::ServerMember> candidates, int existing) {
      return showAddReaders(env, std::move(candidates), existing);
    };
  }
}

// A `TextLine` is a function of the texts and not a finished string, so a stored failure is worded
// in the current language on each read. With none set the line is empty.
QString SecretChannelInfoForm::inLanguage(const TextLine& line) const { return line ? line(env_.texts()) : QString(); }

std::optional<QString> SecretChannelInfoForm::ownerId() const { return ownerAmong(members_); }

// The owner is left out of the count: with readers A, B and C and B as owner the result is 2.
// Until the members are loaded the owner is unknown, and the same list counts 3.
int SecretChannelInfoForm::chosenCount() const {
  const std::optional<QString> owner = ownerId();
  int n = 0;
  for (const QString& id : readers_) {
    if (!owner || id != *owner) ++n;
  }
  return n;
}

bool SecretChannelInfoForm::manager() const {
  return network::permits(args_.permissions, network::Permission::manageChannels);
}

// Needs both the user's id and the owner, so it is false until the load has brought them.
bool SecretChannelInfoForm::iAmOwner() const {
  const std::optional<QString> owner = ownerId();
  return myId_ && owner && *myId_ == *owner;
}

QString SecretChannelInfoForm::readerLine() const { return secretReaderLine(env_.texts(), chosenCount()); }

QString SecretChannelInfoForm::secrecyLine() const {
  const std::optional<QString> owner = ownerId();
  if (!owner) return QString();
  const QString name = labelOf(memberOf(*owner));
  const l10n::AppLocalizations texts = env_.texts();
  return args_.serverName ? texts.text("secretInfoSecrecyIn").arg(*args_.serverName, name)
                          : texts.text("secretInfoSecrecy").arg(name);
}

QString SecretChannelInfoForm::errorLine() const { return inLanguage(error_); }

network::ServerMember SecretChannelInfoForm::memberOf(const QString& userId) const {
  return findMember(members_, userId);
}

// The owner is moved to the front and the others keep the list's order: readers A, B and C with
// owner B give B, A, C. An owner who is not among the readers gets no row.
QList<network::ServerMember> SecretChannelInfoForm::rows() const {
  QList<network::ServerMember> out;
  const std::optional<QString> owner = ownerId();
  if (owner && readers_.contains(*owner)) out << memberOf(*owner);
  for (const QString& id : readers_) {
    if (!owner || id != *owner) out << memberOf(id);
  }
  return out;
}

QVariantList SecretChannelInfoForm::rowItems() const {
  const l10n::AppLocalizations texts = env_.texts();
  const std::optional<QString> owner = ownerId();
  QVariantList out;
  for (const network::ServerMember& member : rows()) {
    const bool me = myId_ && member.userId == *myId_;
    QString tag;
    bool removable = false;
    // The owner's tag wins over the user's own, so an owner looking at the form sees the owner tag
    // on their row. Neither of these two rows is removable; the others are when the user is both a
    // reader and a manager.
    if (owner && member.userId == *owner) {
      tag = texts.text("secretInfoOwnerTag");
    } else if (me) {
      tag = texts.text("secretInfoYouTag");
    } else {
      removable = isReader_ && manager();
    }
    out << QVariantMap{
        {"userId", member.userId}, {"name", labelOf(member)}, {"me", me}, {"tag", tag}, {"removable", removable}};
  }
  return out;
}

// The list and the user's own reader state are replaced together, so both come from the same
// reply. An error left from an earlier attempt is cleared with them.
void SecretChannelInfoForm::took(const network::ReaderList& list) {
  readers_ = list.readers;
  isReader_ = list.isReader;
  error_ = {};
}

void SecretChannelInfoForm::fail(std::exception_ptr error) { error_ = failureLine(std::move(error)); }

// Only the first call has an effect. The signal goes out before the hand-back, which under
// `showSecretChannelInfo` merely sets a flag that is read after the surface has closed.
void SecretChannelInfoForm::finish() {
  if (finished_) return;
  finished_ = true;
  emit finished();
  if (handBack_) handBack_();
}

QCoro::Task<void> SecretChannelInfoForm::loaded() {
  QPointer<SecretChannelInfoForm> self(this);
  loading_ = true;
  failed_ = false;
  emit changed();
  // The calls and the server id are held in locals because the second request starts before `self`
  // is tested, when the form may already be gone.
  SecretReaderCalls& calls = calls_;
  const QString serverId = args_.serverId;
  std::optional<QString> me;
  QList<network::ServerMember> members;
  bool ok = true;
  try {
    me = co_await calls.userId();
    members = co_await calls.listMembers(serverId);
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  loading_ = false;
  // The user's id and the members are stored only when both requests succeeded. After a failure
  // the form keeps what it had and only `failed_` tells of it.
  if (ok) {
    myId_ = std::move(me);
    members_ = std::move(members);
  } else {
    failed_ = true;
  }
  emit changed();
}

// The common path for adding and removing readers. Success replaces the list through `took`, while
// failure leaves the old list in place and sets the error line. `busy_` drops before the last
// `changed`, so listeners see the result and the end of the work at once.
QCoro::Task<void> SecretChannelInfoForm::changeReaders(std::function<QCoro::Task<network::ReaderList>()> call) {
  QPointer<SecretChannelInfoForm> self(this);
  busy_ = true;
  emit changed();
  std::optional<network::ReaderList> list;
  std::exception_ptr error;
  try {
    list = co_await call();
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (list) took(*list);
  if (error) fail(error);
  busy_ = false;
  emit changed();
}

QCoro::Task<void> SecretChannelInfoForm::added(QStringList userIds) {
  // `busy_` is tested here as well, because `pickedAndAdded` arrives after waiting for the user,
  // and another change may have started while the picker was open.
  if (busy_ || userIds.isEmpty()) co_return;
  SecretReaderCalls* calls = &calls_;
  std::function<QCoro::Task<network::ReaderList>()> add = [calls, channelId = args_.channelId, userIds] {
    return calls->addReaders(channelId, userIds);
  };
  co_await changeReaders(std::move(add));
}

QCoro::Task<void> SecretChannelInfoForm::pickedAndAdded() {
  QPointer<SecretChannelInfoForm> self(this);
  // The owner is excluded by hand because the reader list may lack them. The count handed to the
  // picker leaves the owner out too: with owner O and readers O, A and B it starts from 2.
  QSet<QString> excluded(readers_.cbegin(), readers_.cend());
  if (const std::optional<QString> owner = ownerId()) excluded.insert(*owner);
  // The picker is copied to a local so that the function object outlives the wait even when the
  // form does not.
  PickReaders pick = pick_;
  const std::optional<QStringList> chosen = co_await pick(readerCandidates(members_, excluded), chosenCount());
  if (!self || !chosen || chosen->isEmpty()) co_return;
  co_await added(*chosen);
}

QCoro::Task<void> SecretChannelInfoForm::removed(QString userId) {
  QPointer<SecretChannelInfoForm> self(this);
  const design::ConfirmSpec question = removeReaderConfirm(env_.texts(), labelOf(memberOf(userId)), args_.channelName);
  design::OverlayPresenter& overlays = env_.overlays;
  const bool confirmed = co_await overlays.showConfirm(question);
  // `self` is tested before `busy_`, which is a member. `busy_` is read only now because it is not
  // set while the question is open, so another change could have begun.
  if (!confirmed || !self || busy_) co_return;
  SecretReaderCalls* calls = &calls_;
  std::function<QCoro::Task<network::ReaderList>()> remove = [calls, channelId = args_.channelId, userId] {
    return calls->removeReader(channelId, userId);
  };
  co_await changeReaders(std::move(remove));
}

// Leaves in three steps: the question, the request to the service, then the clearing of this
// device's data. A refused request stops before the clear, so nothing local is lost while the user
// is still a reader.
QCoro::Task<void> SecretChannelInfoForm::left() {
  QPointer<SecretChannelInfoForm> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  design::ConfirmSpec question;
  question.title = texts.text("secretLeaveChannel");
  question.confirmLabel = texts.text("secretLeave");
  question.message = texts.text("secretLeaveMessage").arg(args_.channelName);
  design::OverlayPresenter& overlays = env_.overlays;
  const bool confirmed = co_await overlays.showConfirm(question);
  if (!confirmed || !self || busy_) co_return;
  busy_ = true;
  emit changed();
  SecretReaderCalls& calls = calls_;
  const QString channelId = args_.channelId;
  try {
    // The literal "me" goes in place of a user id, so leaving works even when the user's own id
    // has not loaded.
    co_await calls.removeReader(channelId, QStringLiteral("me"));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!self) co_return;
    // `busy_` is released only on failure, to allow another try. After a success it stays set, so
    // no other action can start while the surface closes.
    busy_ = false;
    fail(error);
    emit changed();
    co_return;
  }
  // The service has let the user go: a retry of the leave would be refused, so a local clear
  // that fails is tried once more and the sheet ends all the same (the service's notice that the
  // channel is gone clears it too).
  for (int attempt = 0; attempt < 2; ++attempt) {
    // This loop uses locals only, so the clear is carried through even when the form has gone.
    // `self` matters again only for `finish`.
    try {
      co_await calls.localClear(channelId);
      break;
    } catch (const std::exception& e) {
      log::failure(logCategory(), QStringLiteral("the left channel would not be cleared from this device"),
                   QString::fromUtf8(e.what()));
    } catch (...) {
      log::failure(logCategory(), QStringLiteral("the left channel would not be cleared from this device"),
                   QStringLiteral("unknown error"));
    }
  }
  if (self) finish();
}

// Goes like `left` up to the request: question, second test of `busy_`, and on failure an error
// line with the form usable again. There is no local clear here, and success leads straight to
// `finish`.
QCoro::Task<void> SecretChannelInfoForm::deleted() {
  QPointer<SecretChannelInfoForm> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  design::ConfirmSpec question;
  question.title = texts.text("secretDeleteChannel");
  question.confirmLabel = texts.text("secretDelete");
  question.message = texts.text("secretDeleteMessage").arg(args_.channelName);
  question.typedName = args_.channelName;
  design::OverlayPresenter& overlays = env_.overlays;
  const bool confirmed = co_await overlays.showConfirm(question);
  if (!confirmed || !self || busy_) co_return;
  busy_ = true;
  emit changed();
  SecretReaderCalls& calls = calls_;
  try {
    co_await calls.deleteChannel(args_.channelId);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!self) co_return;
    busy_ = false;
    fail(error);
    emit changed();
    co_return;
  }
  // Still busy until the sheet is gone.
  if (self) finish();
}

void SecretChannelInfoForm::load() { runDetached(QStringLiteral("loading a secret channel's info"), loaded()); }
void SecretChannelInfoForm::addMyself() {
  // `myId_` is dereferenced here, so `mayAddMyself` must be true only once the id is loaded.
  if (mayAddMyself()) runDetached(QStringLiteral("adding the user as a reader"), added({*myId_}));
}
// This and the next three methods refuse while a request runs. They do not see an open picker or
// question, as `busy_` is set only afterwards, which is why the coroutines test it again.
void SecretChannelInfoForm::addReaders() {
  if (!busy_) runDetached(QStringLiteral("adding readers"), pickedAndAdded());
}
void SecretChannelInfoForm::remove(const QString& userId) {
  if (!busy_) runDetached(QStringLiteral("removing a reader"), removed(userId));
}
void SecretChannelInfoForm::leave() {
  if (!busy_) runDetached(QStringLiteral("leaving a secret channel"), left());
}
void SecretChannelInfoForm::deleteChannel() {
  if (!busy_) runDetached(QStringLiteral("deleting a secret channel"), deleted());
}

// For channel "c1" this is the server's location followed by "/channels/c1/info".
QString secretInfoLocation(const QString& serverId, const QString& channelId) {
  return serverLocation(serverId) + QStringLiteral("/channels/") + channelId + QStringLiteral("/info");
}

QCoro::Task<void> showSecretChannelInfo(ServersEnv env, SecretReaderCalls& calls, navigation::ChannelRouteArgs args,
                                        bool isReader, std::function<void()> handBack, QStringList readers,
                                        QPointer<navigation::Router> router) {
  // The location and the picker's ids are copied out first, because `args` is moved into the form
  // below.
  const QString location = secretInfoLocation(args.serverId, args.channelId);
  // The picker gets the same router as the info, so on a compact window it is pushed as a page as
  // well.
  PickReaders pick = [env, router, serverId = args.serverId, channelId = args.channelId](
                         QList<network::ServerMember> candidates, int existing) {
    return showAddReaders(env, std::move(candidates), existing, router, serverId, channelId);
  };
  // The hand-back runs once the sheet has closed.
  auto handedBack = std::make_shared<bool>(false);
  const design::SurfaceModel<SecretChannelInfoForm> model(
      new SecretChannelInfoForm({std::move(args), std::move(readers), isReader, calls, env, std::move(pick),
                                 [handedBack] { *handedBack = true; }}));
  // The load is not waited for, so the surface can open with the readers handed in, and the owner
  // and the names follow when the members arrive.
  model->load();
  co_await showDialogOrPage(env, router, location, model.get(), QStringLiteral("SecretChannelInfoDialog.qml"));
  // The flag is still false when the user merely closed the surface, so the opener's hand-back
  // runs only after a leave or a delete.
  if (*handedBack && handBack) handBack();
}

SecretChannelInfoPageModel::SecretChannelInfoPageModel(QPointer<navigation::Router> router,
                                                       const navigation::SheetPagePush& push, QObject* parent)
    : QObject(parent), link_(this, std::move(router), push), form_(link_.form<SecretChannelInfoForm>()) {
  // Left or deleted: the page goes, then the opener's hand-back runs.
  if (form_) connect(form_, &SecretChannelInfoForm::finished, this, [this] { link_.answer(true); });
}

// --- the reader pane ---

SecretReaderPaneModel::SecretReaderPaneModel(navigation::ChannelRouteArgs args, QPointer<ServerChannelsBloc> channels,
                                             QPointer<ServerMembersBloc> members, SecretReaderCalls& calls,
                                             ServersEnv env, PickReaders pick, QObject* parent)
    : QObject(parent),
      args_(std::move(args)),
      channels_(std::move(channels)),
      members_(std::move(members)),
      calls_(calls),
      env_(env),
      pick_(std::move(pick)) {
  connect(&env_.translations, &l10n::Translations::changed, this, &SecretReaderPaneModel::changed);
  // The pane keeps no copy of the readers or members. Its getters read both blocs on each call, so
  // passing their state changes on as `changed` keeps listeners current.
  if (channels_) connect(channels_, &StateHolderBase::stateChanged, this, &SecretReaderPaneModel::changed);
  if (members_) connect(members_, &StateHolderBase::stateChanged, this, &SecretReaderPaneModel::changed);
  if (!pick_) {
    pick_ = [env = env_](QList<network::ServerMember> candidates, int existing) {
      return showAddReaders(env, std::move(candidates), existing);
    };
  }
}

QString SecretReaderPaneModel::inLanguage(const TextLine& line) const { return line ? line(env_.texts()) : QString(); }

const QList<network::ServerMember>& SecretReaderPaneModel::members() const {
  // The method returns a reference, so it needs a list that outlives the call for the case where
  // the members bloc is gone.
  static const QList<network::ServerMember> none;
  return members_ ? members_->state().members : none;
}

network::ServerMember SecretReaderPaneModel::memberOf(const QString& userId) const {
  return findMember(members(), userId);
}

// Nullopt means that the channel list is not ready or does not hold this channel. An empty list
// means that the channel's row is there but carries no readers. The getters below treat both as no
// readers.
std::optional<QStringList> SecretReaderPaneModel::readerIds() const {
  const ServerChannelsReady* ready = channels_ ? channels_->ready() : nullptr;
  if (!ready) return std::nullopt;
  for (const ServerChannelRow& row : ready->rows) {
    if (row.id == args_.channelId) return row.readers ? row.readers->readers : QStringList();
  }
  return std::nullopt;
}

std::optional<QString> SecretReaderPaneModel::ownerId() const { return ownerAmong(members()); }

// Counts as the info form does, without the owner: owner O with readers O, A and B gives 2, the
// number shown against the cap.
int SecretReaderPaneModel::countedReaders() const {
  const std::optional<QString> owner = ownerId();
  int n = 0;
  for (const QString& id : readerIds().value_or(QStringList())) {
    if (!owner || id != *owner) ++n;
  }
  return n;
}

bool SecretReaderPaneModel::manager() const {
  return network::permits(args_.permissions, network::Permission::manageChannels);
}

QString SecretReaderPaneModel::title() const { return env_.texts().text("secretPaneTitle"); }
QString SecretReaderPaneModel::subtitle() const {
  return env_.texts().text("secretPaneCount").arg(countedReaders()).arg(kSecretChannelReaderCap);
}
QString SecretReaderPaneModel::errorLine() const { return inLanguage(error_); }
QString SecretReaderPaneModel::ownerLabel() const { return env_.texts().text("secretPaneOwner"); }
QString SecretReaderPaneModel::alwaysHere() const { return env_.texts().text("secretPaneAlwaysHere"); }
QString SecretReaderPaneModel::addLabel() const { return env_.texts().text("secretAddReaders"); }
QString SecretReaderPaneModel::removeLabel() const { return env_.texts().text("secretRemove"); }

QVariantMap SecretReaderPaneModel::ownerItem() const {
  const std::optional<QString> owner = ownerId();
  // The map stays empty when the owner is unknown or not among the readers.
  if (!owner || !readerIds().value_or(QStringList()).contains(*owner)) return {};
  const QString self = members_ ? members_->state().selfUserId : QString();
  return {{"userId", *owner}, {"name", labelOf(memberOf(*owner))}, {"me", *owner == self}};
}

QString SecretReaderPaneModel::readersLabel() const {
  return env_.texts().text("secretPaneReadersLabel").arg(countedReaders()).arg(kSecretChannelReaderCap);
}

QVariantList SecretReaderPaneModel::rowItems() const {
  const std::optional<QString> owner = ownerId();
  const QString self = members_ ? members_->state().selfUserId : QString();
  QVariantList out;
  for (const QString& id : readerIds().value_or(QStringList())) {
    // The owner is skipped because `ownerItem` carries them. While the owner is unknown, they
    // appear here as an ordinary reader.
    if (owner && id == *owner) continue;
    out << QVariantMap{
        {"userId", id}, {"name", labelOf(memberOf(id))}, {"me", id == self}, {"removable", manager() && id != self}};
  }
  return out;
}

// Silences a pane that still exists, which a `QPointer` test could not detect. It cuts the
// connections from the translations and both blocs, and `retired_` makes `change` drop its
// outcome. A request already sent is not cancelled.
void SecretReaderPaneModel::retire() {
  retired_ = true;
  disconnect(&env_.translations, nullptr, this, nullptr);
  if (channels_) disconnect(channels_, nullptr, this, nullptr);
  if (members_) disconnect(members_, nullptr, this, nullptr);
}

void SecretReaderPaneModel::reread() {
  if (channels_) channels_->add(ServerChannelsRefreshRequested{});
}

QCoro::Task<void> SecretReaderPaneModel::change(std::function<QCoro::Task<void>()> call) {
  QPointer<SecretReaderPaneModel> self(this);
  busy_ = true;
  emit changed();
  std::exception_ptr error;
  try {
    co_await call();
  } catch (...) {
    error = std::current_exception();
  }
  if (!self || retired_) co_return;
  if (error) {
    error_ = failureLine(error);
  } else {
    // The pane follows the refreshed channel list; until it comes the old list stays.
    error_ = {};
    reread();
  }
  // The pane is free again once the refresh has been asked for, not once the new list is in, so
  // the old readers can still show for a moment.
  busy_ = false;
  emit changed();
}

QCoro::Task<void> SecretReaderPaneModel::removed(QString userId) {
  QPointer<SecretReaderPaneModel> self(this);
  const design::ConfirmSpec question = removeReaderConfirm(env_.texts(), labelOf(memberOf(userId)), args_.channelName);
  design::OverlayPresenter& overlays = env_.overlays;
  const bool confirmed = co_await overlays.showConfirm(question);
  if (!confirmed || !self || busy_) co_return;
  SecretReaderCalls* calls = &calls_;
  // This lambda is itself a coroutine, so its captures live in the function object and not in the
  // coroutine's frame. They stay valid because `change` takes the function by value and holds it
  // throughout its wait. The same goes for the lambda in `added`.
  std::function<QCoro::Task<void>()> remove = [calls, channelId = args_.channelId, userId]() -> QCoro::Task<void> {
    co_await calls->removeReader(channelId, userId);
  };
  co_await change(std::move(remove));
}

QCoro::Task<void> SecretReaderPaneModel::added() {
  QPointer<SecretReaderPaneModel> self(this);
  // Candidates and count are taken before the picker opens, so readers who change while it is open
  // do not alter what it offers.
  const QStringList readers = readerIds().value_or(QStringList());
  QSet<QString> excluded(readers.cbegin(), readers.cend());
  if (const std::optional<QString> owner = ownerId()) excluded.insert(*owner);
  PickReaders pick = pick_;
  const std::optional<QStringList> chosen = co_await pick(readerCandidates(members(), excluded), countedReaders());
  if (!self || !chosen || chosen->isEmpty() || busy_) co_return;
  SecretReaderCalls* calls = &calls_;
  std::function<QCoro::Task<void>()> add = [calls, channelId = args_.channelId, ids = *chosen]() -> QCoro::Task<void> {
    co_await calls->addReaders(channelId, ids);
  };
  co_await change(std::move(add));
}

// Adding and removing both need the manage-channels permission, so a call from the view without it
// does nothing.
void SecretReaderPaneModel::add() {
  if (!busy_ && manager()) runDetached(QStringLiteral("adding readers"), added());
}
void SecretReaderPaneModel::remove(const QString& userId) {
  if (!busy_ && manager()) runDetached(QStringLiteral("removing a reader"), removed(userId));
}

}  // namespace ravok::servers
