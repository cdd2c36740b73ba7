#pragma once
// The app's own links: server invite codes, conversation invite tokens and bot links, from outside
// (the operating system hands the app a "ravok:" URI) or tapped inside a message (where web invite
// links of the service's site count too).

#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace ravok::deeplink {

inline constexpr char kAppScheme[] = "ravok";

bool isAppScheme(const QString& scheme);

// A server invite code: 7 characters of "0123456789ABCDEFGHJKMNPQRSTVWXYZ", typed in any case, with
// or without "-" and blanks; I and L read as 1, O as 0. Shown as three characters, "-", four.
std::optional<QString> normalizeServerInviteCode(const QString& text);
bool isServerInviteCode(const QString& text);

// A conversation invite token: a UUID in text form (either case), nothing around it after trimming.
bool isConversationInviteToken(const QString& text);

// The host names of the service's web site whose "/i/<code>" links are invites.
QStringList webInviteHosts();

std::optional<QString> inviteTokenFromUri(const QUrl& uri);
std::optional<QString> botNameFromUri(const QUrl& uri);
std::optional<QString> botNameFromTyped(const QString& text);
bool isAppLink(const QUrl& uri);
// A server invite or a bot link opens a screen at once; a conversation invite needs the user's
// confirmation first.
bool opensAScreen(const QUrl& uri);

// Text escaped as one path component of a location or a REST path.
QString escapeComponent(const QString& text);
// "/servers/add-bot/" + escaped name.
QString addLinkLocation(const QString& botName);
// "/servers/join/" + escaped code.
QString joinServerLocation(const QString& code);

// Events for the session owner.
struct ExternalInviteTokenReceived {
  QString value;
};
struct ExternalAddLinkReceived {
  QString botName;
};
struct ConversationInviteJoinConfirmed {
  QString token;
  QString confirmedBy;
  std::function<void(std::exception_ptr)> onJoinFailed;
};
using LinkEvent = std::variant<ExternalInviteTokenReceived, ExternalAddLinkReceived, ConversationInviteJoinConfirmed>;

// The session owner as links see it.
class LinkSessionOwner {
 public:
  virtual ~LinkSessionOwner() = default;
  virtual void hand(LinkEvent event) = 0;
  // The signed-in user's id; none while signed out or signing out.
  virtual std::optional<QString> signedInAccount() const = 0;
};

// The screen where a link was tapped.
class LinkContext {
 public:
  virtual ~LinkContext() = default;
  virtual void push(const QString& location) = 0;
  // The join-server flow, ending when its dialog or page is done.
  virtual QCoro::Task<void> showJoinServer(std::optional<QString> code) = 0;
};

// The app's router as the pending links need it.
class LinkRouter {
 public:
  virtual ~LinkRouter() = default;
  virtual QString topLocation() const = 0;
  virtual void go(const QString& location) = 0;
  virtual void push(const QString& location) = 0;
  // Completes when the next frame has been drawn.
  virtual QCoro::Task<void> nextFrame() = 0;
  // Completes right after the current task.
  virtual QCoro::Task<void> afterCurrentTask() = 0;
  // The navigator's context while one is mounted.
  virtual LinkContext* mountedContext() = 0;
};

class AppLinkDoor {
 public:
  explicit AppLinkDoor(LinkSessionOwner& owner) : owner_(owner) {}

  // True when `uri` is an app link. With `here`, a bot link or server invite opens on that screen;
  // without it, the session owner decides. A conversation invite is joined only from a screen and
  // after confirmation (`confirmedBy`); from outside it is ignored.
  bool open(const QUrl& uri, LinkContext* here = nullptr, std::optional<QString> confirmedBy = std::nullopt,
            std::function<void(std::exception_ptr)> onJoinFailed = {});
  void hand(LinkEvent event) { owner_.hand(std::move(event)); }
  std::optional<QString> signedInAccount() const { return owner_.signedInAccount(); }

 private:
  LinkSessionOwner& owner_;
};

// A server invite that waits for a sign-in, and the one being opened right now.
class PendingInvite {
 public:
  explicit PendingInvite(LinkRouter& router) : router_(router) {}

  void hold(const QString& code) { held_ = code; }
  std::optional<QString> take() { return std::exchange(held_, std::nullopt); }
  const std::optional<QString>& held() const { return held_; }
  void forget() { held_.reset(); }
  const std::optional<QString>& opening() const { return opening_; }

  // Sends the router to the servers page and starts the join flow for the code there, once.
  QCoro::Task<void> open(QString code);

 private:
  LinkRouter& router_;
  std::optional<QString> held_;
  std::optional<QString> opening_;
};

// A bot add link that waits for a sign-in.
class PendingAddLink {
 public:
  explicit PendingAddLink(LinkRouter& router) : router_(router) {}

  void hold(const QString& botName) { held_ = botName; }
  std::optional<QString> take() { return std::exchange(held_, std::nullopt); }
  const std::optional<QString>& held() const { return held_; }
  void forget() { held_.reset(); }
  LinkRouter& router() { return router_; }

  // Home first, then the add-bot page on top, so that going back leads home.
  QCoro::Task<void> open(QString botName);

 private:
  LinkRouter& router_;
  std::optional<QString> held_;
};

}  // namespace ravok::deeplink
