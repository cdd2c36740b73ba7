/*
 * Turns the deletion cubit's state into lists, labels and flags for QML, and puts questions in
 * front of its destructive actions. The getters read the cubit's current state on each call, and
 * one changed() signal tells the view to read them again. The invokable actions start detached
 * coroutines that ask through the overlays, check that the model still lives, and then call the
 * cubit, which tests its own conditions again. The two functions at the end build the same model
 * for a page or for a dialog.
 */
#include "features/settings/delete_account_view_model.h"

#include <QPointer>
#include <QVariantMap>

#include "core/base/task.h"
#include "core/identity/user_label.h"

namespace ravok::settings_screens {
namespace {

QUrl viewUrl(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/") + QLatin1String(file));
}

}  // namespace

// The picker's rows and the transfer question both take the name from here, so the user confirms
// the same name that was picked.
QString candidateName(const network::HandOverCandidate& candidate) {
  return identity::resolveUserName(candidate.displayName, candidate.userId, candidate.username);
}

DeleteAccountModel::DeleteAccountModel(SettingsEnv env, AccountDeletionSteps& steps, DeletionFaces* faces,
                                       std::function<void()> onDeleted, std::function<void()> serversChanged,
                                       bool inDialog, QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsDeleteAccount", parent),
      cubit_(new DeleteAccountCubit(steps, faces, std::move(onDeleted), std::move(serversChanged), this)),
      inDialog_(inDialog) {
  // changed() goes out first, so the view has read the final state before it is asked to close.
  // wasDeleted_ keeps the close request to one, even if further states arrive with deleted set.
  connect(cubit_, &StateHolderBase::stateChanged, this, [this] {
    emit changed();
    if (cubit_->state().deleted && !wasDeleted_) {
      wasDeleted_ = true;
      if (inDialog_) emit closeRequested();
    }
  });
  // Started after the connection is made, so that the states it emits reach the view.
  runDetached(QStringLiteral("loading the deletion facts"), cubit_->load());
}

// The cubit is a child object and is destroyed later, in the QObject base. Closing it here makes a
// request still in flight find isClosed() and publish nothing to a model that is half gone.
DeleteAccountModel::~DeleteAccountModel() { cubit_->close(); }

// Facts win over loadFailed: once a list has arrived the view stays "ready", and a failed reload
// shows up through failure() instead.
QString DeleteAccountModel::phase() const {
  const DeleteAccountState& state = cubit_->state();
  if (state.facts) return QStringLiteral("ready");
  return state.loadFailed ? QStringLiteral("failed") : QStringLiteral("loading");
}

// The pointer leads into the cubit's current state and may dangle once another state is set. Use
// it or copy from it before the next co_await.
const network::OwnedServer* DeleteAccountModel::serverOf(const QString& id) const {
  const DeleteAccountState& state = cubit_->state();
  if (!state.facts) return nullptr;
  for (const network::OwnedServer& server : state.facts->servers) {
    if (server.id == id) return &server;
  }
  return nullptr;
}

QVariantList DeleteAccountModel::servers() const {
  const DeleteAccountState& state = cubit_->state();
  if (!state.facts) return {};
  const l10n::AppLocalizations texts = env_.texts();
  QVariantList out;
  for (const network::OwnedServer& server : state.facts->servers) {
    QString line;
    // The line explains why handing over is not offered, so it stays empty when there are members.
    // A server with none gets the taken-down text if it is taken down, otherwise the text that
    // nobody else is there.
    if (server.members.isEmpty()) {
      line = texts.text(server.takenDown ? "deleteAccountTakenDown" : "deleteAccountNobodyElse");
    }
    out << QVariantMap{{"id", server.id},
                       {"name", server.name},
                       {"busy", state.busyServerId == server.id},
                       {"line", line},
                       {"canHandOver", !server.members.isEmpty()}};
  }
  return out;
}

QVariantList DeleteAccountModel::bots() const {
  const DeleteAccountState& state = cubit_->state();
  if (!state.facts) return {};
  QVariantList out;
  for (const network::BotGoingWithAccount& bot : state.facts->bots) {
    out << QVariantMap{{"id", bot.id}, {"label", identity::resolveUserName(bot.displayName, bot.id, bot.username)}};
  }
  return out;
}

// Covers the server rows. Unlike mayDelete() it does not look at the facts, because the rows must
// work precisely while servers are still owned.
bool DeleteAccountModel::actionsEnabled() const {
  const DeleteAccountState& state = cubit_->state();
  return !state.busyServerId && !state.deleting && !state.deleted;
}

// A busy server does not lock the field, so the password can be typed while a server is being
// deleted or handed over.
bool DeleteAccountModel::fieldEnabled() const {
  const DeleteAccountState& state = cubit_->state();
  return !state.deleting && !state.deleted;
}

// The text is built on each read from the stored cause, which lets it follow a change of language.
QString DeleteAccountModel::failure() const {
  const DeleteAccountState& state = cubit_->state();
  return state.failure ? state.failure->line(env_.texts()) : QString();
}

// The progress label also stays after the deletion, so the button does not fall back to its first
// label while the session ends.
QString DeleteAccountModel::buttonLabel() const {
  const DeleteAccountState& state = cubit_->state();
  return env_.texts().text(state.deleting || state.deleted ? "deleteAccountDeleting" : "settingsDeleteAccount");
}

void DeleteAccountModel::retry() { runDetached(QStringLiteral("loading the deletion facts"), cubit_->load()); }

void DeleteAccountModel::passwordEdited() { cubit_->passwordEdited(); }

void DeleteAccountModel::deleteAccount(const QString& password) {
  runDetached(QStringLiteral("deleting the account"), confirmDeleteAccount(password));
}

// The password is taken by value because it must last while the question is open. Declining it, or
// the model going meanwhile, ends the coroutine without a request.
QCoro::Task<void> DeleteAccountModel::confirmDeleteAccount(QString password) {
  QPointer<DeleteAccountModel> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  design::ConfirmSpec question;
  question.title = texts.text("deleteAccountConfirmTitle");
  question.message = texts.text("deleteAccountConfirmBody");
  question.confirmLabel = texts.text("settingsDeleteAccount");
  question.confirmKey = QStringLiteral("delete-account-confirm");
  const bool yes = co_await env_.overlays.showConfirm(std::move(question));
  if (!yes || !self) co_return;
  // The cubit's own task: it reaches the session's end even when this view has gone meanwhile.
  runDetached(QStringLiteral("deleting the account"), cubit_->deleteAccount(std::move(password)));
}

void DeleteAccountModel::deleteServer(const QString& serverId) {
  runDetached(QStringLiteral("deleting a server"), confirmDeleteServer(serverId));
}

QCoro::Task<void> DeleteAccountModel::confirmDeleteServer(QString serverId) {
  const network::OwnedServer* server = serverOf(serverId);
  // Checked before asking, so no question opens for an unknown server or during another action.
  // The cubit checks for overlap again afterwards, since the state can change while the question
  // is open.
  if (!server || !actionsEnabled()) co_return;
  QPointer<DeleteAccountModel> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  design::ConfirmSpec question;
  question.title = texts.text("deleteAccountDeleteServer");
  question.message = texts.text("deleteAccountDeleteServerBody");
  question.confirmLabel = texts.text("deleteAccountDeleteServer");
  // An empty name is confirmed by typing nothing, as the name asks.
  question.typedName = server->name;
  const bool yes = co_await env_.overlays.showConfirm(std::move(question));
  if (!yes || !self) co_return;
  co_await cubit_->deleteServer(serverId);
}

void DeleteAccountModel::handOver(const QString& serverId) {
  runDetached(QStringLiteral("handing a server over"), pickAndHandOver(serverId));
}

QCoro::Task<void> DeleteAccountModel::pickAndHandOver(QString serverId) {
  const network::OwnedServer* found = serverOf(serverId);
  if (!found || found->members.isEmpty() || !actionsEnabled()) co_return;
  // Copied because two overlays are awaited below, and a reload in between would replace the list
  // that found points into.
  const network::OwnedServer server = *found;
  QPointer<DeleteAccountModel> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  QVariantList candidates;
  for (const network::HandOverCandidate& member : server.members) {
    const QString name = candidateName(member);
    const QString username = member.username.value_or(QString()).trimmed();
    // The handle is shown when it adds something: display name "Ann" with username "ann7" gives
    // "@ann7". Where the name already is the username, or there is none, it stays empty.
    candidates << QVariantMap{{"userId", member.userId},
                              {"name", name},
                              {"handle", !username.isEmpty() && username != name ? u'@' + username : QString()}};
  }
  design::SheetSpec sheet;
  sheet.content.url = viewUrl("HandOverPicker.qml");
  sheet.content.properties = {{QStringLiteral("heading"), texts.text("deleteAccountHandOverTitle").arg(server.name)},
                              {QStringLiteral("line"), texts.text("deleteAccountChooseOwner")},
                              {QStringLiteral("candidates"), candidates}};
  const std::optional<QVariant> picked = co_await env_.overlays.showAdaptiveSheet(std::move(sheet));
  if (!picked || !self) co_return;
  const QString userId = picked->toString();
  QString name;
  // The picked id is looked up among the members that were offered. An id that is not there leaves
  // the name empty, and the hand-over stops before its question.
  for (const network::HandOverCandidate& member : server.members) {
    if (member.userId == userId) name = candidateName(member);
  }
  if (name.isEmpty()) co_return;
  design::ConfirmSpec question;
  question.title = texts.text("deleteAccountTransferTitle");
  question.message = texts.text("deleteAccountTransferBody").arg(name);
  question.confirmLabel = texts.text("deleteAccountTransfer");
  // The user types the server's name, not the new owner's; the new owner is named in the message.
  question.typedName = server.name;
  const bool yes = co_await env_.overlays.showConfirm(std::move(question));
  if (!yes || !self) co_return;
  co_await cubit_->handOver(server.id, userId);
}

DeleteAccountModel* makeDeleteAccountPage(SettingsEnv env, const DeleteAccountParts& parts, QObject* parent) {
  // Callers must expect null: without the steps there is nothing the model could run on.
  if (!parts.steps) return nullptr;
  auto* model = new DeleteAccountModel(std::move(env), *parts.steps, parts.faces, parts.onDeleted, parts.serversChanged,
                                       /*inDialog=*/false, parent);
  model->setView(viewUrl("DeleteAccountBody.qml"));
  return model;
}

QCoro::Task<void> showDeleteAccount(SettingsEnv env, DeleteAccountParts parts) {
  if (!parts.steps) co_return;
  // On compact windows this completes as soon as the page is pushed, not when it closes, and no
  // model is made here.
  if (env.compact()) {
    if (env.navigation.push) env.navigation.push(QStringLiteral("/settings/delete-account"));
    co_return;
  }
  // The model has no parent; this local holds it until the sheet has closed. env is copied into
  // it, not moved, because its overlays are still needed to show the sheet.
  design::SurfaceModel<DeleteAccountModel> model(
      new DeleteAccountModel(env, *parts.steps, parts.faces, parts.onDeleted, parts.serversChanged, /*inDialog=*/true));
  design::SheetSpec sheet;
  sheet.maxWidth = 560;
  sheet.content.url = viewUrl("DeleteAccountDialog.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

}  // namespace ravok::settings_screens
