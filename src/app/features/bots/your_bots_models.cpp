/*
 * Keeps the bot list, the new-bot form and the open bot page in step with one cubit, whose state
 * the getters read afresh on each call. The body model makes the cubit, loads it at once and lends
 * it to the form and the pages. A new bot travels from newBot through makeBot and showNewBot to
 * the form's submit and run, which asks the cubit to create it; the result returns the same way
 * and opens that bot's page. The member coroutines hold a QPointer to their model and test it
 * after the wait, since the model may be destroyed meanwhile.
 */
#include "features/bots/your_bots_models.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

#include "core/base/task.h"
#include "core/identity/name_cleanup.h"
#include "core/network/api_exception.h"

namespace ravok::bots {

namespace {

QUrl viewUrl(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Bots/") + QLatin1String(file));
}

// Expects text that went through normalisedUsername: "Bot_1" fails here for its capital, while
// "bot_1" passes. Two characters are too few and 21 too many.
bool usernameShape(const QString& username) {
  static const QRegularExpression shape(QStringLiteral("^[a-z0-9_]{3,20}$"));
  return shape.match(username).hasMatch();
}

}  // namespace

QString serversCountLine(const l10n::AppLocalizations& texts, qint64 servers) {
  return texts.count("yourBotsInServers", int(servers));
}

QString botCountLine(const l10n::AppLocalizations& texts, qint64 count, qint64 limit) {
  return texts.text("yourBotsCount").arg(QString::number(count), QString::number(limit));
}

// " My Bot_1 " becomes "mybot_1". Other characters that are not allowed, such as "-", stay in, so
// usernameShape refuses them instead of the text silently changing.
QString normalisedUsername(const QString& typed) {
  QString out;
  for (const QChar c : typed.toLower()) {
    if (!c.isSpace()) out.append(c);
  }
  return out;
}

NewBotFormModel::NewBotFormModel(BotsEnv env, YourBotsCubit& cubit, QObject* parent)
    : QObject(parent), env_(std::move(env)), cubit_(&cubit) {
  connect(&env_.translations, &l10n::Translations::changed, this, &NewBotFormModel::changed);
}

QString NewBotFormModel::countLine() const {
  if (!cubit_) return {};
  const YourBotsState& s = cubit_->state();
  // The bot being made is counted too: with 2 bots and a limit of 5, the line is given 3 and 5.
  return botCountLine(env_.texts(), s.bots.size() + 1, s.limit);
}

// Both refusals spoke about the former input, so an accepted edit of either field drops them
// together.
void NewBotFormModel::edited() {
  usernameError_ = nullptr;
  failure_ = nullptr;
  emit changed();
}

QString NewBotFormModel::usernameError() const {
  return usernameError_ ? makerRefusalLine(env_.texts(), usernameError_, std::nullopt, takenName_) : QString();
}

QString NewBotFormModel::failure() const {
  if (!failure_) return {};
  return makerRefusalLine(env_.texts(), failure_, cubit_ ? std::optional(cubit_->state().limit) : std::nullopt);
}

void NewBotFormModel::setDisplayName(const QString& text) {
  // The text is kept as typed; cleaning happens in ready and again in submit, so the field does
  // not change under the user's cursor.
  if (text == displayName_ || busy_) return;
  displayName_ = text;
  edited();
}

void NewBotFormModel::setUsername(const QString& text) {
  const QString normalised = normalisedUsername(text);
  // Edits are ignored while a create runs, so the form keeps showing the name that was sent.
  if (busy_) return;
  // The field shows the normalised text even when it equals what was there before the edit.
  username_ = normalised;
  edited();
}

// Judges the cleaned name, not the typed one: a name that cleans to nothing keeps the form from
// being sent.
bool NewBotFormModel::ready() const {
  const identity::CleanedText name = identity::cleanDisplayName(displayName_);
  return !name.refused && !name.text.isEmpty() && usernameShape(username_);
}

void NewBotFormModel::submit() {
  // Tested again here because a call from the view need not have looked at canCreate first.
  if (busy_ || !ready() || !cubit_) return;
  busy_ = true;
  // The two flags part ways after success: run clears running_ however the create ends, but busy_
  // only after a refusal.
  running_ = true;
  usernameError_ = nullptr;
  failure_ = nullptr;
  emit changed();
  runDetached(QStringLiteral("NewBotForm.create"), run(identity::cleanDisplayName(displayName_).text, username_));
}

// The arguments are taken by value so that they live in the coroutine's frame through the wait,
// even if the form is destroyed.
QCoro::Task<void> NewBotFormModel::run(QString displayName, QString username) {
  QPointer<NewBotFormModel> self(this);
  QPointer<YourBotsCubit> cubit = cubit_;
  std::optional<network::MakerBot> bot;
  std::exception_ptr failure;
  try {
    bot = co_await cubit->create(displayName, username);
  } catch (...) {
    // The exception is only kept here; it is sorted below, after the check that the form still
    // exists, because that writes to members.
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Set before any signal goes out, because showNewBot reads running() and made() once the dialog
  // has closed.
  running_ = false;
  made_ = bot;
  if (bot) {
    emit created();  // busy stays set: the dialog closes
  } else {
    busy_ = false;
    const std::optional<network::ApiException> refusal = network::apiExceptionOf(failure);
    // A taken name belongs under the username field, together with the name that was sent. Any
    // other failure, including one that is no ApiException, goes to the form's general line.
    if (refusal && refusal->code() == QStringLiteral("USERNAME_TAKEN")) {
      usernameError_ = failure;
      takenName_ = username;
    } else {
      failure_ = failure;
    }
    emit changed();
  }
  emit finished();
}

QCoro::Task<std::optional<network::MakerBot>> showNewBot(BotsEnv env, QPointer<YourBotsCubit> cubit) {
  if (!cubit) co_return std::nullopt;
  // The handle stays in this coroutine's frame, so the form can still be asked for its result
  // after the sheet has closed.
  const design::SurfaceModel<NewBotFormModel> form(new NewBotFormModel(env, *cubit));
  design::SheetSpec sheet;
  sheet.maxWidth = 420;
  sheet.content.url = viewUrl("NewBotDialog.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(form.get())}};
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
  // Closed another way while the create still runs: its bot is still returned.
  if (form->running()) co_await qCoro(form.get(), &NewBotFormModel::finished);
  co_return std::optional<network::MakerBot>(form->made());
}

// makeCubit is called on parts_, not on the parameter, which has been moved from by then. This
// relies on parts_ being declared before cubit_. The signals are connected before the load starts,
// so its first state change is not missed.
YourBotsBodyModel::YourBotsBodyModel(YourBotsParts parts, bool pushesBotPage, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), pushesBotPage_(pushesBotPage), cubit_(parts_.makeCubit()) {
  connect(cubit_.get(), &YourBotsCubit::stateChanged, this, &YourBotsBodyModel::changed);
  connect(&parts_.env.translations, &l10n::Translations::changed, this, &YourBotsBodyModel::changed);
  runDetached(QStringLiteral("YourBots.load"), cubit_->load());
}

// Left to Qt's parent ownership, the page would be deleted in the QObject destructor, after cubit_
// is already destroyed.
YourBotsBodyModel::~YourBotsBodyModel() {
  // The page goes first: it forgets its key text through the holder.
  delete page_;
  page_ = nullptr;
  cubit_->close();
}

QString YourBotsBodyModel::title() const { return parts_.env.texts().text("settingsYourBots"); }

// Bots already loaded win over the phase: with 2 bots and a failed reload the list stays, and
// failureLine still gives the reason. A finished load without bots also counts as "list".
QString YourBotsBodyModel::shown() const {
  const YourBotsState& s = cubit_->state();
  if (!s.bots.isEmpty()) return QStringLiteral("list");
  if (s.phase == YourBotsPhase::failed) return QStringLiteral("failed");
  if (s.phase == YourBotsPhase::loading) return QStringLiteral("loading");
  return QStringLiteral("list");
}

QString YourBotsBodyModel::failureLine() const {
  const YourBotsState& s = cubit_->state();
  return s.failure ? network::apiFailureLine(parts_.env.texts(), s.failure) : QString();
}

QString YourBotsBodyModel::countLine() const {
  const YourBotsState& s = cubit_->state();
  return botCountLine(parts_.env.texts(), s.bots.size(), s.limit);
}

QString YourBotsBodyModel::limitLine() const {
  const YourBotsState& s = cubit_->state();
  if (s.revoked || !s.atLimit()) return {};
  return parts_.env.texts().count("botLimitReached", int(s.limit));
}

QVariantList YourBotsBodyModel::bots() const {
  const l10n::AppLocalizations texts = parts_.env.texts();
  QVariantList rows;
  for (const network::MakerBot& bot : cubit_->state().bots) {
    const BotStatus status = botStatusOf(bot);
    rows.append(QVariantMap{
        {QStringLiteral("userId"), bot.userId},
        {QStringLiteral("username"), bot.username},
        {QStringLiteral("name"), bot.displayName},
        {QStringLiteral("line"),
         QStringLiteral("@") + bot.username + QStringLiteral(" · ") + serversCountLine(texts, bot.servers)},
        {QStringLiteral("status"), botStatusLabel(texts, status)},
        {QStringLiteral("statusKind"), botStatusKind(status)},
    });
  }
  return rows;
}

void YourBotsBodyModel::retry() { runDetached(QStringLiteral("YourBots.load"), cubit_->load()); }

void YourBotsBodyModel::openBot(const QString& botId) {
  // Each bot gets a page of its own: nothing carries over from another bot's.
  BotPageModel* before = std::exchange(page_, nullptr);
  // With page_ already null, this signal lets the view drop the old page before the new one
  // appears; the old one is deleted later, from the event loop.
  if (before) emit pageChanged();
  BotPageModel::Parts parts{parts_.env, cubit_.get(), parts_.pictures, parts_.howToUrl, nullptr, !pushesBotPage_};
  QPointer<YourBotsBodyModel> self(this);
  parts.back = [self] {
    // Queued so that the page's own call returns before the page is closed. The guard covers a
    // body destroyed before then.
    if (self) QMetaObject::invokeMethod(self, &YourBotsBodyModel::closePage, Qt::QueuedConnection);
  };
  page_ = new BotPageModel(std::move(parts), botId, this);
  emit pageChanged();
  if (before) before->deleteLater();
}

void YourBotsBodyModel::closePage() {
  // A second close, such as a back followed by a popped page, finds nothing to do.
  if (!page_) return;
  BotPageModel* gone = std::exchange(page_, nullptr);
  emit pageChanged();
  // After the view let go of it; its key text is forgotten as it goes.
  gone->deleteLater();
}

void YourBotsBodyModel::newBot() {
  if (!canMake()) return;
  runDetached(QStringLiteral("YourBots.newBot"), makeBot());
}

QCoro::Task<void> YourBotsBodyModel::makeBot() {
  QPointer<YourBotsBodyModel> self(this);
  const std::optional<network::MakerBot> made = co_await showNewBot(parts_.env, QPointer<YourBotsCubit>(cubit_.get()));
  // If the body went away while the dialog was open, the bot exists all the same, but no page is
  // opened for it.
  if (self && made) openBot(made->userId);
}

}  // namespace ravok::bots
