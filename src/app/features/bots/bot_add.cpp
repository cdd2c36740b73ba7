/*
 * Reads the reply that describes a bot and the servers it could join, and drives the screen on
 * which a user picks a server, ticks permissions and adds the bot. A reply is parsed into a
 * BotAddScreen, merged by applied() into the current BotAddProgress and published as the cubit's
 * next state. The requests are coroutines that may outlive the cubit, so they hold a QPointer to
 * it and test that after waiting. Errors are kept as exception pointers in the state, and the
 * functions at the end turn server states and refusals into text. Nothing is requested until
 * load() runs, and the user's actions depend on the screen it stores.
 */
#include "features/bots/bot_add.h"

#include <QJsonArray>
#include <QPointer>

#include "core/base/json_read.h"
#include "core/identity/user_label.h"
#include "core/network/api_exception.h"

namespace ravok::bots {

namespace {

using network::Permission;
using network::Permissions;

QJsonObject objectOrEmpty(const QJsonValue& value) { return value.isObject() ? value.toObject() : QJsonObject(); }

// A missing key, the text "true" and the number 1 count as false, so a right is shown only when
// the reply states it as a JSON boolean.
bool literalTrue(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isBool() && v.toBool();
}

}  // namespace

BotFace BotFace::fromJson(const QJsonObject& o) {
  BotFace face;
  face.userId = json::optText(o, QStringLiteral("user_id"), QString());
  face.username = json::optText(o, QStringLiteral("username"));
  face.displayName = json::optText(o, QStringLiteral("display_name"));
  face.avatar = json::optText(o, QStringLiteral("avatar"));
  face.about = json::optText(o, QStringLiteral("about"));
  return face;
}

QString BotFace::name() const { return identity::resolveUserName(displayName, userId, username); }

// The match is exact and case-sensitive. A non-string or a word outside the table becomes unknown,
// so a new state on the wire does not make parsing fail.
BotAddState parseBotAddState(const QJsonValue& value) {
  static const std::pair<const char*, BotAddState> kStates[] = {{"ok", BotAddState::ok},
                                                                {"already_added", BotAddState::alreadyAdded},
                                                                {"banned", BotAddState::banned},
                                                                {"bots_full", BotAddState::botsFull},
                                                                {"roles_full", BotAddState::rolesFull}};
  if (!value.isString()) return BotAddState::unknown;
  const QString text = value.toString();
  for (const auto& [wire, state] : kStates) {
    if (text == QLatin1String(wire)) return state;
  }
  return BotAddState::unknown;
}

BotAddServer BotAddServer::fromJson(const QJsonObject& o) {
  BotAddServer server;
  server.id = json::optText(o, QStringLiteral("id"), QString());
  server.name = json::optText(o, QStringLiteral("name"), QString());
  server.state = parseBotAddState(o.value(QLatin1String("state")));
  // An unreadable set becomes the empty set, which leaves defaultTicks nothing to tick for this
  // server.
  server.grantable = Permissions::maybeFrom(o.value(QLatin1String("grantable"))).value_or(Permissions());
  server.canUnban = literalTrue(o, "can_unban");
  return server;
}

BotAddScreen BotAddScreen::fromJson(const QJsonObject& o) {
  BotAddScreen screen;
  screen.bot = BotFace::fromJson(objectOrEmpty(o.value(QLatin1String("bot"))));
  screen.ask = network::BotAsk::fromJson(objectOrEmpty(o.value(QLatin1String("ask"))));
  screen.addable = literalTrue(o, "addable");
  screen.canAdd = literalTrue(o, "can_add");
  const QJsonValue servers = o.value(QLatin1String("servers"));
  // An absent or null list is read as no servers. Another type throws, and load() catches that
  // like a failed request.
  if (!servers.isUndefined() && !servers.isNull() && !servers.isArray()) {
    throw ReplyFormatError(QStringLiteral("servers is not a list"));
  }
  for (const QJsonValue& entry : servers.toArray()) {
    if (entry.isObject()) screen.servers.append(BotAddServer::fromJson(entry.toObject()));
  }
  return screen;
}

// The pointer leads into this object's own screen, so it must not be used after that screen is
// replaced or the object is gone.
const BotAddServer* BotAddProgress::server() const {
  if (!screen || !serverId) return nullptr;
  for (const BotAddServer& s : screen->servers) {
    if (s.id == *serverId) return &s;
  }
  return nullptr;
}

// The two exception pointers compare by identity: two separate failures with the same text still
// make the states differ.
bool BotAddProgress::operator==(const BotAddProgress& other) const {
  return screen == other.screen && failure == other.failure && serverId == other.serverId && ticked == other.ticked &&
         onReadAll == other.onReadAll && readAll == other.readAll && busy == other.busy && refusal == other.refusal;
}

// Tries the wanted server if it is pickable, then the first one in state ok, then the first
// pickable one. A wanted id that has left the list simply falls through to the later choices. The
// result points into the given list, or is null when nothing can be picked.
const BotAddServer* pickServerFor(const QList<BotAddServer>& servers, const std::optional<QString>& want) {
  if (want) {
    for (const BotAddServer& s : servers) {
      if (s.id == *want && pickable(s.state)) return &s;
    }
  }
  for (const BotAddServer& s : servers) {
    if (s.state == BotAddState::ok) return &s;
  }
  for (const BotAddServer& s : servers) {
    if (pickable(s.state)) return &s;
  }
  return nullptr;
}

// Ticks the overlap of both sets: if the bot asks for A and B and the user may grant B and C, only
// B is ticked.
Permissions defaultTicks(const network::BotAsk& ask, const BotAddServer& server) {
  Permissions ticks;
  for (const Permission p : network::kAllPermissions) {
    if (ask.permissions.has(p) && server.grantable.has(p)) ticks = ticks.with(p);
  }
  return ticks;
}

BotAddCubit::BotAddCubit(BotAddService& api, QString botName, std::optional<QString> preferredServerId,
                         std::function<void(const BotFace&)> remember, QObject* parent)
    : Cubit(QStringLiteral("BotAddCubit"), BotAddProgress{}, parent),
      api_(api),
      botName_(std::move(botName)),
      preferredServerId_(std::move(preferredServerId)),
      remember_(std::move(remember)) {}

// Edits a copy of the latest state, so fields the change does not touch keep their values. After
// the cubit is closed it does nothing.
void BotAddCubit::emitWith(const std::function<void(BotAddProgress&)>& change) {
  if (isClosed()) return;
  BotAddProgress next = state();
  change(next);
  setState(std::move(next));
}

// Computes the next state without publishing it. The server already chosen outranks the preferred
// one from the constructor. If the choice moves to another server, the ticks start again from the
// defaults.
BotAddProgress BotAddCubit::applied(const BotAddProgress& current, const BotAddScreen& fresh) const {
  const std::optional<QString> want = current.serverId ? current.serverId : preferredServerId_;
  const BotAddServer* picked = pickServerFor(fresh.servers, want);
  BotAddProgress next = current;
  if (!picked) {
    next.ticked = {};
  } else if (current.serverId == picked->id) {
    // A re-read keeps the ticks the server still lets the user grant and the bot still asks for.
    Permissions kept;
    // With A and B ticked, A and C grantable and all three asked for, only A stays. C is not
    // ticked anew, because the user may have cleared it.
    for (const Permission p : network::kAllPermissions) {
      if (current.ticked.has(p) && picked->grantable.has(p) && fresh.ask.permissions.has(p)) kept = kept.with(p);
    }
    next.ticked = kept;
  } else {
    next.ticked = defaultTicks(fresh.ask, *picked);
  }
  next.serverId = picked ? std::optional<QString>(picked->id) : std::nullopt;
  next.screen = fresh;
  // The refusal is left alone here, so the reason for a failed add stays visible after the re-read
  // that add() starts.
  next.failure = nullptr;
  return next;
}

// A failure before the first screen goes to failure; once a screen exists it goes to refusal and
// the screen stays usable.
QCoro::Task<void> BotAddCubit::load() {
  QPointer<BotAddCubit> self(this);
  std::optional<BotAddScreen> fresh;
  std::exception_ptr failure;
  try {
    const QJsonObject reply = co_await api_.botAddScreen(botName_);
    fresh = BotAddScreen::fromJson(reply);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || isClosed()) co_return;
  if (!fresh) {
    emitWith([&failure](BotAddProgress& s) {
      if (s.screen) {
        s.refusal = failure;
      } else {
        s.failure = failure;
      }
    });
    co_return;
  }
  if (remember_) remember_(fresh->bot);
  // The state is read after the wait, so ticks changed while the request was running are taken
  // into account.
  setState(applied(state(), *fresh));
}

void BotAddCubit::retry() {
  emitWith([](BotAddProgress& s) { s.failure = nullptr; });
  launch(QStringLiteral("load"), load());
}

// Choosing the current server again is ignored, which keeps its ticks, and the choice is locked
// while a request is busy.
void BotAddCubit::pickServer(const std::optional<QString>& serverId) {
  const BotAddProgress& now = state();
  if (!now.screen || !serverId || now.serverId == serverId || now.busy) return;
  for (const BotAddServer& s : now.screen->servers) {
    if (s.id != *serverId || !pickable(s.state)) continue;
    const Permissions ticks = defaultTicks(now.screen->ask, s);
    emitWith([&](BotAddProgress& next) {
      next.serverId = serverId;
      next.ticked = ticks;
      next.refusal = nullptr;
    });
    // The loop walks the list inside the state that was just replaced, so it must not continue.
    return;
  }
}

void BotAddCubit::toggle(Permission permission) {
  emitWith([permission](BotAddProgress& s) {
    s.ticked = s.ticked.has(permission) ? s.ticked.without(permission) : s.ticked.with(permission);
  });
}

void BotAddCubit::showReadAll() {
  emitWith([](BotAddProgress& s) { s.onReadAll = true; });
}

void BotAddCubit::backFromReadAll() {
  emitWith([](BotAddProgress& s) { s.onReadAll = false; });
}

// The answer is kept when the server changes or the screen is read again.
void BotAddCubit::answerReadAll(bool answer) {
  emitWith([answer](BotAddProgress& s) { s.readAll = answer; });
}

// Works on a copy of the state, so the server pointer stays valid across the wait and later taps
// do not alter what is sent. Gives the server's id on success and nothing otherwise.
QCoro::Task<std::optional<QString>> BotAddCubit::add() {
  QPointer<BotAddCubit> self(this);
  const BotAddProgress now = state();
  const BotAddServer* server = now.server();
  if (!now.screen || !server) co_return std::nullopt;
  const QString serverId = server->id;
  const QString botId = now.screen->bot.userId;
  // A bot that does not ask to read everything gets no value at all; one that asks but got no
  // answer from the user is sent false.
  const std::optional<bool> readAll =
      now.screen->ask.readAll ? std::optional<bool>(now.readAll.value_or(false)) : std::nullopt;
  emitWith([](BotAddProgress& s) {
    s.busy = true;
    s.refusal = nullptr;
  });
  std::exception_ptr failure;
  try {
    co_await api_.addBot(serverId, botId, now.ticked, readAll);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (self && !isClosed()) {
      emitWith([&failure](BotAddProgress& s) {
        s.busy = false;
        s.onReadAll = false;
        s.refusal = failure;
      });
      // The refusal may mean the shown states are out of date, so the servers are read again.
      launch(QStringLiteral("load"), load());
    }
    co_return std::nullopt;
  }
  if (self) emitWith([](BotAddProgress& s) { s.busy = false; });
  // The id is returned even if the cubit is gone by now, since the bot has been added.
  co_return std::optional<QString>(serverId);
}

// The server is taken by value because the re-read replaces the list it came from. Busy stays set
// until that re-read ends, so pickServer() ignores choices meanwhile.
QCoro::Task<void> BotAddCubit::unban(BotAddServer server) {
  QPointer<BotAddCubit> self(this);
  if (!state().screen) co_return;
  const QString botId = state().screen->bot.userId;
  emitWith([](BotAddProgress& s) {
    s.busy = true;
    s.refusal = nullptr;
  });
  std::exception_ptr failure;
  try {
    co_await api_.unbanMember(server.id, botId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    emitWith([&failure](BotAddProgress& s) { s.refusal = failure; });
  } else {
    co_await load();
    // The cubit may also have been destroyed during the nested load, so the pointer is tested a
    // second time.
    if (!self) co_return;
  }
  emitWith([](BotAddProgress& s) { s.busy = false; });
}

std::optional<QString> botAddStateLine(const l10n::AppLocalizations& texts, const BotAddServer& server,
                                       const QString& botName) {
  switch (server.state) {
    case BotAddState::ok:
    case BotAddState::alreadyAdded:
      return std::nullopt;
    case BotAddState::banned:
      // Passing both names in one call keeps a bot name that contains "%2" from being filled with
      // the server name.
      return texts.text("botAddBanned").arg(botName, server.name);
    case BotAddState::botsFull:
      return texts.text("botAddBotsFull").arg(10);
    case BotAddState::rolesFull:
      return texts.text("botAddRolesFull");
    case BotAddState::unknown:
      break;
  }
  return texts.text("botAddSomethingWrong");
}

// An error that is not an API refusal, or has no code, leaves the code empty and ends at the
// general failure line. Not-found uses the typed name, as no bot was matched to it.
QString botAddRefusalLine(const l10n::AppLocalizations& texts, const std::exception_ptr& error, const QString& botName,
                          const QString& serverName, const QString& typedName) {
  const std::optional<network::ApiException> refusal = network::apiExceptionOf(error);
  const QString code = refusal ? refusal->code().value_or(QString()) : QString();
  if (code == QLatin1String("BOT_NOT_FOUND")) return texts.text("botAddNotFound").arg(typedName);
  if (code == QLatin1String("BOT_NOT_ADDABLE")) return texts.text("botAddNotAddable").arg(botName);
  if (code == QLatin1String("BOT_ONLY_MAKER")) return texts.text("botAddOnlyMaker");
  if (code == QLatin1String("BOT_BANNED")) return texts.text("botAddBanned").arg(botName, serverName);
  if (code == QLatin1String("BOT_ALREADY_ADDED")) return texts.text("botAddAlreadyAdded");
  if (code == QLatin1String("BOTS_PER_SERVER_REACHED")) {
    // Reaching this branch means the code was not empty, so refusal holds a value. A numeric limit
    // of 20 is shown as 20; a missing or textual one is shown as 10.
    const QJsonValue limit = refusal->details().value(QLatin1String("limit"));
    return texts.text("botAddBotsFull").arg(limit.isDouble() ? json::truncated(limit.toDouble()) : 10);
  }
  if (code == QLatin1String("FORBIDDEN")) return texts.text("botAddNeedsManageServer");
  return network::apiFailureLine(texts, error);
}

}  // namespace ravok::bots
