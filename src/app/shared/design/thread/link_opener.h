#pragma once
// What a click on a link in a message does, and the link's own menu. A web address never opens
// silently: a confirmation (plain text: the link's address as its body) asks first, and only a
// confirmed link reaches the URL launcher; cancelling calls nothing. An app link goes through the
// link door: a server invite or a bot link opens its screen at once, a conversation invite (which
// joins a group) reads the signed-in account first and then asks "Join this group?". The menu
// offers "Open link" (the same rules) and "Copy link", which copies the parsed address ("www."
// links get their "https://") and confirms with a toast while the view is still there.
//
// Main thread. The view is held by a QPointer: once it is gone, nothing more is shown and a join
// confirmed too late is dropped. A failed app link shows the failure line the door gives.

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "shared/design/links/url_launcher.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::design {

// The app-link side of the session, as links in messages need it (the composition adapts the
// deep-link door and the service's failure lines to it).
class LinkDoor {
 public:
  virtual ~LinkDoor() = default;
  // The signed-in user's id; none while signed out or signing out.
  virtual std::optional<QString> signedInAccount() const = 0;
  // Opens the app link from the screen of `here`; a join carries the account that confirmed it.
  // `onFailed` gets the line to show when the link's flow fails.
  virtual void open(const QUrl& uri, QPointer<QQuickItem> here, std::optional<QString> confirmedBy,
                    std::function<void(QString line)> onFailed) = 0;
};

// Plain text on the clipboard.
class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  virtual void setText(const QString& text) = 0;
};

// The system clipboard (QGuiApplication's).
class SystemClipboard final : public TextClipboard {
 public:
  void setText(const QString& text) override;
};

// The services a link needs; all must outlive the calls.
struct LinkPorts {
  OverlayPresenter* overlays = nullptr;
  UrlLauncher* launcher = nullptr;
  LinkDoor* door = nullptr;  // none: app links open nothing
  TextClipboard* clipboard = nullptr;
};

// Opens `uri` by the rules above; completes when the link was handed on or refused.
QCoro::Task<void> openLink(LinkPorts ports, QPointer<QQuickItem> view, QUrl uri);
// "Open link" and "Copy link".
QList<RowAction> linkActions(LinkPorts ports, QPointer<QQuickItem> view, QUrl uri);
// The link's menu at `at` (a secondary click) or under the view (a long press).
QCoro::Task<void> showLinkMenu(LinkPorts ports, QPointer<QQuickItem> view, QUrl uri, std::optional<QPointF> at);

// Puts `text` on the clipboard, then, while `view` is still there, the toast "Text copied".
void copyMessageText(LinkPorts ports, QPointer<QQuickItem> view, const QString& text);

}  // namespace ravok::design
