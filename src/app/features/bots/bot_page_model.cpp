/*
 * Backs the page on which a maker edits one bot. It keeps the bot's id and looks the bot up in the
 * list holder's state on each read, so the texts about it turn empty once the bot or the holder is
 * gone. Changes are sent through the holder, and its state change comes back through follow, which
 * refreshes the text fields and notices a new secret key. The savers set a busy flag before their
 * call and clear it afterwards, and their failures end in a toast. Both the page and the holder
 * may go during a wait, so the coroutines watch them with QPointer.
 */
#include "features/bots/bot_page_model.h"

#include <QVariantMap>

#include "core/base/task.h"
#include "shared/bots/bot_texts.h"
#include "shared/text/text_helpers.h"

namespace ravok::bots {

namespace {

using network::Permission;

// Builds the settings of one text field. Texts are passed as functions that look them up when
// called, so a field can fetch them anew after a language change. The ids are kept as bare
// pointers and must be string literals.
BotTextFieldModel::Setting fieldSetting(const BotsEnv& env, const char* key, const char* label, const char* note,
                                        const char* hint, std::function<identity::CleanedText(const QString&)> clean,
                                        int maxLength, bool multiline, bool allowEmpty) {
  const auto text = [env](const char* id) -> std::function<QString()> {
    // A null id gives an empty function, which is how a field goes without a note or a hint.
    if (!id) return {};
    return [env, id] { return env.texts().text(id); };
  };
  BotTextFieldModel::Setting s;
  s.fieldKey = QString::fromLatin1(key);
  s.label = text(label);
  s.note = text(note);
  s.hint = text(hint);
  s.saveLabel = text("botPageSave");
  s.clean = std::move(clean);
  s.maxLength = maxLength;
  s.multiline = multiline;
  s.allowEmpty = allowEmpty;
  return s;
}

}  // namespace

// The order is the precedence: switchOff wins over switchedOff, and both win over connected. A bot
// that is switched off while still connected therefore shows as switched off.
BotStatus botStatusOf(const network::MakerBot& bot) {
  if (bot.switchOff) return BotStatus::switchedOffByRavok;
  if (bot.switchedOff) return BotStatus::switchedOff;
  if (bot.connected) return BotStatus::connected;
  return BotStatus::notConnected;
}

QString botStatusLabel(const l10n::AppLocalizations& texts, BotStatus status) {
  // There is no default case, so a compiler can warn when a new status is left out; the last
  // status leaves the switch so that each path returns a text.
  switch (status) {
    case BotStatus::switchedOffByRavok:
      return texts.text("botStatusSwitchedOffByRavok");
    case BotStatus::switchedOff:
      return texts.text("botStatusSwitchedOff");
    case BotStatus::connected:
      return texts.text("botStatusConnected");
    case BotStatus::notConnected:
      break;
  }
  return texts.text("botStatusNotConnected");
}

QString botStatusKind(BotStatus status) {
  switch (status) {
    case BotStatus::switchedOffByRavok:
    case BotStatus::switchedOff:
      return QStringLiteral("danger");
    case BotStatus::connected:
      return QStringLiteral("success");
    case BotStatus::notConnected:
      break;
  }
  return QStringLiteral("muted");
}

QString botAddLinkFor(const QString& username) { return QStringLiteral("ravok://bot/") + username; }

// Administrator is left out, so the page has no row for asking it.
QList<Permission> askablePermissions() {
  QList<Permission> out;
  for (const Permission p : network::kAllPermissions) {
    if (p != Permission::administrator) out.append(p);
  }
  return out;
}

BotPageModel::BotPageModel(Parts parts, QString botId, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), botId_(std::move(botId)) {
  const BotsEnv& env = parts_.env;
  // Looked up after parts_ and botId_ are set, as bot() reads both. It may be null, and the fields
  // then start empty.
  const network::MakerBot* now = bot();
  const bool editable = !revoked();
  const auto fail = [this](std::exception_ptr error) { failed(error); };
  // Makes the save function of one field. part marks the field to send by giving it an empty text,
  // and the cleaned text then replaces that mark. For the about field only about is set, so
  // display name and ask reason stay out of the update.
  const auto update = [this](std::function<void(network::BotUpdate&)> part) {
    return [this, part](QString cleaned) -> QCoro::Task<void> {
      network::BotUpdate change;
      part(change);
      if (change.displayName) change.displayName = cleaned;
      if (change.about) change.about = cleaned;
      if (change.askReason) change.askReason = cleaned;
      QPointer<YourBotsCubit> cubit = parts_.cubit;
      if (!cubit) co_return;
      co_await cubit->update(botId_, std::move(change));
    };
  };
  // A display name takes up to 32 characters on one line and may not be empty; the about text and
  // the ask reason may be cleared.
  displayName_ =
      new BotTextFieldModel(fieldSetting(env, "bot-page-display-name", "newBotDisplayName", "botPageDisplayNameNote",
                                         nullptr, identity::cleanDisplayName, 32, false, false),
                            now ? now->displayName : QString(), editable,
                            update([](network::BotUpdate& u) { u.displayName = QString(); }), fail, this);
  about_ = new BotTextFieldModel(fieldSetting(env, "bot-page-about", "botPageAbout", "botPageAboutNote", nullptr,
                                              identity::cleanBio, 190, true, true),
                                 now ? now->about.value_or(QString()) : QString(), editable,
                                 update([](network::BotUpdate& u) { u.about = QString(); }), fail, this);
  reason_ = new BotTextFieldModel(fieldSetting(env, "bot-page-ask-reason", "botPageReasonLabel", nullptr,
                                               "botPageReasonHint", identity::cleanAskReason, 100, false, true),
                                  now ? now->ask.reason.value_or(QString()) : QString(), editable,
                                  update([](network::BotUpdate& u) { u.askReason = QString(); }), fail, this);
  if (parts_.cubit) {
    // Taken before following the list, so a key that was already there when the page opened is not
    // taken for a new one and does not scroll the page.
    lastKey_ = parts_.cubit->state().keyFor(botId_);
    connect(parts_.cubit.data(), &YourBotsCubit::stateChanged, this, &BotPageModel::follow);
  }
  connect(&env.translations, &l10n::Translations::changed, this, [this] {
    // The fields are separate models with signals of their own, so each is told apart from the
    // page's own texts.
    for (BotTextFieldModel* field : {displayName_, about_, reason_}) field->retranslate();
    emit changed();
  });
}

BotPageModel::~BotPageModel() {
  // Leaving the page forgets its key text: it is never shown again. The page stops following the
  // list first, so that the change reaches none of the rows that read it as it goes.
  if (!parts_.cubit) return;
  disconnect(parts_.cubit.data(), nullptr, this, nullptr);
  parts_.cubit->forgetKey(botId_);
}

// The pointer leads into the holder's state: use it at once and do not keep it across a wait or a
// change. Null when the holder is gone or the list no longer has the bot.
const network::MakerBot* BotPageModel::bot() const {
  if (!parts_.cubit) return nullptr;
  for (const network::MakerBot& b : parts_.cubit->state().bots) {
    if (b.userId == botId_) return &b;
  }
  return nullptr;
}

void BotPageModel::follow() {
  // When the bot has left the list, the fields keep their last texts instead of being emptied.
  if (const network::MakerBot* now = bot()) {
    displayName_->setInitial(now->displayName);
    about_->setInitial(now->about.value_or(QString()));
    reason_->setInitial(now->ask.reason.value_or(QString()));
  }
  for (BotTextFieldModel* field : {displayName_, about_, reason_}) field->setEditable(!revoked());
  const std::optional<QString> key = parts_.cubit ? parts_.cubit->state().keyFor(botId_) : std::nullopt;
  if (key != lastKey_) {
    // The copied mark belongs to one key text, so it is dropped when the key is replaced or
    // forgotten.
    keyCopied_ = false;
    const bool fresh = key.has_value();
    lastKey_ = key;
    // Goes out before scrollToKey, so that the key is on the page when it scrolls. Going from no
    // key to one scrolls; going from a key to none only signals changed.
    emit changed();
    if (fresh) emit scrollToKey();
    return;
  }
  emit changed();
}

void BotPageModel::failed(const std::exception_ptr& error) {
  // The refusal line may need the limit on bots; without the holder 0 is passed.
  const qint64 limit = parts_.cubit ? parts_.cubit->state().limit : 0;
  parts_.env.toast(makerRefusalLine(parts_.env.texts(), error, limit), true);
}

QString BotPageModel::name() const { return bot() ? bot()->displayName : QString(); }

QString BotPageModel::handleLine() const {
  const network::MakerBot* b = bot();
  if (!b) return {};
  const l10n::AppLocalizations texts = parts_.env.texts();
  return QStringLiteral("@") + b->username + QStringLiteral(" · ") + texts.count("yourBotsInServers", int(b->servers));
}

QString BotPageModel::statusLabel() const {
  return bot() ? botStatusLabel(parts_.env.texts(), botStatusOf(*bot())) : QString();
}

QString BotPageModel::statusKind() const { return bot() ? botStatusKind(botStatusOf(*bot())) : QString(); }

QString BotPageModel::switchOffReason() const {
  const network::MakerBot* b = bot();
  // Both the switch-off and its reason can be missing, and each is tested before it is read.
  if (!b || !b->switchOff || !b->switchOff->reason) return {};
  return b->switchOff->reason->trimmed();
}

// The flag covers the whole list, not this one bot. While it is set, the text fields are locked
// and no new key can be made.
bool BotPageModel::revoked() const { return parts_.cubit && parts_.cubit->state().revoked; }

// The key text is not stored for display here; it can be read as long as the holder keeps it, and
// is empty after that.
QString BotPageModel::keyText() const {
  return parts_.cubit ? parts_.cubit->state().keyFor(botId_).value_or(QString()) : QString();
}

QString BotPageModel::keyTitle() const { return parts_.env.texts().text("secretKeyTitle").arg(name()); }
QString BotPageModel::keyBody() const { return parts_.env.texts().text("secretKeyBody").arg(name()); }

QString BotPageModel::usernameText() const { return bot() ? QStringLiteral("@") + bot()->username : QString(); }

QString BotPageModel::addLink() const { return bot() ? botAddLinkFor(bot()->username) : QString(); }

QString BotPageModel::shareHint() const {
  return bot() ? parts_.env.texts().text("botPageShareHint").arg(bot()->username) : QString();
}

QString BotPageModel::whoCanAdd() const { return bot() ? bot()->whoCanAdd : QString(); }

QString BotPageModel::asksIntro() const { return parts_.env.texts().text("botPageAsksIntro").arg(name()); }

QVariantList BotPageModel::asks() const {
  QVariantList rows;
  const network::MakerBot* b = bot();
  // The rows are there even when the bot is not, all unticked, so the list keeps its length and
  // order.
  for (const Permission p : askablePermissions()) {
    rows.append(QVariantMap{{QStringLiteral("wire"), network::wireName(p)},
                            {QStringLiteral("label"), parts_.env.label(p)},
                            {QStringLiteral("ticked"), b && b->ask.permissions.has(p)}});
  }
  return rows;
}

bool BotPageModel::askReadAll() const { return bot() && bot()->ask.readAll; }

QString BotPageModel::askReadAllLine() const { return parts_.env.texts().text("botPageAskReadAllLine").arg(name()); }

QString BotPageModel::commandsCount() const {
  const network::MakerBot* b = bot();
  if (!b) return {};
  return parts_.env.texts()
      .text("botPageCommandsCount")
      .arg(QString::number(b->commandCount), QString::number(b->commandLimit));
}

QVariantList BotPageModel::commands() const {
  QVariantList rows;
  if (const network::MakerBot* b = bot()) {
    for (const BotCommand& command : b->commands) {
      rows.append(QVariantMap{{QStringLiteral("name"), command.name},
                              {QStringLiteral("blanks"), blanksInShort(command)},
                              {QStringLiteral("description"), command.description}});
    }
  }
  return rows;
}

QString BotPageModel::fingerprint() const {
  const network::MakerBot* b = bot();
  if (!b || !b->secretKey) return {};
  // The dots are fixed and say nothing about the key's length; just the fingerprint follows them.
  return QStringLiteral("•••• ") + b->secretKey->fingerprint;
}

QString BotPageModel::keyMadeLine() const {
  const network::MakerBot* b = bot();
  if (!b || !b->secretKey) return {};
  const QString locale = parts_.env.translations.localeName();
  // Both times are turned to local time, so the day is the user's: a key made at 23:30 UTC shows
  // the next day at UTC+2.
  const QString date =
      text::shortDayMonth(b->secretKey->madeAt.toLocalTime(), locale.isEmpty() ? QStringLiteral("en") : locale,
                          parts_.env.currentTime().toLocalTime());
  return parts_.env.texts().text("botPageKeyMade").arg(date);
}

QString BotPageModel::deleteLabel() const { return parts_.env.texts().text("botPageDelete").arg(name()); }

void BotPageModel::back() {
  if (parts_.back) parts_.back();
}

void BotPageModel::changePicture() {
  if (!canChangePicture()) return;
  // Set before the picker opens and cleared when it returns, so the mark covers choosing as well
  // as uploading, and a cancelled choice clears it too.
  uploading_ = true;
  emit changed();
  runDetached(QStringLiteral("BotPage.picture"), runPicture());
}

QCoro::Task<void> BotPageModel::runPicture() {
  QPointer<BotPageModel> self(this);
  QPointer<YourBotsCubit> cubit = parts_.cubit;
  const QString id = botId_;
  // Captures the holder and the id but not the page, so an upload under way does not depend on the
  // page still being open.
  auto upload = [cubit, id](QByteArray jpeg) -> QCoro::Task<void> {
    // Thrown so that the picker learns of the failure; a plain return would look like a finished
    // upload.
    if (!cubit) throw std::runtime_error("the bots area is gone");
    co_await cubit->setPicture(id, std::move(jpeg));
  };
  co_await parts_.pictures(QPointer<QObject>(this), upload);
  if (!self) co_return;
  uploading_ = false;
  emit changed();
}

void BotPageModel::copyLink() {
  if (revoked() || !bot() || !parts_.env.copy) return;
  parts_.env.copy(addLink());
  linkCopied_ = true;
  emit changed();
}

// Sends one update and clears the flag that its caller set. busy points to a member of this page,
// so it may be written only after self is known to be alive.
QCoro::Task<void> BotPageModel::change(network::BotUpdate update, bool* busy) {
  QPointer<BotPageModel> self(this);
  QPointer<YourBotsCubit> cubit = parts_.cubit;
  std::exception_ptr failure;
  try {
    if (cubit) co_await cubit->update(botId_, std::move(update));
  } catch (...) {
    // The error is kept until the page has been checked, because telling it needs the page's texts
    // and toast.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) failed(failure);
  *busy = false;
  emit changed();
}

void BotPageModel::setWhoCanAdd(const QString& value) {
  // Choosing the value that is already set sends nothing.
  if (!bot() || value == bot()->whoCanAdd || !whoEnabled()) return;
  savingWho_ = true;
  emit changed();
  network::BotUpdate update;
  // The page's own value is not changed ahead of the answer: the getter shows the old one until
  // the holder's state has the new one, so a failure leaves nothing to undo.
  update.whoCanAdd = value;
  runDetached(QStringLiteral("BotPage.whoCanAdd"), change(std::move(update), &savingWho_));
}

void BotPageModel::tickAsk(const QString& wire) {
  const std::optional<Permission> p = network::parsePermission(wire);
  if (!bot() || !p || !asksEnabled()) return;
  const network::Permissions now = bot()->ask.permissions;
  asksBusy_ = true;
  emit changed();
  network::BotUpdate update;
  // The update carries the whole set, not the one change, so two saves must not overlap. From {A},
  // ticking B sends {A, B}; ticking C before that has landed would send {A, C} and lose B.
  update.askPermissions = now.has(*p) ? now.without(*p) : now.with(*p);
  runDetached(QStringLiteral("BotPage.ask"), change(std::move(update), &asksBusy_));
}

void BotPageModel::setAskReadAll(bool on) {
  if (!bot() || !asksEnabled()) return;
  // Shares the flag with tickAsk, as both change what the bot asks for.
  asksBusy_ = true;
  emit changed();
  network::BotUpdate update;
  update.askReadAll = on;
  runDetached(QStringLiteral("BotPage.readAll"), change(std::move(update), &asksBusy_));
}

void BotPageModel::makeNewKey() {
  // A second press while a key is being made is dropped, since it would ask for yet another key.
  if (keyBusy_ || revoked() || !bot()) return;
  keyBusy_ = true;
  emit changed();
  runDetached(QStringLiteral("BotPage.newKey"), runNewKey());
}

QCoro::Task<void> BotPageModel::runNewKey() {
  QPointer<BotPageModel> self(this);
  QPointer<YourBotsCubit> cubit = parts_.cubit;
  std::exception_ptr failure;
  try {
    // The key is not taken from this call. It arrives with the holder's state, where follow sees
    // it and scrolls to it.
    if (cubit) co_await cubit->newSecretKey(botId_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) failed(failure);
  keyBusy_ = false;
  emit changed();
}

void BotPageModel::copyKey() {
  const QString text = keyText();
  if (text.isEmpty() || !parts_.env.copy) return;
  parts_.env.copy(text);
  keyCopied_ = true;
  emit changed();
}

void BotPageModel::keySaved() {
  // Once the key has left the state, keyText is empty and follow drops the copied mark.
  if (parts_.cubit) parts_.cubit->forgetKey(botId_);
}

void BotPageModel::deleteBot() {
  // deleting_ is not set yet, because the question comes first and a Cancel should leave nothing
  // to undo.
  if (deleting_ || !bot()) return;
  runDetached(QStringLiteral("BotPage.delete"), runDelete());
}

QCoro::Task<void> BotPageModel::runDelete() {
  QPointer<BotPageModel> self(this);
  const l10n::AppLocalizations texts = parts_.env.texts();
  design::ConfirmSpec confirm;
  confirm.title = texts.text("botPageDeleteTitle").arg(name());
  confirm.message = texts.text("botPageDeleteMessage").arg(name());
  confirm.confirmLabel = texts.text("botPageDeleteConfirm");
  confirm.confirmKey = QStringLiteral("bot-page-delete-confirm");
  const bool confirmed = co_await parts_.env.overlays.showConfirm(std::move(confirm));
  // Everything is tested again after the wait: the page may have closed while the question was
  // open, or another confirmed question may have begun the delete.
  if (!confirmed || !self || deleting_) co_return;
  deleting_ = true;
  emit changed();
  QPointer<YourBotsCubit> cubit = parts_.cubit;
  std::exception_ptr failure;
  try {
    if (cubit) co_await cubit->remove(botId_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // Cleared on failure alone, so that the user can try again. After a success it stays set while
    // the page leaves, which keeps a second delete from starting.
    deleting_ = false;
    emit changed();
    failed(failure);
    co_return;
  }
  back();
}

}  // namespace ravok::bots
