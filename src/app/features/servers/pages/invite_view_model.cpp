/*
 * Loads a server's invite code, offers it for copying and sharing, and swaps it for a new one
 * after a confirmation. The first load and the replacement are detached coroutines that both end
 * in `show`, which stores the code or the error, clears the busy flag, renews or drops the friends
 * list and then signals the change. The view model may be destroyed during a wait, so both
 * coroutines hold a guarded pointer and check it before they touch members again.
 * `showServerInvite` picks a pushed route or a sheet, and for the sheet it keeps the view model
 * alive until the sheet closes.
 */
#include "features/servers/pages/invite_view_model.h"

#include "core/base/task.h"
#include "features/servers/bloc/join_server_bloc.h"
#include "features/servers/server_openers.h"

namespace ravok::servers {

void CopyingShareSheet::share(const QString& text, std::optional<QRectF>) {
  clipboard_.setText(text);
  env_.toast(env_.texts().text("inviteLinkCopied"));
}

CommunityInviteViewModel::CommunityInviteViewModel(ServersEnv env, InvitePorts ports, QString serverId,
                                                   QString serverName, bool dialog, bool mayRegenerate, QObject* parent)
    : QObject(parent),
      env_(env),
      ports_(std::move(ports)),
      serverId_(std::move(serverId)),
      serverName_(std::move(serverName)),
      dialog_(dialog),
      mayRegenerate_(mayRegenerate) {
  connect(&env_.translations, &l10n::Translations::changed, this, &CommunityInviteViewModel::textsChanged);
}

void CommunityInviteViewModel::start() {
  if (started_) return;
  // `busy_` starts out true, so a view drawn before the first answer already reads as busy, and
  // `regenerate` is refused until `show` has run.
  started_ = true;
  runDetached(QStringLiteral("invite code"), load());
}

QString CommunityInviteViewModel::title() const {
  const l10n::AppLocalizations texts = env_.texts();
  return dialog_ ? texts.text("inviteDialogTitle").arg(serverName_) : texts.text("invitePageTitle");
}

QString CommunityInviteViewModel::intro() const {
  const l10n::AppLocalizations texts = env_.texts();
  return dialog_ ? texts.text("inviteIntroDialog") : texts.text("inviteIntroPage").arg(serverName_);
}

// Callers pass either a code or an error. An error leaves `code_` as it was, but `code()` reads
// empty until a later success clears the error.
void CommunityInviteViewModel::show(std::optional<network::ServerInviteCode> code, std::optional<QString> error) {
  // Taken before `code_` is overwritten, because the comparison below needs the old link. A
  // replacement that answers with the same URL keeps the present list and its marks, unless a
  // failure had dropped the list.
  const QString before = link();
  if (code) code_ = std::move(code);
  error_ = std::move(error);
  busy_ = false;
  // The friends list belongs to one link: a new link starts a list without marks.
  if (error_) {
    friends_.reset();
  } else if (!friends_ || link() != before) {
    friends_ = std::make_unique<SendToFriendsModel>(env_, ports_.friends, serverId_, link(), dialog_);
    friends_->start();
  }
  emit changed();
}

QCoro::Task<void> CommunityInviteViewModel::load() {
  QPointer<CommunityInviteViewModel> self(this);
  network::ServerInviteApi* api = ports_.api;
  try {
    network::ServerInviteCode code = co_await api->sharedCode(serverId_);
    if (self) show(std::move(code), std::nullopt);
  } catch (...) {
    if (self) show(std::nullopt, joinFailureMessage(env_.texts(), std::current_exception()));
  }
}

void CommunityInviteViewModel::regenerate() {
  if (!mayRegenerate_ || busy_) return;
  runDetached(QStringLiteral("invite regenerate"), replace());
}

QCoro::Task<void> CommunityInviteViewModel::replace() {
  QPointer<CommunityInviteViewModel> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  design::ConfirmSpec ask;
  ask.title = texts.text("inviteReplaceTitle");
  ask.message = texts.text("inviteReplaceMessage");
  ask.confirmLabel = texts.text("inviteReplaceConfirm");
  ask.destructive = true;
  const bool confirmed = co_await env_.overlays.showConfirm(std::move(ask));
  // `busy_` is set only after a yes, so a refusal has nothing to undo.
  if (!confirmed || !self) co_return;
  busy_ = true;
  emit changed();
  network::ServerInviteApi* api = ports_.api;
  try {
    network::ServerInviteCode code = co_await api->regenerate(serverId_);
    if (self) show(std::move(code), std::nullopt);
  } catch (...) {
    // The old code stays but is not shown while the line is.
    if (self) show(std::nullopt, joinFailureMessage(env_.texts(), std::current_exception()));
  }
}

void CommunityInviteViewModel::copyLink() {
  if (!code_ || !ports_.clipboard) return;
  ports_.clipboard->setText(code_->inviteUrl);
  env_.toast(env_.texts().text("inviteLinkCopied"));
}

void CommunityInviteViewModel::share(QQuickItem* button) {
  if (!code_ || !ports_.share) return;
  std::optional<QRectF> anchor;
  // A button without a size gives no anchor rather than an empty rectangle.
  if (button && button->width() > 0 && button->height() > 0) {
    anchor = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
  }
  ports_.share->share(code_->inviteUrl, anchor);
}

QCoro::Task<void> showServerInvite(ServersEnv env, InvitePorts ports, navigation::ServerRouteArgs server,
                                   QPointer<navigation::Router> router) {
  const bool dialog = env.desktop();
  // A compact window without a router falls through to the sheet with `dialog` false, so title and
  // intro use the page's wording.
  if (!dialog && router) {
    router->push(serverLocation(server.serverId) + QStringLiteral("/invite"), QVariant::fromValue(server));
    co_return;
  }
  const bool mayRegenerate = network::permits(server.permissions, network::Permission::manageServer);
  // A local of this coroutine, since the sheet is given just a raw pointer: the model has to live
  // until the await at the end returns.
  design::SurfaceModel<CommunityInviteViewModel> model(
      new CommunityInviteViewModel(env, std::move(ports), server.serverId, server.name, dialog, mayRegenerate));
  model->start();
  design::SheetSpec sheet;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/CommunityInviteView.qml"));
  sheet.content.properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(model.get()));
  sheet.maxWidth = 420;
  sheet.scrollable = false;
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

}  // namespace ravok::servers
