#pragma once
// Adding somebody's bot to one of the user's servers: the add screen the service answers (the bot's
// face, its ask, whether it may be added and by this user, and the bot's state in every server
// where the user holds Manage Server with what they may grant there), the state holder of the whole
// flow and the lines of a blocking server state and of every refusal.
//
// Reading never fails on a missing key; a present value of the wrong kind where a text or the
// server list is expected fails the whole read (ReplyFormatError), which the flow shows like any
// failed read.
//
// Main thread. After every awaited call the holder first checks that it is still open and then
// emits nothing; `add` still yields the server id.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/state_holder.h"
#include "core/network/bot_api.h"
#include "core/network/server_permissions.h"
#include "l10n/app_localizations.h"

namespace ravok::bots {

struct BotFace {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  std::optional<QString> avatar;
  std::optional<QString> about;
  static BotFace fromJson(const QJsonObject& o);
  // The trimmed display name, else the trimmed username, else the short label of the id.
  QString name() const;
  bool operator==(const BotFace&) const = default;
};

enum class BotAddState { ok, alreadyAdded, banned, botsFull, rolesFull, unknown };
// "ok", "already_added", "banned", "bots_full", "roles_full"; anything else is `unknown`.
BotAddState parseBotAddState(const QJsonValue& value);
// `ok`, `banned`, `botsFull` and `rolesFull` servers can be selected.
inline bool pickable(BotAddState state) { return state != BotAddState::alreadyAdded && state != BotAddState::unknown; }

struct BotAddServer {
  QString id;
  QString name;
  BotAddState state = BotAddState::unknown;
  network::Permissions grantable;
  bool canUnban = false;
  static BotAddServer fromJson(const QJsonObject& o);
  bool operator==(const BotAddServer&) const = default;
};

struct BotAddScreen {
  BotFace bot;
  network::BotAsk ask;
  bool addable = false;
  bool canAdd = false;
  QList<BotAddServer> servers;
  static BotAddScreen fromJson(const QJsonObject& o);
  bool operator==(const BotAddScreen&) const = default;
};

struct BotAddProgress {
  std::optional<BotAddScreen> screen;
  std::exception_ptr failure;  // why the first read failed, while there is no screen
  std::optional<QString> serverId;
  network::Permissions ticked;
  bool onReadAll = false;
  std::optional<bool> readAll;
  bool busy = false;
  std::exception_ptr refusal;  // why the last add, unban or later re-read failed

  // The selected server's entry, or none.
  const BotAddServer* server() const;
  bool canGoOn() const { return !busy && server() && server()->state == BotAddState::ok; }
  bool operator==(const BotAddProgress& other) const;
};

// What the flow needs of the service (ServerApi in the app).
class BotAddService {
 public:
  virtual ~BotAddService() = default;
  virtual QCoro::Task<QJsonObject> botAddScreen(QString botName) = 0;
  virtual QCoro::Task<void> addBot(QString serverId, QString botId, network::Permissions permissions,
                                   std::optional<bool> readAll) = 0;
  virtual QCoro::Task<void> unbanMember(QString serverId, QString userId) = 0;
};

class BotAddCubit : public Cubit<BotAddProgress> {
  Q_OBJECT
 public:
  // `remember` writes the bot's face into the face directory (none without one).
  BotAddCubit(BotAddService& api, QString botName, std::optional<QString> preferredServerId,
              std::function<void(const BotFace&)> remember = {}, QObject* parent = nullptr);

  const QString& botName() const { return botName_; }

  QCoro::Task<void> load();
  void retry();
  void pickServer(const std::optional<QString>& serverId);
  void toggle(network::Permission permission);
  void showReadAll();
  void backFromReadAll();
  void answerReadAll(bool answer);
  // The id of the server the bot went to, or none.
  QCoro::Task<std::optional<QString>> add();
  QCoro::Task<void> unban(BotAddServer server);

 private:
  BotAddProgress applied(const BotAddProgress& current, const BotAddScreen& fresh) const;
  void emitWith(const std::function<void(BotAddProgress&)>& change);

  BotAddService& api_;
  const QString botName_;
  const std::optional<QString> preferredServerId_;
  std::function<void(const BotFace&)> remember_;
};

// The server `_pick` takes for `want`: that one when pickable, else the first `ok`, else the first
// pickable; none without.
const BotAddServer* pickServerFor(const QList<BotAddServer>& servers, const std::optional<QString>& want);
// Every asked permission that the server lets the user grant.
network::Permissions defaultTicks(const network::BotAsk& ask, const BotAddServer& server);

// The line of a selected server whose state blocks adding; none for `ok` and `alreadyAdded`.
std::optional<QString> botAddStateLine(const l10n::AppLocalizations& texts, const BotAddServer& server,
                                       const QString& botName);
// The line of a failed read, add or unban.
QString botAddRefusalLine(const l10n::AppLocalizations& texts, const std::exception_ptr& error, const QString& botName,
                          const QString& serverName, const QString& typedName);

}  // namespace ravok::bots
