#pragma once
// The verbs that act on channels: what a channel row's menu offers, the name form and the
// confirmation that create, rename and delete a channel, the new order for "Move up" and "Move
// down", and the labels the channel screens share. A verb only builds a request for the channels
// holder, which sends it and reads the list again; a refusal comes back as its failure line.
//
// Main thread. Names are plain text.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/route_args.h"
#include "core/storage/app_database.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/servers_env.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::servers {

// What a caller allows on its rows; every member is optional.
struct ChannelVerbs {
  using RowVerb = std::function<void(const ServerChannelRow&)>;
  bool showNotifications = false;
  // The notification level entry of a channel, labelled as given (the caller's level ports).
  std::function<design::RowAction(const ServerChannelRow&, const QString& label)> notificationEntry;
  RowVerb onRename;
  RowVerb onDelete;
  RowVerb onPermissions;
  std::function<void(const ServerChannelRow&, int step)> onMove;

  // The row's menu: notifications, rename, move up and down, permissions, delete. Rename,
  // permissions and delete follow the row's own permissions; moving follows `mayReorder`.
  QList<design::RowAction> actionsFor(const l10n::AppLocalizations& texts, const ServerChannelRow& row, bool mayReorder,
                                      const QList<ServerChannelRow>& rows) const;
};

// Every channel id in the new order (text, then secret, then voice) after moving `rowId` one
// place within its kind; none when it is not listed or would leave its kind's group.
std::optional<QStringList> reorderedChannelIds(const QList<ServerChannelRow>& rows, const QString& rowId, int step);

// "" below 1; else a blank line and the line on the people a delete disconnects.
QString voiceDeleteWarning(const l10n::AppLocalizations& texts, int occupants);
// The delete confirmation of a channel: its message, and the name to type for a secret channel.
design::ConfirmSpec deleteChannelConfirm(const l10n::AppLocalizations& texts, const ServerChannelRow& row,
                                         int occupants);

// The name of the channel in the holder's current list, else none; the cards and panes of a server
// name channels with it.
std::optional<QString> channelNameOf(const ServerChannelsBloc* channels, const QString& channelId);

// The labels the channel screens share.
QString channelGlyphLabel(const l10n::AppLocalizations& texts, ChannelKind kind);
QString channelSectionTitle(const l10n::AppLocalizations& texts, ChannelKind kind);
// None below 1.
std::optional<QString> voiceCountLabel(const l10n::AppLocalizations& texts, int occupants);
QString readerCountLabel(const l10n::AppLocalizations& texts, int readers);
QString newChannelTitle(const l10n::AppLocalizations& texts, ChannelKind kind);

// The name form: the trimmed name, or none when dismissed (a blank name cannot be saved).
QCoro::Task<std::optional<QString>> askChannelName(ServersEnv env, QString title, QString initial = {});
QCoro::Task<void> createChannel(ServersEnv env, QPointer<ServerChannelsBloc> channels, ChannelKind kind);
// An unchanged name is sent as well.
QCoro::Task<void> renameChannel(ServersEnv env, QPointer<ServerChannelsBloc> channels, ServerChannelRow row);
QCoro::Task<void> deleteChannel(ServersEnv env, QPointer<ServerChannelsBloc> channels, ServerChannelRow row,
                                int occupants);

// Keeps an open channel page's arguments in step with the cached channel: its name, and its
// permissions when the cache knows them, so that a page's gates follow what the service allows.
class LiveChannelArgs final : public QObject {
  Q_OBJECT
 public:
  LiveChannelArgs(navigation::ChannelRouteArgs args, storage::AppDatabase& database, QObject* parent = nullptr);
  ~LiveChannelArgs() override;
  const navigation::ChannelRouteArgs& args() const { return args_; }

 signals:
  void changed();

 private:
  void take(const navigation::ChannelRouteArgs& next);

  navigation::ChannelRouteArgs args_;
  storage::WatchHandle name_;
};

}  // namespace ravok::servers
