/*
 * Turns a link into a question, an opened screen, a launch or a copy, using the services in
 * LinkPorts. `openLink` splits app links from web addresses; the menu's open action goes back
 * through it, so the menu cannot skip a question. The coroutines take their arguments by value,
 * because they are still running after the caller's own variables are gone.
 */
#include "shared/design/thread/link_opener.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/base/task.h"
#include "core/deeplink/app_links.h"

namespace ravok::design {

void SystemClipboard::setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

namespace {

// A plain question about a link: its address as the body, never read as markup.
ConfirmSpec linkQuestion(const QUrl& uri, const char* title, const char* confirm, const QString& key) {
  ConfirmSpec overlay;
  overlay.title = qtTrId(title);
  overlay.message = uri.toString();
  overlay.confirmLabel = qtTrId(confirm);
  overlay.confirmKey = key;
  overlay.cancelKey = key + QStringLiteral("-cancel");
  overlay.destructive = false;
  return overlay;
}

QCoro::Task<void> openAppLink(LinkPorts ports, QPointer<QQuickItem> view, QUrl uri) {
  // Without a door the link ends here, before any question is asked.
  if (!ports.door) co_return;
  // Stays empty for a link that opens a screen, so the door can tell it from a confirmed join.
  std::optional<QString> confirmedBy;
  if (!deeplink::opensAScreen(uri)) {
    // Read before asking: a join confirmed after a change of account is refused by the session.
    confirmedBy = ports.door->signedInAccount();
    ConfirmSpec overlay =
        linkQuestion(uri, "linkJoinGroupTitle", "linkJoinGroupConfirm", QStringLiteral("link-join-group"));
    const bool join = co_await ports.overlays->showConfirm(std::move(overlay));
    // The view is tested after the wait, since it may have been destroyed while the question was
    // up.
    if (!join || !view) co_return;
  }
  OverlayPresenter* overlays = ports.overlays;
  // Can run after this coroutine has finished, so it captures the presenter pointer and the
  // guarded view instead of `ports`.
  ports.door->open(uri, view, confirmedBy, [overlays, view](const QString& line) {
    if (view) overlays->showToast(line, true, {});
  });
}

}  // namespace

QCoro::Task<void> openLink(LinkPorts ports, QPointer<QQuickItem> view, QUrl uri) {
  if (deeplink::isAppLink(uri)) {
    co_await openAppLink(ports, view, uri);
    co_return;
  }
  // The guard's keys are "link-guard-open" and "link-guard-cancel".
  ConfirmSpec overlay = linkQuestion(uri, "linkGuardTitle", "linkMenuOpen", QStringLiteral("link-guard-open"));
  // `linkQuestion` derived "link-guard-open-cancel" from the confirm key; this replaces it.
  overlay.cancelKey = QStringLiteral("link-guard-cancel");
  const bool open = co_await ports.overlays->showConfirm(std::move(overlay));
  if (open) ports.launcher->launch(uri);
}

QList<RowAction> linkActions(LinkPorts ports, QPointer<QQuickItem> view, QUrl uri) {
  RowAction open;
  open.label = qtTrId("linkMenuOpen");
  open.icon = QStringLiteral("open_in_new");
  open.key = QStringLiteral("link-menu-open");
  // The coroutine is created when the action is chosen, not when the menu is built. The captures
  // are copies, as the action outlives this call.
  open.onSelected = [ports, view, uri] { runDetached(QStringLiteral("Opening a link"), openLink(ports, view, uri)); };
  RowAction copy;
  copy.label = qtTrId("linkMenuCopy");
  copy.icon = QStringLiteral("link");
  copy.key = QStringLiteral("link-menu-copy");
  copy.onSelected = [ports, view, uri] {
    ports.clipboard->setText(uri.toString());
    if (view) ports.overlays->showToast(qtTrId("linkCopied"), false, {});
  };
  return {open, copy};
}

QCoro::Task<void> showLinkMenu(LinkPorts ports, QPointer<QQuickItem> view, QUrl uri, std::optional<QPointF> at) {
  RowActionsSpec overlay;
  overlay.context = view;
  overlay.actions = linkActions(ports, view, uri);
  overlay.at = at;
  co_await ports.overlays->showRowActions(std::move(overlay));
}

void copyMessageText(LinkPorts ports, QPointer<QQuickItem> view, const QString& text) {
  ports.clipboard->setText(text);
  if (view) ports.overlays->showToast(qtTrId("messageTextCopied"), false, {});
}

}  // namespace ravok::design
