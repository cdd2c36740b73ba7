/*
 * Turns typed calls into REST requests on the shared ApiClient and reads the JSON replies back
 * into records. Most coroutines follow one path: build the route from the helpers below, await
 * api_.call once, then hand the reply object to a record's reader, while calls without a result
 * await the request and drop the reply. Arguments are taken by value because a coroutine's frame
 * must own them across co_await. The roster reading differs: it walks pages by cursor, keeps one
 * request running ahead of the page being read, and checks after each wait that its ServerApi
 * still exists.
 */
#include "core/network/server_api.h"

#include <QSet>

#include <qcoro/qcorotimer.h>

#include "core/network/resource_support.h"

namespace ravok::network {

using namespace json;

namespace {

QString serverPath(const QString& serverId) { return QStringLiteral("/v1/servers/") + seg(serverId); }
QString channelPath(const QString& channelId) { return QStringLiteral("/v1/channels/") + seg(channelId); }
QString memberPath(const QString& serverId, const QString& userId) {
  return serverPath(serverId) + QStringLiteral("/members/") + seg(userId);
}

// An entry that ChannelSummary::fromJson cannot turn into a summary is left out instead of failing
// the reply, so the result may be shorter than the list the service sent.
QList<ChannelSummary> channelsOf(const QJsonObject& o) {
  QList<ChannelSummary> out;
  for (const QJsonObject& e : objects(o, QStringLiteral("channels"))) {
    if (auto c = ChannelSummary::fromJson(e)) out.append(*c);
  }
  return out;
}

QList<Role> rolesOf(const QJsonObject& o) { return listOf<Role>(o, QStringLiteral("roles"), &Role::fromJson); }

// A reply without a usable reader list becomes an error here, so a caller cannot mistake it for a
// channel that has no readers.
ReaderList readersOf(const QJsonObject& o) {
  auto list = ReaderList::maybeFrom(o);
  if (!list) throw ReplyFormatError(QStringLiteral("reply member \"readers\" is not a list"));
  return *list;
}

}  // namespace

QCoro::Task<QList<ServerSummary>> ServerApi::listServers() {
  const ApiReply reply = co_await api_.call("GET", QStringLiteral("/v1/servers"));
  co_return listOf<ServerSummary>(replyObject(reply), QStringLiteral("servers"), &ServerSummary::fromJson);
}

QCoro::Task<ServerSummary> ServerApi::createServer(QString name) {
  const QJsonObject payload{{QStringLiteral("name"), name}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/servers"), payload);
  co_return ServerSummary::fromJson(replyObject(reply));
}

QCoro::Task<void> ServerApi::deleteServer(QString serverId) { co_await api_.call("DELETE", serverPath(serverId)); }

// The word "me" takes the place of a user id in the member route, so the caller need not know its
// own id.
QCoro::Task<void> ServerApi::leaveServer(QString serverId) {
  co_await api_.call("DELETE", serverPath(serverId) + QStringLiteral("/members/me"));
}

QCoro::Task<QList<ChannelSummary>> ServerApi::listChannels(QString serverId) {
  const ApiReply reply = co_await api_.call("GET", serverPath(serverId) + QStringLiteral("/channels"));
  co_return channelsOf(replyObject(reply));
}

// An empty optional means the reply's record could not be read as a channel, not that the service
// refused: a refusal is thrown by the awaited call before this result is formed.
QCoro::Task<std::optional<ChannelSummary>> ServerApi::createChannel(QString serverId, ChannelKind kind, QString name,
                                                                    QStringList readerIds) {
  QJsonObject body{{QStringLiteral("kind"), wireName(kind)}, {QStringLiteral("name"), name}};
  // For a secret channel the key is sent even when the list is empty; for other kinds the ids
  // passed in are ignored.
  if (kind == ChannelKind::secret) body.insert(QStringLiteral("reader_ids"), jsonArray(readerIds));
  const ApiReply reply = co_await api_.call("POST", serverPath(serverId) + QStringLiteral("/channels"), body);
  co_return ChannelSummary::fromJson(replyObject(reply));
}

QCoro::Task<std::optional<ChannelSummary>> ServerApi::renameChannel(QString channelId, QString name) {
  const QJsonObject payload{{QStringLiteral("name"), name}};
  const ApiReply reply = co_await api_.call("PATCH", channelPath(channelId), payload);
  co_return ChannelSummary::fromJson(replyObject(reply));
}

QCoro::Task<void> ServerApi::deleteChannel(QString channelId) { co_await api_.call("DELETE", channelPath(channelId)); }

// The position of an id in channelIds is the order sent. The result comes from the reply rather
// than from the argument, so it shows the order the service answered with.
QCoro::Task<QList<ChannelSummary>> ServerApi::reorderChannels(QString serverId, QStringList channelIds) {
  const QJsonObject payload{{QStringLiteral("channel_ids"), jsonArray(channelIds)}};
  const ApiReply reply = co_await api_.call("PATCH", serverPath(serverId) + QStringLiteral("/channels/order"), payload);
  co_return channelsOf(replyObject(reply));
}

QCoro::Task<QList<Role>> ServerApi::listRoles(QString serverId) {
  const ApiReply reply = co_await api_.call("GET", serverPath(serverId) + QStringLiteral("/roles"));
  co_return rolesOf(replyObject(reply));
}

QCoro::Task<Role> ServerApi::createRole(QString serverId, QString name, std::optional<qint64> color,
                                        Permissions permissions, bool displaySeparately, bool mentionable) {
  // All five keys are sent on creation. A role without a colour gets an explicit null, whereas
  // editRole uses a left-out key to say that the colour is not being edited.
  const QJsonObject body{
      {QStringLiteral("name"), name},
      {QStringLiteral("color"), color ? QJsonValue(*color) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("permissions"), jsonArray(permissions.wire())},
      {QStringLiteral("display_separately"), displaySeparately},
      {QStringLiteral("mentionable"), mentionable},
  };
  const ApiReply reply = co_await api_.call("POST", serverPath(serverId) + QStringLiteral("/roles"), body);
  co_return Role::fromJson(replyObject(reply));
}

QCoro::Task<Role> ServerApi::editRole(QString serverId, QString roleId, std::optional<QString> name,
                                      std::optional<ColorEdit> color, Permissions permissions,
                                      std::optional<bool> displaySeparately, std::optional<bool> mentionable) {
  QJsonObject body;
  if (name) body.insert(QStringLiteral("name"), *name);
  // The colour has three cases. No ColorEdit leaves the key out, a ColorEdit with an empty colour
  // sends null, and a ColorEdit holding 255 sends the number 255. Folding the two optionals into
  // one would lose the difference between not touching the colour and clearing it.
  if (color) {
    body.insert(QStringLiteral("color"), color->color ? QJsonValue(*color->color) : QJsonValue(QJsonValue::Null));
  }
  // This parameter is not optional, so a caller that changes only the name must still pass the set
  // the role is to have.
  body.insert(QStringLiteral("permissions"), jsonArray(permissions.wire()));
  if (displaySeparately) body.insert(QStringLiteral("display_separately"), *displaySeparately);
  if (mentionable) body.insert(QStringLiteral("mentionable"), *mentionable);
  const ApiReply reply =
      co_await api_.call("PATCH", serverPath(serverId) + QStringLiteral("/roles/") + seg(roleId), body);
  co_return Role::fromJson(replyObject(reply));
}

QCoro::Task<void> ServerApi::deleteRole(QString serverId, QString roleId) {
  co_await api_.call("DELETE", serverPath(serverId) + QStringLiteral("/roles/") + seg(roleId));
}

QCoro::Task<QList<Role>> ServerApi::reorderRoles(QString serverId, QStringList roleIds) {
  const QJsonObject payload{{QStringLiteral("role_ids"), jsonArray(roleIds)}};
  const ApiReply reply = co_await api_.call("PATCH", serverPath(serverId) + QStringLiteral("/roles/order"), payload);
  co_return rolesOf(replyObject(reply));
}

namespace {

// Members of a roster page read per turn of the event loop.
constexpr qsizetype kRosterTurn = 100;

// Lets a page asked for in vain finish, its answer unread.
QCoro::Task<void> letFinish(std::optional<QCoro::Task<ApiReply>>& pending) {
  if (!pending) co_return;
  QCoro::Task<ApiReply> abandoned = std::move(*pending);
  pending.reset();
  // Whatever the abandoned request throws is dropped, since the caller is about to rethrow the
  // failure that came first and this one must not replace it.
  try {
    co_await std::move(abandoned);
  } catch (...) {
  }
}

}  // namespace

// Each pass awaits one page, takes its cursor, starts the request for the next page and only then
// reads the members. Records keep the order in which their users were first seen, and placeOf maps
// a user id to its index in members. Those indexes stay valid because entries are appended or
// overwritten but not removed. An error on any page fails the whole call, so a partial roster is
// not returned.
QCoro::Task<QList<ServerMember>> ServerApi::listMembers(QString serverId) {
  QList<ServerMember> members;
  QHash<QString, qsizetype> placeOf;
  QSet<QString> seenCursors;
  const QString path = serverPath(serverId) + QStringLiteral("/members");
  // The reading outlives no reader: a roster read while the app is taken down stops at its next turn.
  const std::weak_ptr<const bool> alive = alive_;
  const auto gone = [&alive, &serverId] {
    if (alive.expired()) throw std::runtime_error(("the roster of " + serverId + " lost its reader").toStdString());
  };
  // A QCoro task starts running when it is created, so calling this already begins the request and
  // awaiting the task only collects the reply. It goes through this, so after any wait gone() must
  // have passed before it is called.
  const auto pageAfter = [this, &path](const std::optional<QString>& cursor) {
    QueryList query{{QStringLiteral("limit"), QString::number(kRosterPageSize)}};
    if (cursor) query.append({QStringLiteral("after"), *cursor});
    return api_.call("GET", path, std::nullopt, query);
  };
  // The next page is asked for as soon as a page names it, and the page's members are read while
  // the service makes the next one, in short turns of the event loop (the request goes out at the
  // first turn: its token comes back through the loop). With a core to spare that hides the
  // reading behind the service's work, and no turn holds the loop for long.
  std::optional<QCoro::Task<ApiReply>> pending = pageAfter(std::nullopt);
  for (int page = 1;; ++page) {
    // The task is moved out and the optional reset, because a moved-from task would still make
    // pending look occupied. From here on a filled pending means exactly one thing: the request
    // for the following page is under way.
    QCoro::Task<ApiReply> current = std::move(*pending);
    pending.reset();
    // This wait stands outside the try block because pending is empty at this point. If the
    // request fails, there is nothing to let finish and the error can go straight to the caller.
    const ApiReply reply = co_await std::move(current);
    bool more = false;
    // C++ does not allow co_await inside a catch handler, so the error is stored here and dealt
    // with after the block.
    std::exception_ptr failure;
    try {
      // The ServerApi may have been destroyed during the wait above, and pageAfter below uses it.
      gone();
      const QJsonObject o = replyObject(reply);
      const QJsonValue next = o.value(QStringLiteral("next_cursor"));
      // A cursor that is missing, null, not a string or empty marks the last page.
      more = next.isString() && !next.toString().isEmpty();
      if (more) {
        // Both tests apply only when a further page is named. Page 500 may therefore be the last
        // one and succeed, which at 500 members a page allows 250,000 records, while a page 500
        // that names another cursor throws. The repeated cursor test catches a circle of pages
        // long before that limit.
        if (seenCursors.contains(next.toString()) || page >= kRosterPageLimit) {
          throw std::runtime_error(("the roster of " + serverId + " did not end").toStdString());
        }
        seenCursors.insert(next.toString());
        // Started before the member list is examined, so an error from here to the end of the page
        // can leave a request running; the failure branch below waits for it.
        pending = pageAfter(next.toString());
      }
      const QList<QJsonObject> listed = objects(o, QStringLiteral("members"));
      for (qsizetype i = 0; i < listed.size(); ++i) {
        // A turn of the loop first, which sends the next page's request; then one per batch.
        if (i % kRosterTurn == 0 && (pending || i > 0)) {
          // A zero-length sleep still resumes through the event loop, so other events get their
          // turn. The owner may be destroyed in that time, hence the check that follows.
          co_await QCoro::sleepFor(std::chrono::milliseconds(0));
          gone();
        }
        ServerMember m = ServerMember::fromJson(listed[i]);
        // A member listed again keeps its place and takes the newer record.
        if (auto it = placeOf.constFind(m.userId); it != placeOf.constEnd()) {
          members[*it] = std::move(m);
        } else {
          // The index is the size before the append, and the id is stored before m is moved from;
          // swapping these two lines would break both.
          placeOf.insert(m.userId, members.size());
          members.append(std::move(m));
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // The caller sees the error only after the request that ran ahead has ended. With nothing
    // pending, letFinish returns at once.
    if (failure) {
      co_await letFinish(pending);
      std::rethrow_exception(failure);
    }
    // When more is true, pending was filled in this pass, which is what lets the next pass
    // dereference it without a test.
    if (!more) co_return members;
  }
}

QCoro::Task<void> ServerApi::kickMember(QString serverId, QString userId) {
  co_await api_.call("DELETE", memberPath(serverId, userId));
}

QCoro::Task<void> ServerApi::banMember(QString serverId, QString userId) {
  co_await api_.call("POST", memberPath(serverId, userId) + QStringLiteral("/ban"));
}

// A ban is created under the member's path but lifted under the server's bans, so memberPath does
// not serve here.
QCoro::Task<void> ServerApi::unbanMember(QString serverId, QString userId) {
  co_await api_.call("DELETE", serverPath(serverId) + QStringLiteral("/bans/") + seg(userId));
}

QCoro::Task<QList<ServerBan>> ServerApi::listBans(QString serverId) {
  const ApiReply reply = co_await api_.call("GET", serverPath(serverId) + QStringLiteral("/bans"));
  co_return listOf<ServerBan>(replyObject(reply), QStringLiteral("bans"), &ServerBan::fromJson);
}

QCoro::Task<void> ServerApi::assignRole(QString serverId, QString userId, QString roleId) {
  co_await api_.call("PUT", memberPath(serverId, userId) + QStringLiteral("/roles/") + seg(roleId));
}

QCoro::Task<void> ServerApi::removeRole(QString serverId, QString userId, QString roleId) {
  co_await api_.call("DELETE", memberPath(serverId, userId) + QStringLiteral("/roles/") + seg(roleId));
}

QCoro::Task<void> ServerApi::transferOwnership(QString serverId, QString newOwnerId) {
  const QJsonObject payload{{QStringLiteral("new_owner_id"), newOwnerId}};
  co_await api_.call("POST", serverPath(serverId) + QStringLiteral("/transfer"), payload);
}

// Muting and unmuting share one path: PUT sets the mute and DELETE takes it away.
QCoro::Task<void> ServerApi::voiceMuteMember(QString serverId, QString userId) {
  co_await api_.call("PUT", memberPath(serverId, userId) + QStringLiteral("/voice-mute"));
}

QCoro::Task<void> ServerApi::voiceUnmuteMember(QString serverId, QString userId) {
  co_await api_.call("DELETE", memberPath(serverId, userId) + QStringLiteral("/voice-mute"));
}

QCoro::Task<void> ServerApi::voiceDisconnectMember(QString serverId, QString userId) {
  co_await api_.call("POST", memberPath(serverId, userId) + QStringLiteral("/voice-disconnect"));
}

QCoro::Task<void> ServerApi::voiceMoveMember(QString serverId, QString userId, QString channelId) {
  const QJsonObject payload{{QStringLiteral("channel_id"), channelId}};
  co_await api_.call("POST", memberPath(serverId, userId) + QStringLiteral("/voice-move"), payload);
}

QCoro::Task<QJsonObject> ServerApi::botAddScreen(QString botName) {
  const ApiReply reply =
      co_await api_.call("GET", QStringLiteral("/v1/bots/") + seg(botName) + QStringLiteral("/add-screen"));
  co_return replyObject(reply);
}

QCoro::Task<void> ServerApi::addBot(QString serverId, QString botId, Permissions permissions,
                                    std::optional<bool> readAll) {
  QJsonObject body{{QStringLiteral("bot_id"), botId}, {QStringLiteral("permissions"), jsonArray(permissions.wire())}};
  // Not given and false differ on the wire: an empty optional sends no key, while false sends
  // "read_all" as false.
  if (readAll) body.insert(QStringLiteral("read_all"), *readAll);
  co_await api_.call("POST", serverPath(serverId) + QStringLiteral("/bots"), body);
}

QCoro::Task<void> ServerApi::setBotReadAll(QString serverId, QString botId, bool readAll) {
  const QJsonObject payload{{QStringLiteral("read_all"), readAll}};
  co_await api_.call("PUT", serverPath(serverId) + QStringLiteral("/bots/") + seg(botId) + QStringLiteral("/read-all"),
                     payload);
}

QCoro::Task<QStringList> ServerApi::channelReadAllBots(QString channelId) {
  const ApiReply reply = co_await api_.call("GET", channelPath(channelId) + QStringLiteral("/read-all-bots"));
  // A "bots" member that textList cannot read gives an empty list here, not an error, unlike the
  // reader lists above.
  co_return textList(replyObject(reply).value(QStringLiteral("bots"))).value_or(QStringList());
}

QCoro::Task<QList<ChannelOverride>> ServerApi::listChannelOverrides(QString channelId) {
  const ApiReply reply = co_await api_.call("GET", channelPath(channelId) + QStringLiteral("/overrides"));
  const QJsonObject o = replyObject(reply);
  QList<ChannelOverride> out;
  const QJsonValue list = o.value(QStringLiteral("overrides"));
  // A missing or null member counts as a channel without overrides. Any other value that is not an
  // array is handed to objects() only for the error it raises; its result is not used.
  if (!list.isArray() && !list.isUndefined() && !list.isNull()) objects(o, QStringLiteral("overrides"));  // fails
  for (const QJsonValue& e : list.toArray()) {
    if (auto ov = ChannelOverride::maybeFrom(e)) out.append(*ov);
  }
  co_return out;
}

// The target's kind and id form the path and the two permission lists the body. Both lists are
// sent even when empty, so the caller passes the whole override and not a change to it.
QCoro::Task<void> ServerApi::setChannelOverride(QString channelId, ChannelOverride override_) {
  const QString path = channelPath(channelId) + QStringLiteral("/overrides/") + wireName(override_.targetKind) +
                       QLatin1Char('/') + seg(override_.targetId);
  const QJsonObject payload{{QStringLiteral("allow"), jsonArray(override_.allow.wire())},
                            {QStringLiteral("deny"), jsonArray(override_.deny.wire())}};
  co_await api_.call("PUT", path, payload);
}

QCoro::Task<void> ServerApi::deleteChannelOverride(QString channelId, OverrideTarget targetKind, QString targetId) {
  co_await api_.call("DELETE", channelPath(channelId) + QStringLiteral("/overrides/") + wireName(targetKind) +
                                   QLatin1Char('/') + seg(targetId));
}

QCoro::Task<ReaderList> ServerApi::addChannelReaders(QString channelId, QStringList userIds) {
  const QJsonObject payload{{QStringLiteral("user_ids"), jsonArray(userIds)}};
  const ApiReply reply = co_await api_.call("POST", channelPath(channelId) + QStringLiteral("/readers"), payload);
  co_return readersOf(replyObject(reply));
}

QCoro::Task<ReaderList> ServerApi::removeChannelReader(QString channelId, QString userId) {
  const ApiReply reply =
      co_await api_.call("DELETE", channelPath(channelId) + QStringLiteral("/readers/") + seg(userId));
  co_return readersOf(replyObject(reply));
}

// Each bound that is set is sent as it stands, and which of them go together is left to the
// caller. With before 900 and limit 50 the query holds before=900 and limit=50; with no bound it
// holds the limit alone.
QCoro::Task<QList<ChannelMessage>> ChannelApi::history(QString channelId, int limit, std::optional<qint64> before,
                                                       std::optional<qint64> after, std::optional<qint64> around) {
  QueryList query;
  if (before) query.append({QStringLiteral("before"), QString::number(*before)});
  if (after) query.append({QStringLiteral("after"), QString::number(*after)});
  if (around) query.append({QStringLiteral("around"), QString::number(*around)});
  query.append({QStringLiteral("limit"), QString::number(limit)});
  const ApiReply reply =
      co_await api_.call("GET", channelPath(channelId) + QStringLiteral("/messages"), std::nullopt, query);
  co_return listOf<ChannelMessage>(replyObject(reply), QStringLiteral("messages"), &ChannelMessage::fromJson);
}

QCoro::Task<QList<ChannelReactors>> ChannelApi::reactors(QString channelId, qint64 messageId) {
  const ApiReply reply = co_await api_.call("GET", channelPath(channelId) + QStringLiteral("/messages/") +
                                                       QString::number(messageId) + QStringLiteral("/reactions"));
  co_return ChannelReactors::listFrom(replyObject(reply).value(QStringLiteral("reactions")));
}

}  // namespace ravok::network
