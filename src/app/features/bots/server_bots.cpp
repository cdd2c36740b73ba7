/*
 * Builds what a server's bot list and a single bot's page show, and runs the flows behind them:
 * adding a bot, switching its reading of all messages, and removing it. The tab and page models
 * keep no copy of the member list; each getter reads the port again, and the port's change signal
 * makes the views ask anew. Flows are coroutines that can outlive the view that started them, so
 * they take their data by value and test the guarded port again after waiting. Surfaces are sheets
 * on desktop windows and router pages on compact ones.
 */
#include "features/bots/server_bots.h"

#include <QVariantMap>

#include "core/base/task.h"
#include "core/deeplink/app_links.h"
#include "core/identity/user_label.h"
#include "core/network/api_exception.h"
#include "shared/text/text_helpers.h"

namespace ravok::bots {

namespace {

using network::Permission;
using network::ServerMember;

QUrl viewUrl(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Bots/") + QLatin1String(file));
}

QString shownName(const ServerMember& m) { return identity::resolveUserName(m.displayName, m.userId, m.username); }

// Used here as the second number of the count line; nothing in these functions stops an eleventh
// bot.
constexpr int kBotsPerServer = 10;

const QString kReadAllLocation = QStringLiteral("/read-all");

}  // namespace

// Picks the best name for whoever did something to a bot. A deleted account wins over everything,
// then the name the person has in the member list now, then the recorded username, which also
// serves someone who has left the server. Empty when no id matches and no username was recorded,
// so callers must be ready to leave the person out.
std::optional<QString> personNameOf(const l10n::AppLocalizations& texts, const QList<ServerMember>& members,
                                    const std::optional<QString>& userId, const std::optional<QString>& username,
                                    bool deleted) {
  if (deleted) return texts.text("userDeletedAccount");
  if (!userId) return username;
  for (const ServerMember& m : members) {
    if (m.userId == *userId) return shownName(m);
  }
  return username;
}

QString readAllStateLine(const l10n::AppLocalizations& texts, const ServerMember& bot,
                         const std::optional<QString>& byName, const QDateTime& now, const QString& locale) {
  const QString name = shownName(bot);
  if (bot.readAll) {
    // Falls back from the recorded start to the join date, and to the current time when neither is
    // known, so the line has a date in every case. Both times are made local below, so the day is
    // the reader's own.
    const QDateTime since = bot.readAllSince.value_or(bot.joinedAt.value_or(now));
    const QString date = text::shortDayMonth(since.toLocalTime(), locale, now.toLocalTime());
    if (!byName) return texts.text("botsReadsAllSince").arg(name, date);
    return texts.text("botsReadsAllSinceBy").arg(name, date, *byName);
  }
  if (bot.asksReadAll) return texts.text("botsAsksReadAll").arg(name);
  return texts.text("botsDoesNotAskReadAll").arg(name);
}

QString botRoleLine(const l10n::AppLocalizations& texts, const network::Role& role, const QList<network::Role>& roles) {
  QStringList parts{texts.text("botsOwnRole")};
  // The bot's role counts as lowest when every other role stands strictly higher. With the bot at
  // 1 and others at 2 and 3 it is lowest; another role at 1 makes it not so. The role itself has
  // to be skipped, since its equal position would clear the flag each time.
  bool lowest = true;
  for (const network::Role& other : roles) {
    if (other.isEveryone || other.id == role.id) continue;
    if (other.position <= role.position) lowest = false;
  }
  if (lowest) parts << texts.text("botsRoleAtBottom");
  parts << texts.count("botsRolePermissions", role.permissions.size());
  return parts.join(QStringLiteral(" · "));
}

QString botRowSubtitle(const l10n::AppLocalizations& texts, const ServerMember& bot,
                       const QList<ServerMember>& members) {
  QStringList parts{texts.count("botsCommandCount", int(bot.commandCount))};
  const std::optional<QString> who = personNameOf(texts, members, bot.addedBy, bot.addedByUsername, bot.addedByDeleted);
  // An unknown or empty name drops the whole part, leaving the command count alone without a
  // separator.
  if (who && !who->isEmpty()) parts << texts.text("botsAddedBy").arg(*who);
  return parts.join(QStringLiteral(" · "));
}

// Asks whether the bot may read everything and gives three results: yes, no, or nothing when the
// surface was closed without an answer or could not be shown. The model is owned by this
// coroutine's frame, so it lives until the surface has answered.
QCoro::Task<std::optional<bool>> showReadAllPage(BotsEnv env, QString botName, std::optional<QString> reason) {
  const design::SurfaceModel<ReadAllModel> model(
      new ReadAllModel(env.translations, std::move(botName), std::move(reason), env.desktop()));
  if (!env.desktop()) {
    if (!env.router) co_return std::nullopt;
    const QPointer<navigation::Router> router = env.router;
    QObject* form = model.get();
    const std::optional<QVariant> answer = co_await navigation::pushSheetPage(router, kReadAllLocation, form);
    // Only a real bool counts as an answer; toBool alone would turn a missing or differently typed
    // value into a definite yes or no.
    if (!answer || answer->typeId() != QMetaType::Bool) co_return std::nullopt;
    co_return answer->toBool();
  }
  design::SheetSpec sheet;
  sheet.maxWidth = 520;
  sheet.content.url = viewUrl("ReadAllDialog.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  const std::optional<QVariant> answer = co_await env.overlays.showAdaptiveSheet(std::move(sheet));
  if (!answer || answer->typeId() != QMetaType::Bool) co_return std::nullopt;
  co_return answer->toBool();
}

// Switching off is sent at once. Switching on first fetches the bot's current ask, shows its
// reason and waits for a yes. The port and the asking view are guarded pointers because either can
// go during those waits.
QCoro::Task<void> switchBotReadAll(BotsEnv env, QPointer<ServerBotsPort> port, ServerMember bot, bool on,
                                   QPointer<QObject> context) {
  if (!port) co_return;
  if (!on) {
    port->setReadAll(bot.userId, false);
    co_return;
  }
  std::optional<network::BotAsk> ask;
  std::exception_ptr failure;
  try {
    ask = co_await port->readBotAsk(bot.username.value_or(bot.userId));
  } catch (...) {
    failure = std::current_exception();
  }
  // Checked before the failure is looked at, so neither a toast nor the question appears for a
  // view that has closed.
  if (!context || !port) co_return;
  if (!ask) {
    env.toast(network::apiFailureLine(env.texts(), failure), true);
    co_return;
  }
  const std::optional<bool> answer = co_await showReadAllPage(env, shownName(bot), ask->reason);
  // An unanswered question compares unequal to true, just like a no, so both leave the setting
  // alone. The port is tested again because the question may have stayed open for long.
  if (answer == true && port) port->setReadAll(bot.userId, true);
}

BotsTabModel::BotsTabModel(ServerBotsParts parts, QPointer<ServerBotsPort> port, bool dense, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), port_(std::move(port)), dense_(dense) {
  QPointer<BotsTabModel> self(this);
  field_ = new AddBotFieldModel(
      [self](QString name) -> QCoro::Task<bool> {
        // The field's task can run after the tab has gone, so the tab is reached through a guarded
        // pointer and a vanished tab reports that nothing was added.
        if (!self) co_return false;
        co_return co_await openBotAdd(self->parts_, self->port_, std::move(name));
      },
      false, this);
  if (port_) connect(port_.data(), &ServerBotsPort::changed, this, &BotsTabModel::changed);
  // The rows and the count line hold translated text, so a language change has to refresh them
  // like a change of data.
  connect(&parts_.env.translations, &l10n::Translations::changed, this, &BotsTabModel::changed);
}

bool BotsTabModel::manages() const { return port_ && network::permits(port_->permissions(), Permission::manageServer); }

QList<ServerMember> BotsTabModel::bots() const {
  QList<ServerMember> out;
  if (!port_) return out;
  for (const ServerMember& m : port_->members()) {
    if (m.isBot) out.append(m);
  }
  return out;
}

QString BotsTabModel::countLine() const {
  return parts_.env.texts().text("botsCount").arg(bots().size()).arg(kBotsPerServer);
}

QVariantList BotsTabModel::rows() const {
  QVariantList rows;
  if (!port_) return rows;
  const l10n::AppLocalizations texts = parts_.env.texts();
  const QList<ServerMember> members = port_->members();
  const bool manager = manages();
  for (const ServerMember& bot : bots()) {
    // A manager sees the switch for a bot that reads all or asks to, and otherwise the note that
    // it does not ask. Others see just the eye, and only while the bot reads. So a bot that asks
    // but does not read gives a manager a switch and a plain member nothing.
    const bool reads = bot.readAll || bot.asksReadAll;
    rows.append(QVariantMap{{QStringLiteral("userId"), bot.userId},
                            {QStringLiteral("name"), shownName(bot)},
                            {QStringLiteral("switchedOff"), bot.switchedOff},
                            {QStringLiteral("subtitle"), botRowSubtitle(texts, bot, members)},
                            {QStringLiteral("switchShown"), manager && reads},
                            {QStringLiteral("readAll"), bot.readAll},
                            {QStringLiteral("doesNotAsk"), manager && !reads},
                            {QStringLiteral("eyeShown"), !manager && bot.readAll}});
  }
  return rows;
}

void BotsTabModel::open(const QString& userId) {
  if (parts_.openBot) parts_.openBot(userId);
}

void BotsTabModel::switchReadAll(const QString& userId, bool on) {
  // The right is tested here again, since it may have been lost after the row was drawn.
  if (!port_ || !manages()) return;
  for (const ServerMember& bot : bots()) {
    if (bot.userId != userId) continue;
    // The member is passed by value, as the list walked here is gone before the detached task
    // ends.
    runDetached(QStringLiteral("BotsTab.readAll"), switchBotReadAll(parts_.env, port_, bot, on, this));
    return;
  }
}

void BotsTabModel::openCard(const QString& userId, QQuickItem* context, qreal x, qreal y) {
  if (port_) port_->openCard(userId, context, QPointF(x, y));
}

// True means the bot was added to some server, not necessarily this one. The port is nudged only
// when the server that came back is its own.
QCoro::Task<bool> openBotAdd(ServerBotsParts parts, QPointer<ServerBotsPort> port, QString botName) {
  if (!parts.showBotAdd) co_return false;
  // Read before the wait, because the port may be gone by the time the add flow returns.
  const QString serverId = port ? port->serverId() : QString();
  const std::optional<QString> added = co_await parts.showBotAdd(std::move(botName));
  if (!added) co_return false;
  if (*added == serverId && port) port->nudge();
  co_return true;
}

QCoro::Task<void> promptBotAdd(ServerBotsParts parts, QPointer<ServerBotsPort> port) {
  // The prompt's field only hands its name back: the sheet closes with it, uncleared.
  const design::SurfaceModel<AddBotFieldModel> field(
      new AddBotFieldModel([](QString) -> QCoro::Task<bool> { co_return false; }, true));
  design::SheetSpec sheet;
  sheet.content.url = viewUrl("AddBotPrompt.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(field.get())}};
  const std::optional<QVariant> answer = co_await parts.env.overlays.showAdaptiveSheet(std::move(sheet));
  // Dismissing the prompt and handing back an empty name both end here, and so does a port that
  // went while the prompt was open.
  if (!answer || answer->toString().isEmpty() || !port) co_return;
  co_await openBotAdd(parts, port, answer->toString());
}

ServerBotPageModel::ServerBotPageModel(ServerBotsParts parts, QPointer<ServerBotsPort> port, QString botUserId,
                                       bool inDialog, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      port_(std::move(port)),
      botId_(std::move(botUserId)),
      inDialog_(inDialog) {
  if (parts_.commandsFor) commands_ = parts_.commandsFor(botId_);
  if (commands_) {
    // Connected before the load starts, so no state change of the load is missed.
    connect(commands_.get(), &BotCommandsCubit::stateChanged, this, &ServerBotPageModel::changed);
    runDetached(QStringLiteral("ServerBotPage.commands"), commands_->load());
  }
  // Records whether the bot was there at the start, before any change is followed. A page opened
  // for a bot not yet listed therefore does not ask to close at the first update.
  held_ = bot().has_value();
  if (port_) connect(port_.data(), &ServerBotsPort::changed, this, &ServerBotPageModel::follow);
  connect(&parts_.env.translations, &l10n::Translations::changed, this, &ServerBotPageModel::changed);
}

ServerBotPageModel::~ServerBotPageModel() {
  if (commands_) commands_->close();
}

void ServerBotPageModel::follow() {
  // A list that is not ready says nothing about the bot's presence, so held_ keeps its value until
  // it is. The close request then comes on the step from held to not held: the first ready list
  // without the bot sends it, and later ones do not unless the bot had returned.
  if (port_ && port_->ready()) {
    const bool holds = bot().has_value();
    // The bot left the list: the page closes itself.
    if (held_ && !holds) emit closeRequested();
    held_ = holds;
  }
  emit changed();
}

// Looks the bot up afresh and returns a copy, so callers hold nothing that a list change could
// invalidate. Empty means the port is gone or the bot is not listed, and each getter built on this
// has to give a harmless value for that.
std::optional<ServerMember> ServerBotPageModel::bot() const {
  if (!port_) return std::nullopt;
  for (const ServerMember& m : port_->members()) {
    if (m.userId == botId_) return m;
  }
  return std::nullopt;
}

// Empty also when the bot has no role of its own or the role list does not hold its id; the role's
// name and line are then blank.
std::optional<network::Role> ServerBotPageModel::roleOf() const {
  const std::optional<ServerMember> b = bot();
  if (!b || !b->botRoleId || !port_) return std::nullopt;
  for (const network::Role& role : port_->roles()) {
    if (role.id == *b->botRoleId) return role;
  }
  return std::nullopt;
}

bool ServerBotPageModel::manages() const {
  return port_ && network::permits(port_->permissions(), Permission::manageServer);
}

QString ServerBotPageModel::name() const { return bot() ? shownName(*bot()) : QString(); }
bool ServerBotPageModel::switchedOff() const { return bot() && bot()->switchedOff; }

QString ServerBotPageModel::inServer() const { return parts_.env.texts().text("botsInServer").arg(parts_.serverName); }

QString ServerBotPageModel::readAllLine() const {
  const std::optional<ServerMember> b = bot();
  if (!b || !port_) return {};
  const l10n::AppLocalizations texts = parts_.env.texts();
  const std::optional<QString> by =
      personNameOf(texts, port_->members(), b->readAllBy, b->readAllByUsername, b->readAllByDeleted);
  const QString locale = parts_.env.translations.localeName();
  return readAllStateLine(texts, *b, by, parts_.env.currentTime(), locale.isEmpty() ? QStringLiteral("en") : locale);
}

bool ServerBotPageModel::switchShown() const { return manages(); }
// A bot that already reads everything keeps a working switch even if it no longer asks to, so it
// can still be turned off.
bool ServerBotPageModel::switchEnabled() const { return bot() && (bot()->readAll || bot()->asksReadAll); }
bool ServerBotPageModel::readAll() const { return bot() && bot()->readAll; }
bool ServerBotPageModel::eyeShown() const { return !manages() && readAll(); }
bool ServerBotPageModel::offNote() const { return manages() && readAll(); }
QString ServerBotPageModel::roleName() const { return roleOf() ? roleOf()->name : QString(); }

QString ServerBotPageModel::roleLine() const {
  const std::optional<network::Role> role = roleOf();
  return role && port_ ? botRoleLine(parts_.env.texts(), *role, port_->roles()) : QString();
}

bool ServerBotPageModel::editRolesShown() const {
  return port_ && network::permits(port_->permissions(), Permission::manageRoles);
}

bool ServerBotPageModel::commandsShown() const {
  const std::optional<ServerMember> b = bot();
  if (!b) return false;
  // Either source is enough: the count in the member record shows the section before the commands
  // are loaded, and a loaded list shows it even if that count is still zero.
  return b->commandCount > 0 || (commands_ && !commands_->state().commands.isEmpty());
}

QString ServerBotPageModel::commandsPhase() const {
  if (!commands_) return {};
  switch (commands_->state().phase) {
    case BotCommandsPhase::ready:
      // A loaded but empty list gives the same blank phase as unavailable commands, so the view
      // has no list state to draw for either.
      return commands_->state().commands.isEmpty() ? QString() : QStringLiteral("loaded");
    case BotCommandsPhase::failed:
      return QStringLiteral("failed");
    case BotCommandsPhase::loading:
      return QStringLiteral("loading");
    case BotCommandsPhase::unavailable:
      break;
  }
  return {};
}

int ServerBotPageModel::skeletonRows() const {
  const std::optional<ServerMember> b = bot();
  // Placeholder rows follow the expected number of commands within one to three: a count of 0
  // gives 1, 2 gives 2 and 40 gives 3. Without a bot it is 1.
  return int(std::clamp<qint64>(b ? b->commandCount : 1, 1, 3));
}

QVariantList ServerBotPageModel::commands() const {
  QVariantList rows;
  if (!commands_) return rows;
  const l10n::AppLocalizations texts = parts_.env.texts();
  for (const BotCommand& command : commands_->state().commands) {
    QString needs;
    if (command.permission) {
      // A permission name this build cannot parse leaves the needs text empty, and the command is
      // still listed.
      if (const std::optional<Permission> p = network::parsePermission(*command.permission)) {
        needs = texts.text("botsNeeds").arg(parts_.env.label(*p));
      }
    }
    rows.append(QVariantMap{{QStringLiteral("name"), command.name},
                            {QStringLiteral("description"), command.description},
                            {QStringLiteral("needs"), needs}});
  }
  return rows;
}

bool ServerBotPageModel::removeShown() const {
  const std::optional<ServerMember> b = bot();
  return b && port_ && port_->mayRemove(*b);
}

void ServerBotPageModel::switchReadAll(bool on) {
  const std::optional<ServerMember> b = bot();
  // A view can call this whatever it currently shows, so the right and the switch's state are
  // tested again at the moment of the call.
  if (!b || !manages() || !switchEnabled()) return;
  runDetached(QStringLiteral("ServerBotPage.readAll"), switchBotReadAll(parts_.env, port_, *b, on, this));
}

void ServerBotPageModel::editRoles() {
  if (!editRolesShown()) return;
  // Copied before the close request, whose handlers may end the page and its parts with it. The
  // call is queued on the application object, so it runs from the event loop after this handler
  // and does not depend on the page still existing.
  const auto editRoles = parts_.editRoles;
  emit closeRequested();
  if (editRoles) QMetaObject::invokeMethod(qApp, editRoles, Qt::QueuedConnection);
}

void ServerBotPageModel::remove() {
  if (!removeShown()) return;
  // As with editing roles, what the removal needs is taken out first and the work is queued, so
  // the page can close before the port is asked. The port stays guarded, as it may go before the
  // queued call runs.
  QPointer<ServerBotsPort> port = port_;
  const QString id = botId_;
  emit closeRequested();
  QMetaObject::invokeMethod(
      qApp,
      [port, id] {
        if (port) port->remove(id);
      },
      Qt::QueuedConnection);
}

QCoro::Task<void> showServerBotPage(ServerBotsParts parts, QPointer<ServerBotsPort> port, QString botUserId) {
  const bool dialog = parts.env.desktop();
  // The server's id and the page's location are built first, because the port and the bot's id are
  // moved into the model below.
  const QString serverId = port ? port->serverId() : QString();
  const QString location = QStringLiteral("/servers/") + deeplink::escapeComponent(serverId) +
                           QStringLiteral("/bots/") + deeplink::escapeComponent(botUserId);
  // The coroutine owns the model until the sheet or pushed page has ended, so the caller has
  // nothing to release.
  const design::SurfaceModel<ServerBotPageModel> model(
      new ServerBotPageModel(parts, std::move(port), std::move(botUserId), dialog));
  if (!dialog) {
    const QPointer<navigation::Router> router = parts.env.router;
    QObject* form = model.get();
    // Without a router a compact window shows nothing, and the flow simply ends.
    if (router) co_await navigation::pushSheetPage(router, location, form);
    co_return;
  }
  design::SheetSpec sheet;
  sheet.maxWidth = 520;
  sheet.scrollable = false;
  sheet.content.url = viewUrl("ServerBotPage.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  co_await parts.env.overlays.showAdaptiveSheet(std::move(sheet));
}

ServerBotRouteModel::ServerBotRouteModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                                         QObject* parent)
    : QObject(parent), link_(this, std::move(router), push), page_(link_.form<ServerBotPageModel>()) {
  // With no page model in the push there is nothing to follow, and page_ stays null for the view
  // to handle.
  if (!page_) return;
  // Back, "Edit in Roles", a removal, or the bot leaving the list: the page goes, but only while
  // it is the top one; under another page it stays, showing nothing once its bot is gone.
  connect(page_, &ServerBotPageModel::closeRequested, this, [this] {
    if (link_.onTop()) link_.back();
  });
}

}  // namespace ravok::bots
