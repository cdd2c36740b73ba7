/*
 * Turns the add flow's state into what the screens show, and the user's taps back into calls on
 * the state holder. The body keeps no copy of that state: its getters compute from the holder's
 * current state, and a changed signal after a state change makes the bindings read them again. The
 * read-all question is a child model fed from the same state, and its answer goes back through the
 * holder. showBotAddScreen picks the form by window, a sheet or a pushed page, and waits for the
 * server's id. The page models tie the body's closing and its added callback to the router, so the
 * body does no navigation itself.
 */
#include "features/bots/bot_add_model.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>

#include "core/base/task.h"
#include "core/deeplink/app_links.h"
#include "core/network/api_exception.h"

namespace ravok::bots {

namespace {

using network::Permission;

// An error that is not an ApiException has no code and gives false, so it counts as a failure
// worth a retry.
bool notFound(const std::exception_ptr& error) {
  const std::optional<network::ApiException> refusal = network::apiExceptionOf(error);
  return refusal && refusal->code() == QStringLiteral("BOT_NOT_FOUND");
}

// The locale is read on each call, so a getter follows a language change without anything stored;
// an empty locale name falls back to "en".
l10n::AppLocalizations textsOf(const l10n::Translations& translations) {
  const QString locale = translations.localeName();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

}  // namespace

ReadAllModel::ReadAllModel(l10n::Translations& translations, QString botName, std::optional<QString> reason,
                           bool inDialog, QObject* parent)
    : QObject(parent),
      translations_(translations),
      botName_(std::move(botName)),
      reason_(std::move(reason)),
      inDialog_(inDialog) {
  // The texts are looked up on each read, so passing the signal on is enough to show a new
  // language. The translations are kept by reference and must outlive this model.
  connect(&translations_, &l10n::Translations::changed, this, &ReadAllModel::changed);
}

QString ReadAllModel::title() const { return textsOf(translations_).text("botReadAllTitle"); }
QString ReadAllModel::body() const { return textsOf(translations_).text("botReadAllBody").arg(botName_); }
QString ReadAllModel::note() const { return textsOf(translations_).text("botReadAllNote"); }

// A missing, an empty and a blank reason all give an empty string, which hides the box. The quotes
// go on after trimming, so "  keeps logs " becomes “keeps logs”.
QString ReadAllModel::reason() const {
  const QString trimmed = reason_.value_or(QString()).trimmed();
  return trimmed.isEmpty() ? QString() : QStringLiteral("“%1”").arg(trimmed);
}

void ReadAllModel::setAnswer(std::optional<bool> answer) {
  // The body calls this on every state change; without this return, each ticked permission would
  // make the question signal as well.
  if (answer == answer_) return;
  answer_ = answer;
  emit changed();
}

void ReadAllModel::setBot(QString botName, std::optional<QString> reason) {
  // Name and reason are compared and set together, so one new screen gives at most one signal.
  if (botName == botName_ && reason == reason_) return;
  botName_ = std::move(botName);
  reason_ = std::move(reason);
  emit changed();
}

// The initialiser of readAll_ reads env_ and cubit_, not the moved-from parameters, so both must
// stay declared before it. The question starts with the typed name and no reason until the screen
// is read.
BotAddBodyModel::BotAddBodyModel(BotsEnv env, std::unique_ptr<BotAddCubit> cubit, bool inDialog,
                                 std::function<void(const QString&)> added, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      cubit_(std::move(cubit)),
      inDialog_(inDialog),
      added_(std::move(added)),
      readAll_(new ReadAllModel(env_.translations, cubit_->botName(), std::nullopt, inDialog, this)) {
  // The question is brought up to date before changed goes out, so whoever reads it on that signal
  // sees the same state as the body. While there is no screen, the typed name stays.
  connect(cubit_.get(), &BotAddCubit::stateChanged, this, [this] {
    const BotAddProgress& s = cubit_->state();
    if (s.screen) readAll_->setBot(s.screen->bot.name(), s.screen->ask.reason);
    readAll_->setAnswer(s.readAll);
    emit changed();
  });
  // The answer is not stored in the question here. It goes to the holder and returns through the
  // state change above, which keeps the holder the one source.
  connect(readAll_, &ReadAllModel::answered, this, [this](bool allow) { cubit_->answerReadAll(allow); });
  connect(&env_.translations, &l10n::Translations::changed, this, &BotAddBodyModel::changed);
  // Started after the connections are made, so that no state change of the first read is missed.
  runDetached(QStringLiteral("BotAddBody.load"), cubit_->load());
}

BotAddBodyModel::~BotAddBodyModel() { cubit_->close(); }

QString BotAddBodyModel::shownName() const {
  const BotAddProgress& s = cubit_->state();
  return s.screen ? s.screen->bot.name() : cubit_->botName();
}

// The order decides. Without a screen the flow is reading or has failed; with one, a later failure
// is a refusal and does not lead back to "failed". The read-all step is tested before the dead
// ends.
QString BotAddBodyModel::stage() const {
  const BotAddProgress& s = cubit_->state();
  if (!s.screen) return s.failure ? QStringLiteral("failed") : QStringLiteral("reading");
  if (s.onReadAll) return QStringLiteral("readAll");
  if (!s.screen->addable || !s.screen->canAdd || s.screen->servers.isEmpty()) return QStringLiteral("deadEnd");
  return QStringLiteral("choosing");
}

// Tests the dead ends in a fixed order and tells the first that applies: a bot that is not addable
// gets that line even when canAdd is false too. Empty while reading and when servers can be
// chosen.
QString BotAddBodyModel::deadEndLine() const {
  const BotAddProgress& s = cubit_->state();
  const l10n::AppLocalizations texts = env_.texts();
  if (!s.screen) {
    if (!s.failure) return {};
    // No server can be selected before the first read succeeds, hence the empty server name; the
    // typed name stands in for the bot's own.
    return botAddRefusalLine(texts, s.failure, cubit_->botName(), QString(), cubit_->botName());
  }
  if (!s.screen->addable) return texts.text("botAddNotAddable").arg(shownName());
  if (!s.screen->canAdd) return texts.text("botAddOnlyMaker");
  if (s.screen->servers.isEmpty()) return texts.text("botAddNeedsManageServer");
  return {};
}

bool BotAddBodyModel::retryShown() const {
  const BotAddProgress& s = cubit_->state();
  // A bot that was not found gets no retry, since a retry would ask for the same name. Failures
  // after the first read are told by refusalLine instead.
  return !s.screen && s.failure && !notFound(s.failure);
}

QString BotAddBodyModel::botId() const {
  const BotAddProgress& s = cubit_->state();
  return s.screen ? s.screen->bot.userId : QString();
}

QString BotAddBodyModel::botName() const { return shownName(); }

QString BotAddBodyModel::title() const { return env_.texts().text("botAddTitle").arg(shownName()); }

QString BotAddBodyModel::about() const {
  const BotAddProgress& s = cubit_->state();
  return s.screen ? s.screen->bot.about.value_or(QString()).trimmed() : QString();
}

QVariantList BotAddBodyModel::servers() const {
  const BotAddProgress& s = cubit_->state();
  QVariantList rows;
  if (!s.screen) return rows;
  for (const BotAddServer& server : s.screen->servers) {
    // With nothing selected serverId is empty and equals no id, so no row is marked.
    const bool selected = s.serverId == server.id;
    // While an add runs no row can be tapped, but the selected one keeps its radio enabled: with
    // busy set, a selected `ok` server has tappable false and radioEnabled true. An already added
    // server is muted in any case.
    const bool tappable = pickable(server.state) && !s.busy;
    rows.append(QVariantMap{{QStringLiteral("id"), server.id},
                            {QStringLiteral("name"), server.name},
                            {QStringLiteral("alreadyAdded"), server.state == BotAddState::alreadyAdded},
                            {QStringLiteral("muted"), !pickable(server.state)},
                            {QStringLiteral("tappable"), tappable},
                            {QStringLiteral("radioEnabled"), tappable || selected},
                            {QStringLiteral("selected"), selected}});
  }
  return rows;
}

// Gives none, not an empty text, when nothing blocks, so that refusalLine compares its line with a
// real one.
std::optional<QString> BotAddBodyModel::stateLineOf() const {
  const BotAddServer* server = cubit_->state().server();
  if (!server) return std::nullopt;
  return botAddStateLine(env_.texts(), *server, shownName());
}

QString BotAddBodyModel::stateLine() const { return stateLineOf().value_or(QString()); }

// For a banned server exactly one of this and askUnbanShown is true, depending on canUnban; for
// other states both are false.
bool BotAddBodyModel::unbanShown() const {
  const BotAddServer* server = cubit_->state().server();
  return server && server->state == BotAddState::banned && server->canUnban;
}

bool BotAddBodyModel::askUnbanShown() const {
  const BotAddServer* server = cubit_->state().server();
  return server && server->state == BotAddState::banned && !server->canUnban;
}

QString BotAddBodyModel::summary() const {
  const BotAddProgress& s = cubit_->state();
  if (!s.screen || !s.server()) return {};
  const int asked = s.screen->ask.permissions.size();
  if (asked == 0) return {};
  const l10n::AppLocalizations texts = env_.texts();
  // The three values go in with one arg call, so a "%2" inside a bot's name is not taken for a
  // place to fill. With 2 of 3 asked permissions ticked, the second value is "2" and the third is
  // the counted text for 3.
  return texts.text("botAddSummary")
      .arg(shownName(), QString::number(s.ticked.size()), texts.count("botAddAskedCount", asked));
}

QVariantList BotAddBodyModel::permissions() const {
  const BotAddProgress& s = cubit_->state();
  QVariantList rows;
  const BotAddServer* server = s.server();
  if (!s.screen || !server) return rows;
  const l10n::AppLocalizations texts = env_.texts();
  // Walks the full list, not the bot's ask, so the rows keep one fixed order whatever the bot asks
  // for.
  for (const Permission p : network::kAllPermissions) {
    if (!s.screen->ask.permissions.has(p)) continue;
    const QString label = env_.label(p);
    const bool grantable = server->grantable.has(p);
    // A permission the user may not grant still gets a row, shown unticked with the line that says
    // why, so the user sees all that the bot asks.
    rows.append(
        QVariantMap{{QStringLiteral("wire"), network::wireName(p)},
                    {QStringLiteral("label"), label},
                    {QStringLiteral("description"), env_.description(p)},
                    {QStringLiteral("grantable"), grantable},
                    {QStringLiteral("ticked"), grantable && s.ticked.has(p)},
                    {QStringLiteral("lockLine"), grantable ? QString() : texts.text("botAddLacks").arg(label)}});
  }
  return rows;
}

bool BotAddBodyModel::readAllNote() const {
  const BotAddProgress& s = cubit_->state();
  return s.screen && s.server() && s.screen->ask.readAll;
}

QString BotAddBodyModel::refusalLine() const {
  const BotAddProgress& s = cubit_->state();
  // Without a screen the failure belongs to deadEndLine, so nothing is said here.
  if (!s.refusal || !s.screen) return {};
  const BotAddServer* server = s.server();
  const QString line =
      botAddRefusalLine(env_.texts(), s.refusal, shownName(), server ? server->name : QString(), cubit_->botName());
  // Shown once: a refusal that says what the state line says is left out.
  if (stateLineOf() == line) return {};
  return line;
}

// "choose" needs a selected server as well as the stage: in a dialog where servers are listed but
// none is selected, the foot is "close", and in page form there is none.
QString BotAddBodyModel::foot() const {
  const QString now = stage();
  if (now == QLatin1String("readAll")) return now;
  if (now == QLatin1String("choosing") && cubit_->state().server()) return QStringLiteral("choose");
  return inDialog_ ? QStringLiteral("close") : QString();
}

QString BotAddBodyModel::primaryText() const {
  const BotAddProgress& s = cubit_->state();
  const l10n::AppLocalizations texts = env_.texts();
  // Adding takes two steps when the bot asks to read every message: the first press leads to the
  // question and the second adds.
  if (!s.onReadAll && s.screen && s.screen->ask.readAll) return texts.text("botAddContinue");
  return texts.text("botAddAddBot").arg(shownName());
}

bool BotAddBodyModel::primaryEnabled() const {
  const BotAddProgress& s = cubit_->state();
  // has_value asks whether there is an answer, not which one: "don't allow" enables the button
  // too.
  if (s.onReadAll) return s.readAll.has_value() && s.canGoOn();
  return s.canGoOn();
}

bool BotAddBodyModel::chooseFirst() const {
  const BotAddProgress& s = cubit_->state();
  return s.onReadAll && !s.readAll;
}

void BotAddBodyModel::pickServer(const QString& serverId) { cubit_->pickServer(serverId); }

void BotAddBodyModel::toggle(const QString& wire) {
  const BotAddProgress& s = cubit_->state();
  const std::optional<Permission> p = network::parsePermission(wire);
  const BotAddServer* server = s.server();
  // A row the user may not grant, or any row while an add runs, is inert.
  if (!p || !server || !server->grantable.has(*p) || s.busy) return;
  cubit_->toggle(*p);
}

void BotAddBodyModel::primary() {
  // Tests again what enables the button, so a press that arrives after the state moved on, such as
  // a second one while busy, does nothing.
  if (!primaryEnabled()) return;
  const BotAddProgress& s = cubit_->state();
  if (!s.onReadAll && s.screen && s.screen->ask.readAll) {
    cubit_->showReadAll();
    return;
  }
  runDetached(QStringLiteral("BotAddBody.add"), runAdd());
}

QCoro::Task<void> BotAddBodyModel::runAdd() {
  // The surface may close and take this model with it while the add is awaited, so no member is
  // touched before self is checked.
  QPointer<BotAddBodyModel> self(this);
  const std::optional<QString> serverId = co_await cubit_->add();
  // No id means that the add did not go through; the reason is in the state and shows through
  // refusalLine.
  if (!self || !serverId) co_return;
  if (added_) {
    // The callback may close the surface that holds this model. Moving it to a local keeps it
    // alive while it runs, and the emptied member keeps it from running again.
    const auto added = std::exchange(added_, nullptr);
    added(*serverId);
  }
}

void BotAddBodyModel::unban() {
  const BotAddServer* server = cubit_->state().server();
  if (!server || cubit_->state().busy) return;
  // The holder takes the server by value, so the call does not depend on the pointer, which leads
  // into state that a re-read replaces.
  runDetached(QStringLiteral("BotAddBody.unban"), cubit_->unban(*server));
}

// Yields the server's id after an add, and none when the flow was left, when there is no maker, or
// when a compact window has no router.
QCoro::Task<std::optional<QString>> showBotAddScreen(BotsEnv env, BotAddCubitMaker make, QString botName,
                                                     std::optional<QString> preferredServerId) {
  if (!make) co_return std::nullopt;
  if (!env.desktop()) {
    // The add page, pushed with its body: an add pops it with the server's id.
    if (!env.router) co_return std::nullopt;
    // Made without a callback: the page model that receives this body sets its own. page stays in
    // this coroutine's frame for the whole wait, while the route gets a bare pointer.
    const design::SurfaceModel<BotAddBodyModel> page(
        new BotAddBodyModel(env, make(botName, preferredServerId), false, nullptr));
    const QPointer<navigation::Router> router = env.router;
    const QString location = deeplink::addLinkLocation(botName);
    QObject* form = page.get();
    const std::optional<QVariant> answer = co_await navigation::pushSheetPage(router, location, form);
    // An add answers with a string. A pop without an answer, or with one of another kind, counts
    // as leaving.
    if (!answer || answer->typeId() != QMetaType::QString) co_return std::nullopt;
    co_return answer->toString();
  }
  // Shared between the callback, which writes the id, and this coroutine, which reads it after the
  // sheet has closed.
  auto added = std::make_shared<std::optional<QString>>();
  auto* body = new BotAddBodyModel(env, make(botName, preferredServerId), true, nullptr);
  const design::SurfaceModel<BotAddBodyModel> model(body);
  // The id is stored before close, because closing ends the wait below. The body can be captured
  // bare, as it holds the callback itself.
  body->setAdded([added, body](const QString& serverId) {
    *added = serverId;
    body->close();  // the dialog closes with the bot added
  });
  design::SheetSpec sheet;
  sheet.maxWidth = 520;
  sheet.scrollable = false;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Bots/BotAddDialog.qml"));
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(body)}};
  // Returns however the sheet was closed; after Cancel nothing was written and the result is none.
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
  co_return std::optional<QString>(*added);
}

BotAddPageModel::BotAddPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                                 QObject* parent)
    : QObject(parent), router_(router), link_(this, router, push), body_(link_.form<BotAddBodyModel>()) {
  // The body belongs to the flow that pushed the page and is only borrowed here. It is null when
  // the push carried none, and then there is nothing to connect.
  if (!body_) return;
  // The answer pops the page and hands the id to the waiting showBotAddScreen.
  body_->setAdded([this](const QString& serverId) { link_.answer(serverId); });
  connect(body_, &BotAddBodyModel::closeRequested, this, [this] { link_.back(); });
}

// Here the page owns its body, which must not be null. body_ is read from own_ after the move, so
// own_ must stay declared before it.
BotAddPageModel::BotAddPageModel(QPointer<navigation::Router> router, std::unique_ptr<BotAddBodyModel> own,
                                 std::function<void(const QString&)> added, QObject* parent)
    : QObject(parent), router_(router), link_(this, router, {}), own_(std::move(own)), body_(own_.get()) {
  body_->setAdded([added = std::move(added)](const QString& serverId) {
    // After the page's own turn: opening the server may take this page down.
    QMetaObject::invokeMethod(
        qApp,
        [added, serverId] {
          // The callback and the id are captured by value and the call is queued on the
          // application, so it still runs when the page is gone by then.
          if (added) added(serverId);
        },
        Qt::QueuedConnection);
  });
  connect(body_, &BotAddBodyModel::closeRequested, this, [this] {
    // A page opened straight from a link may have nothing beneath it; leaving then goes to the
    // server list.
    if (link_.canGoBack()) {
      link_.back();
    } else if (router_) {
      router_->go(QStringLiteral("/servers"));
    }
  });
}

BotAddPageModel::~BotAddPageModel() = default;

ReadAllPageModel::ReadAllPageModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                                   QObject* parent)
    : QObject(parent), link_(this, std::move(router), push), question_(link_.form<ReadAllModel>()) {
  // The answer is not kept here: the page pops with it, and whoever pushed the page receives it.
  if (question_) connect(question_, &ReadAllModel::answered, this, [this](bool allow) { link_.answer(allow); });
}

AddBotFieldModel::AddBotFieldModel(Submit submit, bool focusAtOnce, QObject* parent)
    : QObject(parent), submit_(std::move(submit)), focusAtOnce_(focusAtOnce) {}

void AddBotFieldModel::setText(const QString& text) {
  // Stops a write of the same text from signalling again, as happens when a bound field writes
  // back what it was just given.
  if (text == text_) return;
  text_ = text;
  emit changed();
}

// Uses the same parse as submit, so the button is enabled for exactly the texts that submit takes.
bool AddBotFieldModel::canSubmit() const { return deeplink::botNameFromTyped(text_).has_value(); }

void AddBotFieldModel::submit() {
  const std::optional<QString> name = deeplink::botNameFromTyped(text_);
  if (!name) return;
  // The parsed name goes out, not the raw text, and it goes out even without a callback. Members
  // are read afterwards, so a receiver must not delete this object during the signal.
  emit submitted(*name);
  if (!submit_) return;
  runDetached(QStringLiteral("AddBotField.submit"), run(*name));
}

QCoro::Task<void> AddBotFieldModel::run(QString name) {
  QPointer<AddBotFieldModel> self(this);
  const bool clear = co_await submit_(std::move(name));
  // On false the text stays, so that it can be corrected and sent again.
  if (self && clear) setText(QString());
}

}  // namespace ravok::bots
