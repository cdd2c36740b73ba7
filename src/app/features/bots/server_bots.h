#pragma once
// A server's bots inside its members page: the Bots tab (the add field for managers, the count of
// the ten allowed, a row per bot with its commands, who added it and its read-all switch or eye)
// and the server bot page (read-all with its state line, the role made for it, its commands, and
// removal). Both read everything from the members page's holder and act only through it
// (`ServerBotsPort`, which the composition adapts to the servers room's members holder); the only
// reads of their own are the bot's ask when read-all is turned on and the bot's command list.
//
// Main thread. Names of bots, people and servers are plain text.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/bot_api.h"
#include "core/network/server_records.h"
#include "features/bots/bot_add_model.h"
#include "features/bots/bots_env.h"
#include "shared/bots/bot_commands_cubit.h"

namespace ravok::bots {

// What the bots views read of a server's members holder and send to it.
class ServerBotsPort : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual QString serverId() const = 0;
  // The roster is read (a failed re-read keeps the last one).
  virtual bool ready() const = 0;
  // Bots included, in the roster's order.
  virtual QList<network::ServerMember> members() const = 0;
  virtual QList<network::Role> roles() const = 0;
  // The caller's in this server; none: none held.
  virtual std::optional<network::Permissions> permissions() const = 0;
  // Whether the caller may take the member out (never the owner; Kick Members, or Manage Server
  // for a bot; from above on the ladder).
  virtual bool mayRemove(const network::ServerMember& member) const = 0;
  virtual void setReadAll(const QString& botUserId, bool on) = 0;
  virtual void remove(const QString& botUserId) = 0;
  // Roles, then members, read again (the new bot and its role appear).
  virtual void nudge() = 0;
  virtual QCoro::Task<network::BotAsk> readBotAsk(QString botHandle) = 0;
  // The bot's user card as the row's menu.
  virtual void openCard(const QString& userId, QQuickItem* context, std::optional<QPointF> at) = 0;

 signals:
  void changed();
};

// Everything the tab and the page are given beside the port.
struct ServerBotsParts {
  BotsEnv env;
  QString serverName;
  // The flow of adding a bot with this server preferred: the server it went to, or none.
  std::function<QCoro::Task<std::optional<QString>>(QString botName)> showBotAdd;
  // A bot's command list (through the profile reader); none: unavailable.
  std::function<std::unique_ptr<BotCommandsCubit>(QString userId)> commandsFor;
  // The members page's roles page.
  std::function<void()> editRoles;
  // Opens the server bot page of a member.
  std::function<void(const QString& userId)> openBot;
};

// "Deleted account" when deleted, else the member's shown name when they are in the server, else
// the username (none when there is neither).
std::optional<QString> personNameOf(const l10n::AppLocalizations& texts, const QList<network::ServerMember>& members,
                                    const std::optional<QString>& userId, const std::optional<QString>& username,
                                    bool deleted);
// Under "Read all messages" on the bot page.
QString readAllStateLine(const l10n::AppLocalizations& texts, const network::ServerMember& bot,
                         const std::optional<QString>& byName, const QDateTime& now, const QString& locale);
// Under the bot's role: its own, at the bottom when every other role but @everyone stands higher,
// and its permission count.
QString botRoleLine(const l10n::AppLocalizations& texts, const network::Role& role, const QList<network::Role>& roles);
// "1 command" / "3 commands"; "added by <who>" when known.
QString botRowSubtitle(const l10n::AppLocalizations& texts, const network::ServerMember& bot,
                       const QList<network::ServerMember>& members);

// Turning off is sent at once. Turning on reads the bot's ask, asks the question and sends only
// an Allow; a failed read is a failure toast (while `context` lives).
QCoro::Task<void> switchBotReadAll(BotsEnv env, QPointer<ServerBotsPort> port, network::ServerMember bot, bool on,
                                   QPointer<QObject> context);
// The read-every-message question alone, a dialog on desktop windows and a pushed page
// ("/read-all") on compact ones: true (Allow), false (Don't allow), none (left).
QCoro::Task<std::optional<bool>> showReadAllPage(BotsEnv env, QString botName, std::optional<QString> reason);

class BotsTabModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the members page")
  Q_PROPERTY(bool manages READ manages NOTIFY changed)
  Q_PROPERTY(ravok::bots::AddBotFieldModel* field READ field CONSTANT)
  Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
  // Each: {userId, name, switchedOff, subtitle, switchShown, readAll, doesNotAsk, eyeShown}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(bool dense READ dense CONSTANT)

 public:
  BotsTabModel(ServerBotsParts parts, QPointer<ServerBotsPort> port, bool dense, QObject* parent = nullptr);

  bool manages() const;
  AddBotFieldModel* field() const { return field_; }
  QString countLine() const;
  QVariantList rows() const;
  bool dense() const { return dense_; }

  Q_INVOKABLE void open(const QString& userId);
  Q_INVOKABLE void switchReadAll(const QString& userId, bool on);
  Q_INVOKABLE void openCard(const QString& userId, QQuickItem* context, qreal x, qreal y);

 signals:
  void changed();

 private:
  QList<network::ServerMember> bots() const;

  ServerBotsParts parts_;
  QPointer<ServerBotsPort> port_;
  bool dense_;
  AddBotFieldModel* field_;
};

// Runs the add flow for a typed name with the port's server preferred; nudges the holder when the
// bot went to this server. True when it went to any server (the field then clears).
QCoro::Task<bool> openBotAdd(ServerBotsParts parts, QPointer<ServerBotsPort> port, QString botName);
// "Add a bot": a sheet with the field; a submitted name closes it and opens the add flow.
QCoro::Task<void> promptBotAdd(ServerBotsParts parts, QPointer<ServerBotsPort> port);

class ServerBotPageModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the members page")
  Q_PROPERTY(bool inDialog READ inDialog CONSTANT)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString botId READ botId CONSTANT)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(bool switchedOff READ switchedOff NOTIFY changed)
  Q_PROPERTY(QString inServer READ inServer NOTIFY changed)
  Q_PROPERTY(QString readAllLine READ readAllLine NOTIFY changed)
  Q_PROPERTY(bool switchShown READ switchShown NOTIFY changed)
  Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
  Q_PROPERTY(bool readAll READ readAll NOTIFY changed)
  Q_PROPERTY(bool eyeShown READ eyeShown NOTIFY changed)
  Q_PROPERTY(bool offNote READ offNote NOTIFY changed)
  Q_PROPERTY(bool roleShown READ roleShown NOTIFY changed)
  Q_PROPERTY(QString roleName READ roleName NOTIFY changed)
  Q_PROPERTY(QString roleLine READ roleLine NOTIFY changed)
  Q_PROPERTY(bool editRolesShown READ editRolesShown NOTIFY changed)
  Q_PROPERTY(bool commandsShown READ commandsShown NOTIFY changed)
  // "loaded", "failed", "loading", "" (nothing under the label).
  Q_PROPERTY(QString commandsPhase READ commandsPhase NOTIFY changed)
  Q_PROPERTY(int skeletonRows READ skeletonRows NOTIFY changed)
  // Each: {name, description, needs}.
  Q_PROPERTY(QVariantList commands READ commands NOTIFY changed)
  Q_PROPERTY(bool removeShown READ removeShown NOTIFY changed)

 public:
  ServerBotPageModel(ServerBotsParts parts, QPointer<ServerBotsPort> port, QString botUserId, bool inDialog,
                     QObject* parent = nullptr);
  ~ServerBotPageModel() override;

  bool inDialog() const { return inDialog_; }
  bool shown() const { return bot().has_value(); }
  QString botId() const { return botId_; }
  QString name() const;
  bool switchedOff() const;
  QString inServer() const;
  QString readAllLine() const;
  bool switchShown() const;
  bool switchEnabled() const;
  bool readAll() const;
  bool eyeShown() const;
  bool offNote() const;
  bool roleShown() const { return roleOf().has_value(); }
  QString roleName() const;
  QString roleLine() const;
  bool editRolesShown() const;
  bool commandsShown() const;
  QString commandsPhase() const;
  int skeletonRows() const;
  QVariantList commands() const;
  bool removeShown() const;

  Q_INVOKABLE void switchReadAll(bool on);
  // Each closes the page first, then acts.
  Q_INVOKABLE void editRoles();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void close() { emit closeRequested(); }

 signals:
  void changed();
  void closeRequested();

 private:
  std::optional<network::ServerMember> bot() const;
  std::optional<network::Role> roleOf() const;
  bool manages() const;
  void follow();

  ServerBotsParts parts_;
  QPointer<ServerBotsPort> port_;
  const QString botId_;
  const bool inDialog_;
  std::unique_ptr<BotCommandsCubit> commands_;
  bool held_ = false;  // the last ready roster held the bot
};

// The server bot page: a dialog on desktop windows; on compact ones a page pushed on
// "/servers/<server id>/bots/<bot id>" with its header and Back.
QCoro::Task<void> showServerBotPage(ServerBotsParts parts, QPointer<ServerBotsPort> port, QString botUserId);

// The server bot page as a route's page, carrying the page that `showServerBotPage` pushed.
class ServerBotRouteModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the page directory")
  Q_PROPERTY(ravok::bots::ServerBotPageModel* page READ page CONSTANT)

 public:
  ServerBotRouteModel(QPointer<navigation::Router> router, const navigation::SheetPagePush& push,
                      QObject* parent = nullptr);

  ServerBotPageModel* page() const { return page_; }

 private:
  navigation::SheetPageLink link_;
  ServerBotPageModel* page_;
};

}  // namespace ravok::bots
