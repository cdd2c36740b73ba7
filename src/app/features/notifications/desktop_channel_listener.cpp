/*
 * Turns channel messages into one toast per channel and keeps that toast in step with later edits,
 * deletions and views. Socket events and secret messages meet in notify, which filters, records a
 * line, applies the channel's level and draws. The recorded lines feed the next toast, while a
 * separate copy holds what the present toast shows, so viewing a channel empties the first and
 * leaves the second open to corrections. Nearly every step waits on something, so the work notes
 * the session number at its start and gives up, or stores nothing, once that number has moved on.
 */
#include "features/notifications/desktop_channel_listener.h"

#include <QJsonObject>
#include <QPromise>
#include <QRegularExpression>
#include <algorithm>
#include <exception>

#include <qcoro/qcorofuture.h>

#include "core/base/json_read.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/network/channel_message_records.h"
#include "core/storage/face_directory_store.h"
#include "core/storage/message_queries.h"
#include "core/storage/people_queries.h"
#include "features/notifications/notification_texts.h"
#include "features/notifications/notifications_log.h"
#include "features/notifications/toast_payload.h"
#include "shared/mentions/channel_notify.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::notifications {

namespace {

// The service's numbers are outside input: read within qint64, never cast past it.
std::optional<qint64> numberIn(const QJsonObject& o, const QString& key) { return json::looseNumber(o, key); }

}  // namespace

// Only keeps its parts; events and screen changes are followed from start on.
DesktopChannelNotificationListener::DesktopChannelNotificationListener(Parts parts, NotificationGateway& gateway)
    : parts_(std::move(parts)), gateway_(&gateway) {}

DesktopChannelNotificationListener::~DesktopChannelNotificationListener() = default;

void DesktopChannelNotificationListener::clearSession() {
  // Raised along with the clearing, so that a task which waited across it sees another number and
  // does not write old data into the emptied maps.
  ++session_;
  index_.reset();
  indexBuild_.reset();
  levels_.clear();
  recorded_.clear();
  counts_.clear();
  shown_.clear();
  deleted_.clear();
  rosters_.clear();
  refetchMarks_.clear();
  held_.clear();
  ownId_.reset();
}

QCoro::Task<void> DesktopChannelNotificationListener::start() {
  // A repeated start begins anew: the former subscription object is destroyed before the state is
  // cleared and a new one is made.
  subscription_.reset();
  clearSession();
  subscription_ = std::make_unique<QObject>();
  if (parts_.subscribe) {
    parts_.subscribe(subscription_.get(), [this](const network::WsEvent& event) { onWsEvent(event); });
  }
  if (parts_.screenChanges) screens_ = parts_.screenChanges([this] { onScreenChanged(); });
  co_return;
}

QCoro::Task<void> DesktopChannelNotificationListener::stop() {
  subscription_.reset();
  screens_.cancel();
  clearSession();
  co_return;
}

// Reads the event at once and leaves the slower work to detached tasks. A payload that is missing
// or malformed is dropped without a log line.
void DesktopChannelNotificationListener::onWsEvent(const network::WsEvent& event) {
  if (!event.payload) return;
  const QJsonObject& p = *event.payload;
  if (event.type == QLatin1String("channel_message")) {
    if (!network::ChannelMessage::isParsable(p)) return;
    network::ChannelMessage m;
    try {
      m = network::ChannelMessage::fromJson(p);
    } catch (const std::exception&) {
      return;
    }
    if (m.kind != network::ChannelMessageKind::message) return;
    // The lambda takes everything as parameters and captures nothing: a coroutine keeps copies of
    // its parameters, but captures would die with the lambda object when this method returns.
    auto run = [](DesktopChannelNotificationListener* self, network::ChannelMessage m) -> QCoro::Task<void> {
      const QString own = co_await self->ownUserId();
      // The user's own messages, sent from here or another device, make no toast. When the own id
      // is unknown (empty) the message goes through.
      if (!own.isEmpty() && m.fromUser == own) co_return;
      Incoming in;
      in.channelId = m.channelId;
      in.senderId = m.fromUser;
      in.text = m.text;
      if (m.attachment) in.attachmentKind = m.attachment->kind;
      in.messageId = m.id;
      if (m.replyTo) in.quotedAuthorId = m.replyTo->fromUser;
      co_await self->notify(std::move(in));
    };
    runDetached(QStringLiteral("a channel message's toast"), run(this, std::move(m)));
    return;
  }
  const bool edited = event.type == QLatin1String("channel_message_edited");
  const bool deleted = event.type == QLatin1String("channel_message_deleted");
  if (!edited && !deleted) return;
  const QJsonValue channel = p.value(QStringLiteral("channel_id"));
  const std::optional<qint64> messageId = numberIn(p, QStringLiteral("message_id"));
  if (!channel.isString() || !messageId) return;
  // No text stands for a deletion from here on, so an edit whose text is not a string must be
  // dropped above the task, or it would remove the line.
  std::optional<QString> text;
  if (edited) {
    const QJsonValue t = p.value(QStringLiteral("text"));
    if (!t.isString()) return;
    text = t.toString();
  }
  auto run = [](DesktopChannelNotificationListener* self, QString channelId, qint64 id,
                std::optional<QString> text) -> QCoro::Task<void> {
    try {
      co_await self->lineChanged(std::move(channelId), id, std::move(text));
    } catch (const std::exception&) {
    }
  };
  runDetached(QStringLiteral("a channel toast's line change"), run(this, channel.toString(), *messageId, text));
}

// Gives the signed-in user's id, or an empty string when it is missing or cannot be read. Either
// answer is kept for the session, so callers test for empty before comparing.
QCoro::Task<QString> DesktopChannelNotificationListener::ownUserId() {
  // Copies: the task's return moves from what it is handed.
  if (ownId_) {
    const QString known = *ownId_;
    co_return known;
  }
  const quint64 session = session_;
  std::optional<QString> id;
  try {
    id = co_await parts_.signedIn->getUserId();
  } catch (const std::exception&) {
    id.reset();
  }
  // After a sign-out during the wait, this id belongs to the former session and must not be kept
  // for the new one.
  if (session == session_) ownId_ = id.value_or(QString());
  co_return id.value_or(QString());
}

// Looks a channel up in an index built on first use. The first caller builds it and others
// arriving meanwhile wait on the same future, so a burst of messages lists the channels once. None
// means an unknown channel, a failed build or a session that ended.
QCoro::Task<std::optional<DesktopChannelNotificationListener::ChannelEntry>>
DesktopChannelNotificationListener::entryFor(QString channelId) {
  const quint64 session = session_;
  if (!index_) {
    if (!indexBuild_) {
      // Put in place before the wait below; a second lookup then finds the build under way instead
      // of starting its own.
      auto promise = std::make_shared<QPromise<void>>();
      promise->start();
      indexBuild_ = promise->future();
      std::optional<QHash<QString, ChannelEntry>> built;
      try {
        built = co_await parts_.channels();
      } catch (const std::exception& e) {
        log::failure(logCategory(), QStringLiteral("listing the channels for toasts"), QString::fromUtf8(e.what()));
      }
      // In another session both fields were already reset, or belong to a newer build, and must be
      // left alone.
      if (session == session_) {
        index_ = std::move(built);  // a failed build is forgotten: the next lookup builds again
        indexBuild_.reset();
      }
      // Finished in every case, also after a failure or a session change, or the waiting lookups
      // would never resume.
      promise->finish();
    } else {
      QFuture<void> pending = *indexBuild_;
      co_await pending;
    }
  }
  // A lookup that waited on a failed build ends here with none; it does not build again itself.
  if (session != session_ || !index_) co_return std::nullopt;
  const auto it = index_->constFind(channelId);
  if (it == index_->constEnd()) co_return std::nullopt;
  const std::optional<ChannelEntry> entry = *it;
  co_return entry;
}

// The server's members, fetched once per session and cached. A failed fetch gives none and is not
// cached, so the next caller tries again. Failing to remember the faces does not spoil the roster.
QCoro::Task<std::optional<QList<network::ServerMember>>> DesktopChannelNotificationListener::roster(QString serverId) {
  const auto cached = rosters_.constFind(serverId);
  if (cached != rosters_.constEnd()) {
    const std::optional<QList<network::ServerMember>> known = *cached;
    co_return known;
  }
  const quint64 session = session_;
  QList<network::ServerMember> members;
  try {
    members = co_await parts_.members(serverId);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (parts_.rememberFaces) {
    try {
      co_await parts_.rememberFaces(members);
    } catch (const std::exception&) {
    }
  }
  if (session == session_) rosters_.insert(serverId, members);
  co_return members;
}

QCoro::Task<QString> DesktopChannelNotificationListener::readable(QString serverId, QString text) {
  // Most of the work below is needed only for mention tokens, so text without one returns before
  // any roster, database or role lookup.
  if (!mentions::mentionTokenRe().match(text).hasMatch()) co_return text;
  const std::optional<QList<network::ServerMember>> members = co_await roster(serverId);
  // Filled from three sources, each allowed to fail alone: names and handles from the roster,
  // deleted accounts from the face directory, roles from the cache. What is missing simply stays
  // out of the directory.
  mentions::MentionDirectory directory;
  if (members) {
    for (const network::ServerMember& m : *members) {
      directory.names.insert(m.userId, identity::resolveUserName(m.displayName, m.userId, m.username));
      if (m.username) directory.handles.insert(m.userId, *m.username);
    }
  }
  const QStringList mentioned = mentions::mentionTokenUserIds(text).values();
  QHash<QString, storage::FaceNames> faces;
  try {
    auto read = [mentioned](storage::Connection& c) {
      return storage::faceDirectoryNames(c, QStringLiteral("user"), mentioned);
    };
    faces = co_await parts_.database->run(std::move(read));
  } catch (const std::exception&) {
    faces.clear();
  }
  directory.isDeleted = [faces](const QString& id) { return faces.value(id).deleted; };
  if (parts_.cachedRoles) {
    try {
      directory.roles = co_await parts_.cachedRoles(serverId);
    } catch (const std::exception&) {
      directory.roles.clear();
    }
  }
  co_return mentions::mentionPlainText(parts_.texts(), text, directory);
}

// Tells which senders are bots by the server's roster. A cached roster may be older than a
// sender's joining, so an unknown sender causes a new fetch, but once per server and sender in a
// session.
QCoro::Task<QSet<QString>> DesktopChannelNotificationListener::botsAmong(QString serverId, QStringList senders) {
  const auto cached = rosters_.constFind(serverId);
  if (cached != rosters_.constEnd()) {
    QSet<QString> known;
    for (const network::ServerMember& m : *cached) known.insert(m.userId);
    bool marked = false;
    for (const QString& sender : senders) {
      if (known.contains(sender)) continue;
      const QString mark = serverId + QLatin1Char('/') + sender;
      if (refetchMarks_.contains(mark)) continue;
      refetchMarks_.insert(mark);
      marked = true;
    }
    // Example: a sender absent from the cached roster sets the mark "server/sender" and drops the
    // cache, so it is fetched below. If the sender is still absent next time, the mark exists and
    // the cache stays.
    if (marked) rosters_.remove(serverId);
  }
  const std::optional<QList<network::ServerMember>> members = co_await roster(serverId);
  QSet<QString> bots;
  if (!members) co_return bots;
  for (const network::ServerMember& m : *members) {
    if (m.isBot && senders.contains(m.userId)) bots.insert(m.userId);
  }
  co_return bots;
}

// The common path of plain and secret messages. The order matters: a blocked sender or unknown
// channel leaves no trace, but a line is recorded before the level is asked, so a message that
// does not notify still appears in the channel's next toast.
QCoro::Task<void> DesktopChannelNotificationListener::notify(Incoming in) {
  const quint64 session = session_;
  bool blocked = false;
  try {
    auto read = [id = in.senderId](storage::Connection& c) { return storage::isUserBlocked(c, id); };
    blocked = co_await parts_.database->run(std::move(read));
  } catch (const std::exception&) {
    blocked = false;
  }
  if (blocked || session != session_) co_return;
  const std::optional<ChannelEntry> entry = co_await entryFor(in.channelId);
  if (!entry || session != session_) co_return;
  const l10n::AppLocalizations texts = parts_.texts();
  QString shownText = in.text;
  if (in.attachmentKind) shownText = mediaNotificationStandIn(texts, in.text, *in.attachmentKind);
  shownText = co_await readable(entry->serverId, shownText);
  if (session != session_) co_return;

  std::vector<Line>& lines = recorded_[in.channelId];
  lines.push_back(Line{in.attachmentKind, in.messageId, in.rowId, in.senderId, shownText});
  // Only the newest kToastLines lines are kept, while the count below goes on rising, so the toast
  // still knows how many messages came in.
  if (static_cast<int>(lines.size()) > kToastLines) lines.erase(lines.begin());
  counts_[in.channelId] = counts_.value(in.channelId, 0) + 1;

  network::NotificationLevel level = network::NotificationLevel::everyMessage;
  const auto cachedLevel = levels_.constFind(in.channelId);
  if (cachedLevel != levels_.constEnd()) {
    level = *cachedLevel;
  } else {
    try {
      level = co_await parts_.level(in.channelId);
      // Only an answer from the service is cached. After a failure this message counts as
      // every-message and the next one asks again.
      if (session == session_) levels_.insert(in.channelId, level);
    } catch (const std::exception&) {
      level = network::NotificationLevel::everyMessage;
    }
  }
  if (session != session_) co_return;

  bool notifies = true;
  // A value here, true or false, marks a secret message. Its mention was worked out by the caller,
  // so the level alone decides; a plain message has to be searched for mentions below.
  if (in.secretMentionsMe) {
    switch (level) {
      case network::NotificationLevel::never:
        notifies = false;
        break;
      case network::NotificationLevel::mentionsOnly:
        notifies = *in.secretMentionsMe;
        break;
      default:
        notifies = true;
    }
  } else {
    // The identity with its roles is put together only for the mentions-only level, which spares
    // the roster fetch otherwise. Without a roster it holds the user id and no roles.
    std::optional<mentions::MentionIdentity> me;
    const QString own = co_await ownUserId();
    if (level == network::NotificationLevel::mentionsOnly && !own.isEmpty()) {
      mentions::MentionIdentity identity{own, {}};
      const std::optional<QList<network::ServerMember>> members = co_await roster(entry->serverId);
      if (members) {
        for (const network::ServerMember& m : *members) {
          if (m.userId == own && m.roleIds) {
            for (const QString& role : *m.roleIds) identity.roleIds.insert(role);
          }
        }
      }
      me = identity;
    }
    const bool quotesMe = !own.isEmpty() && in.quotedAuthorId == own;
    // Takes the message's own text, not the shown one, where the mention tokens have already been
    // replaced by names.
    notifies = mentions::channelMessageShouldNotify(me, level, quotesMe, in.text);
  }
  if (!notifies || session != session_) co_return;

  // The cheap screen test comes before the focus wait. A channel on screen in a focused window
  // counts as read: its lines are dropped and nothing is drawn. Without a focus check the toast is
  // drawn.
  if (parts_.viewing && parts_.viewing(in.channelId)) {
    bool focused = false;
    if (parts_.focused) focused = co_await parts_.focused();
    if (session != session_) co_return;
    if (focused) {
      markChannelViewed(in.channelId);
      co_return;
    }
  }
  co_await draw(in.channelId, *entry, !in.secretMentionsMe.has_value());
}

// Builds title and body from the lines the toast holds. With previews off, or no lines left, it
// gives the placeholder, flagged so that draw adds neither picture nor reply target.
QCoro::Task<DesktopChannelNotificationListener::ToastText> DesktopChannelNotificationListener::toastText(
    ChannelEntry entry, std::shared_ptr<Shown> shown) {
  const l10n::AppLocalizations texts = parts_.texts();
  bool previews = true;
  try {
    previews = co_await parts_.previewsOn();
  } catch (const std::exception&) {
    previews = true;
  }
  if (!previews || shown->lines.empty()) {
    const NotificationContent placeholder = NotificationPresenter::placeholder(texts);
    co_return ToastText{placeholder.title, placeholder.body, std::nullopt, true};
  }
  QStringList senders;
  for (const Line& line : shown->lines) {
    if (!senders.contains(line.senderId)) senders << line.senderId;
  }
  const QSet<QString> bots = co_await botsAmong(entry.serverId, senders);
  QHash<QString, storage::FaceNames> known;
  try {
    auto names = [senders](storage::Connection& c) {
      return storage::faceDirectoryNames(c, QStringLiteral("user"), senders);
    };
    known = co_await parts_.database->run(std::move(names));
  } catch (const std::exception&) {
    known.clear();
  }
  QStringList lines;
  // Read from the shared object after the waits, so an edit or deletion that landed meanwhile is
  // already in the text.
  for (const Line& line : shown->lines) {
    const storage::FaceNames face = known.value(line.senderId.trimmed());
    QString label = notificationName(texts, face.deleted, face.displayName, line.senderId, face.username);
    if (bots.contains(line.senderId)) label += QStringLiteral(" (bot)");
    lines << label + QStringLiteral(": ") + line.text;
  }
  const std::optional<WindowsToastBody> body = buildWindowsToastBody(texts, lines, shown->count);
  co_return ToastText{secretChannelTitle(texts, entry.channelName, entry.serverName), body ? body->body : QString(),
                      body ? body->subtitle : std::nullopt, false};
}

// Copies the recorded lines into a new Shown and draws from that. From then on the two part ways:
// new messages go to the recorded lines, and this copy changes only through edits and deletions.
QCoro::Task<void> DesktopChannelNotificationListener::draw(QString channelId, ChannelEntry entry, bool replyable) {
  auto shown = std::make_shared<Shown>();
  shown->lines = recorded_.value(channelId);
  const int lines = static_cast<int>(shown->lines.size());
  // Never less than the lines shown: 7 messages with 3 lines kept give 7, and a missing count
  // gives 3.
  shown->count = std::max(counts_.value(channelId, lines), lines);
  // Stored before the text is built, so a change arriving during the waits finds these lines, and
  // an older redraw notices that it was replaced.
  shown_.insert(channelId, shown);
  const quint64 session = session_;
  const ToastText text = co_await toastText(entry, shown);
  if (session != session_) co_return;
  const QString payload = ToastPayloadCodec::channel(channelId);
  if (text.placeholder) {
    ChannelToastContent content{replyable, text.body, channelId, payload, text.title};
    co_await gateway_->showDesktopChannel(std::move(content));
    co_return;
  }
  const std::optional<QString> picture =
      co_await notificationPicturePath(*parts_.database, network::FaceKind::server, entry.serverId);
  if (session != session_) co_return;
  std::optional<qint64> replyTo;
  // A reply answers the newest line. Lines of secret messages carry no message id, so they give no
  // target.
  if (!shown->lines.empty()) replyTo = shown->lines.back().messageId;
  ChannelToastContent content{replyable, text.body, channelId, payload, text.title, text.subtitle, picture, replyTo};
  co_await gateway_->showDesktopChannel(std::move(content));
}

// Brings a toast up to date after a change to its lines, and takes it down once the last line is
// gone.
QCoro::Task<void> DesktopChannelNotificationListener::redraw(QString channelId, ChannelEntry entry) {
  const std::shared_ptr<Shown> shown = shown_.value(channelId);
  if (!shown) co_return;
  if (shown->lines.empty()) {
    co_await gateway_->cancelChannel(channelId);
    co_return;
  }
  const ToastText text = co_await toastText(entry, shown);
  if (shown_.value(channelId) != shown) co_return;  // a newer draw took its place meanwhile
  co_await gateway_->redrawDesktopChannel(text.body, channelId, text.subtitle, text.title);
}

// The empty Shown put in below doubles as a mark: the next call for this channel finds it and
// returns, so the take-down happens at most once per channel until the state is cleared or a toast
// is drawn.
QCoro::Task<void> DesktopChannelNotificationListener::forgetEarlierToast(QString channelId) {
  if (shown_.contains(channelId)) co_return;
  // A toast an earlier session drew cannot be brought up to date: take it down.
  shown_.insert(channelId, std::make_shared<Shown>());
  co_await gateway_->cancelChannel(channelId);
}

// Applies one edit, or a deletion when there is no text, to both the recorded and the shown lines.
// The result speaks for the shown toast alone: a change that touched only recorded lines returns
// false, since there is nothing to redraw.
bool DesktopChannelNotificationListener::change(const QString& channelId,
                                                const std::function<bool(const Line&)>& matches,
                                                const std::optional<QString>& text) {
  auto recorded = recorded_.find(channelId);
  if (recorded != recorded_.end()) {
    auto it = std::find_if(recorded->begin(), recorded->end(), matches);
    if (it != recorded->end()) {
      if (!text) {
        recorded->erase(it);
        counts_[channelId] = std::max(counts_.value(channelId, 1) - 1, 0);
      } else if (it->text != *text) {
        it->text = *text;
      }
    }
  }
  const std::shared_ptr<Shown> shown = shown_.value(channelId);
  if (!shown) return false;
  auto it = std::find_if(shown->lines.begin(), shown->lines.end(), matches);
  if (it == shown->lines.end()) return false;
  if (!text) {
    shown->lines.erase(it);
    // Example: a count of 5 over 3 lines becomes 4 over 2 after a deletion. The floor keeps the
    // count from falling below the lines left.
    shown->count = std::max(shown->count - 1, static_cast<int>(shown->lines.size()));
    return true;
  }
  if (it->text == *text) return false;
  it->text = *text;
  return true;
}

// Handles an edit or a deletion (no text) of a plain message. The line is looked up first, since
// its attachment kind is needed to word an edited text the way notify worded the original.
QCoro::Task<void> DesktopChannelNotificationListener::lineChanged(QString channelId, qint64 messageId,
                                                                  std::optional<QString> text) {
  const quint64 session = session_;
  // Noted before the channel lookup can end the task, so that a reply typed into a toast later
  // does not point at the deleted message.
  if (!text) deleted_.insert(messageId);
  const std::optional<ChannelEntry> entry = co_await entryFor(channelId);
  if (!entry || session != session_) co_return;
  co_await forgetEarlierToast(channelId);
  if (session != session_) co_return;
  const auto matches = [messageId](const Line& line) { return line.messageId == messageId; };
  std::optional<Line> line;
  if (const std::shared_ptr<Shown> shown = shown_.value(channelId)) {
    auto it = std::find_if(shown->lines.begin(), shown->lines.end(), matches);
    if (it != shown->lines.end()) line = *it;
  }
  // The recorded lines are the fallback, for a message that was recorded but is in no toast, such
  // as one that did not notify.
  if (!line) {
    const std::vector<Line> recorded = recorded_.value(channelId);
    auto it = std::find_if(recorded.begin(), recorded.end(), matches);
    if (it != recorded.end()) line = *it;
  }
  if (!line) co_return;
  std::optional<QString> newText;
  if (text) {
    QString shownText = *text;
    if (line->attachmentKind) shownText = mediaNotificationStandIn(parts_.texts(), *text, *line->attachmentKind);
    newText = co_await readable(entry->serverId, shownText);
    if (session != session_) co_return;
  }
  if (change(channelId, matches, newText)) co_await redraw(channelId, *entry);
}

QCoro::Task<void> DesktopChannelNotificationListener::notifySecret(QString channelId, bool mentionsMe, QString rowId,
                                                                   QString senderId, QString text) {
  Incoming in;
  in.channelId = std::move(channelId);
  in.senderId = std::move(senderId);
  in.text = std::move(text);
  in.rowId = std::move(rowId);
  // Set even when false: its presence is what makes notify treat the message as secret and draw
  // the toast without a reply field.
  in.secretMentionsMe = mentionsMe;
  co_await notify(std::move(in));
}

// The caller names only the channel, not the row, so each secret row still held as a recorded or
// shown line is read again and compared.
QCoro::Task<void> DesktopChannelNotificationListener::secretChanged(QString channelId) {
  const quint64 session = session_;
  const std::optional<ChannelEntry> entry = co_await entryFor(channelId);
  if (!entry || session != session_) co_return;
  co_await forgetEarlierToast(channelId);
  if (session != session_) co_return;
  QStringList rowIds;
  for (const Line& line : recorded_.value(channelId)) {
    if (line.rowId && !rowIds.contains(*line.rowId)) rowIds << *line.rowId;
  }
  if (const std::shared_ptr<Shown> shown = shown_.value(channelId)) {
    for (const Line& line : shown->lines) {
      if (line.rowId && !rowIds.contains(*line.rowId)) rowIds << *line.rowId;
    }
  }
  bool changed = false;
  for (const QString& rowId : rowIds) {
    std::optional<storage::Message> stored;
    try {
      auto read = [rowId](storage::Connection& c) { return storage::messageById(c, rowId); };
      stored = co_await parts_.database->run(std::move(read));
    } catch (const std::exception&) {
      // A failed read says nothing about the message, so its line stays as it is.
      continue;
    }
    std::optional<QString> newText;
    // A row that is gone or marked deleted leaves the new text empty of a value, and change then
    // removes its line.
    if (stored && !stored->deletedBy) newText = co_await readable(entry->serverId, stored->content);
    if (session != session_) co_return;
    const auto matches = [rowId](const Line& line) { return line.rowId == rowId; };
    // The call stands left of the ||, so it runs for each row; the other way round, the first
    // change would keep later rows from being updated.
    changed = change(channelId, matches, newText) || changed;
  }
  if (changed) co_await redraw(channelId, *entry);
}

// When the screen changes, channels that are now in view and have counted messages are marked as
// viewed, provided the window is focused.
void DesktopChannelNotificationListener::onScreenChanged() {
  if (!parts_.viewing) return;
  QStringList seen;
  for (auto it = counts_.cbegin(); it != counts_.cend(); ++it) {
    if (parts_.viewing(it.key())) seen << it.key();
  }
  if (seen.isEmpty()) return;
  auto run = [](DesktopChannelNotificationListener* self, quint64 session, QStringList channels) -> QCoro::Task<void> {
    // Without a focus check the window counts as focused here, so being on screen is enough.
    bool focused = !self->parts_.focused;
    if (self->parts_.focused) focused = co_await self->parts_.focused();
    if (!focused || session != self->session_) co_return;
    // Only what is still on screen now that focus is known.
    for (const QString& channel : channels) {
      if (self->parts_.viewing(channel)) self->markChannelViewed(channel);
    }
  };
  runDetached(QStringLiteral("a channel back on screen"), run(this, session_, std::move(seen)));
}

// Starts the next toast from nothing. The shown lines stay, so an edit or deletion can still reach
// a toast that was already drawn.
void DesktopChannelNotificationListener::markChannelViewed(const QString& channelId) {
  recorded_.remove(channelId);
  counts_.remove(channelId);
}

QCoro::Task<void> DesktopChannelNotificationListener::sendReply(Held reply) {
  std::optional<qint64> replyTo = reply.replyTo;
  // The message was deleted after the toast was drawn; the reply goes out without a quote.
  if (replyTo && deleted_.contains(*replyTo)) replyTo.reset();
  try {
    parts_.send(reply.channelId, parts_.newId(), reply.text, replyTo);
    co_return;
  } catch (const std::exception& e) {
    log::failure(logCategory(), QStringLiteral("sending a channel toast's reply"), QString::fromUtf8(e.what()));
  }
  // Reached only when sending threw, since success returned above. It stands outside the catch
  // block because the retry toast has to be awaited.
  const QString retryId = parts_.newId();
  // At the limit the oldest reply makes room. Its retry toast may still be pressed, but
  // handleRetry then finds nothing and returns.
  if (static_cast<int>(held_.size()) >= kHeldReplies) held_.erase(held_.begin());
  held_.emplace_back(retryId, reply);
  co_await gateway_->showDesktopRetry(reply.text, retryId);
}

QCoro::Task<void> DesktopChannelNotificationListener::handleReply(QString channelId, QString text,
                                                                  std::optional<qint64> replyTo) {
  Held reply{std::move(channelId), replyTo, std::move(text)};
  co_await sendReply(std::move(reply));
}

QCoro::Task<void> DesktopChannelNotificationListener::handleRetry(QString retryId) {
  auto it = std::find_if(held_.begin(), held_.end(), [&](const auto& held) { return held.first == retryId; });
  if (it == held_.end()) co_return;
  // Copied and removed before sending: the erase ends the iterator, and a second press of the same
  // toast finds nothing to send twice. If sending fails again, the reply is held under a new id
  // with a new toast.
  Held reply = it->second;
  held_.erase(it);
  co_await sendReply(std::move(reply));
}

}  // namespace ravok::notifications
