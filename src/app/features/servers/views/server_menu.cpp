/*
 * Builds the lists of verbs for a server and its channels, and runs the flows behind them. An
 * entry is offered or left out by role, permission and the ports that are set; its callback
 * captures copies or guarded pointers, because it runs long after the builder has returned.
 * Leaving and deleting go through a detached coroutine that asks for confirmation and then posts
 * an event to the server list, without waiting for the outcome. `ServerMenuModel` puts the
 * new-channel entries, the picture entries and `serverActions` together, and builds them again at
 * each call from its current state.
 */
#include "features/servers/views/server_menu.h"

#include "core/base/task.h"
#include "features/servers/server_openers.h"
#include "features/servers/views/channel_verbs.h"

namespace ravok::servers {

namespace {

design::RowAction entry(const QString& label, const char* icon, std::function<void()> selected,
                        bool destructive = false) {
  design::RowAction action;
  action.label = label;
  action.icon = QString::fromLatin1(icon);
  action.onSelected = std::move(selected);
  action.destructive = destructive;
  return action;
}

// The entry with a stable key, which the menus give their items as names.
design::RowAction keyed(design::RowAction action, const char* key) {
  action.key = QString::fromLatin1(key);
  return action;
}

}  // namespace

QCoro::Task<void> uploadServerPicture(network::AvatarApi& avatars, QPointer<ServerListBloc> list, QString serverId,
                                      QByteArray jpeg) {
  // The refresh below depends on this await returning normally. `list` is guarded because it can
  // go away during the upload.
  co_await avatars.uploadIcon(network::FaceKind::server, std::move(serverId), std::move(jpeg));
  if (list) list->add(ServerListRefreshRequested{});
}

QList<design::RowAction> serverActions(const ServerMenuPorts& ports, QPointer<QObject> context,
                                       const navigation::ServerRouteArgs& server, ServerActionOptions options) {
  const l10n::AppLocalizations texts = ports.env.texts();
  QList<design::RowAction> out;
  if (options.includeMembers) {
    out << keyed(entry(texts.text("serverMenuMembers"), "people_outline",
                       [onMembers = options.onMembers, router = ports.router, server] {
                         // `onMembers` takes precedence over the members page. The router is a
                         // guarded pointer tested at the press, since it may have gone after the
                         // menu was built.
                         if (onMembers) {
                           onMembers();
                         } else if (router) {
                           // The arguments travel with the route as a variant, so the page
                           // receives the name, role and permissions besides the id in the path.
                           router->push(serverLocation(server.serverId) + QStringLiteral("/members"),
                                        QVariant::fromValue(server));
                         }
                       }),
                 "server-action-members");
  }
  if (ports.levels) {
    // `LevelPorts` takes the dereferenced levels, hence the test above. The scope tells that the
    // id passed is a server's; `channelRowVerbs` uses the same action with a channel's id.
    out << notificationLevelAction(LevelPorts{ports.env, *ports.levels}, context, server.serverId,
                                   texts.text("serverMenuNotifications"), NotificationLevelScope::server);
  }
  out << keyed(entry(texts.text("serverMenuInvite"), "person_add_alt",
                     [invite = ports.invite, server] {
                       // The entry is listed even without an invite port, and then a press does
                       // nothing.
                       if (invite) invite(server);
                     }),
               "server-action-invite");
  if (network::permits(server.permissions, network::Permission::manageRoles)) {
    out << keyed(entry(texts.text("serverMenuRoles"), "badge",
                       [router = ports.router, server] {
                         if (router) {
                           router->push(serverLocation(server.serverId) + QStringLiteral("/roles"),
                                        QVariant::fromValue(server));
                         }
                       }),
                 "server-action-roles");
  }
  const bool owner = server.role == network::ServerRole::owner;
  // The owner is not offered a report of their own server. The port is tested here, when the list
  // is built, so the callback can call it directly.
  if (!owner && ports.report) {
    design::RowAction report =
        entry(texts.text("serverMenuReport"), "flag_outlined", [report = ports.report, server] { report(server); });
    report.key = QStringLiteral("server-action-report");
    out << report;
  }
  // Exactly one of delete and leave ends the list, chosen by role and not by permissions. Both are
  // marked destructive by the last argument of `entry`.
  if (owner) {
    out << keyed(entry(
                     texts.text("serverMenuDelete"), "delete_outline",
                     [ports, server, onGone = options.onGone] {
                       runDetached(QStringLiteral("delete a server"), confirmDeleteServer(ports, server, onGone));
                     },
                     true),
                 "server-action-delete");
  } else {
    out << keyed(entry(
                     texts.text("serverMenuLeave"), "logout",
                     [ports, server, onGone = options.onGone] {
                       runDetached(QStringLiteral("leave a server"), confirmLeaveServer(ports, server, onGone));
                     },
                     true),
                 "server-action-leave");
  }
  return out;
}

QList<design::RowAction> newChannelActions(const ServerMenuPorts& ports, QPointer<ServerChannelsBloc> channels,
                                           const QString& serverId, QList<ChannelKind> kinds) {
  const l10n::AppLocalizations texts = ports.env.texts();
  QList<design::RowAction> out;
  // Entries follow the order of `kinds`, and an empty list gives no entries. `{voice, text}` would
  // put the voice entry first.
  for (ChannelKind kind : kinds) {
    switch (kind) {
      case ChannelKind::text:
        out << keyed(entry(texts.text("channelNewText"), "tag",
                           [env = ports.env, channels] {
                             runDetached(QStringLiteral("create a text channel"),
                                         createChannel(env, channels, ChannelKind::text));
                           }),
                     "server-new-text");
        break;
      case ChannelKind::voice:
        out << keyed(entry(texts.text("channelNewVoice"), "volume_up",
                           [env = ports.env, channels] {
                             runDetached(QStringLiteral("create a voice channel"),
                                         createChannel(env, channels, ChannelKind::voice));
                           }),
                     "server-new-voice");
        break;
      case ChannelKind::secret:
        // A secret channel does not go through `createChannel` like the other two kinds. It is
        // handed to the port together with the server's id, and a press does nothing when the port
        // is unset.
        out << keyed(entry(texts.text("channelNewSecret"), "lock_outline",
                           [open = ports.newSecretChannel, channels, serverId] {
                             if (open) open(channels, serverId);
                           }),
                     "server-new-secret");
        break;
    }
  }
  return out;
}

QList<design::RowAction> joinOrCreateActions(const ServerMenuPorts& ports) {
  const l10n::AppLocalizations texts = ports.env.texts();
  // Joining comes first. Both entries appear even when their callback is unset, and the test is
  // made at the press.
  return {entry(texts.text("serverJoinAction"), "login",
                [join = ports.join] {
                  if (join) join();
                }),
          entry(texts.text("serverCreateAction"), "add", [create = ports.create] {
            if (create) create();
          })};
}

// The parameters are taken by value so that they live in the coroutine's frame until the dialog is
// answered; references to the caller's objects could be dead by then.
QCoro::Task<void> confirmLeaveServer(ServerMenuPorts ports, navigation::ServerRouteArgs server,
                                     std::function<void()> onGone) {
  const l10n::AppLocalizations texts = ports.env.texts();
  design::ConfirmSpec request;
  request.title = texts.text("serverMenuLeave");
  request.message = texts.text("serverLeaveMessage").arg(server.name);
  request.confirmLabel = texts.text("serverLeaveConfirm");
  const bool confirmed = co_await ports.env.overlays.showConfirm(std::move(request));
  if (!confirmed) co_return;
  // The event is only posted, so `onGone` below runs before the outcome is known. It also runs
  // when the list has gone and nothing could be posted.
  if (ports.list) ports.list->add(ServerListLeaveRequested{server.serverId});
  if (onGone) onGone();
}

QCoro::Task<void> confirmDeleteServer(ServerMenuPorts ports, navigation::ServerRouteArgs server,
                                      std::function<void()> onGone) {
  const l10n::AppLocalizations texts = ports.env.texts();
  design::ConfirmSpec request;
  request.title = texts.text("serverMenuDelete");
  request.message = texts.text("serverDeleteMessage");
  request.confirmLabel = texts.text("serverMenuDelete");
  // Only deleting passes the server's name as `typedName`; the confirmation for leaving puts the
  // name in its message instead.
  request.typedName = server.name;
  const bool confirmed = co_await ports.env.overlays.showConfirm(std::move(request));
  if (!confirmed) co_return;
  // As with leaving, the request is posted and `onGone` follows at once, whether or not the
  // deletion later succeeds.
  if (ports.list) ports.list->add(ServerListDeleteRequested{server.serverId});
  if (onGone) onGone();
}

ServerMenuModel::ServerMenuModel(ServerMenuPorts ports, navigation::ServerRouteArgs server,
                                 QPointer<ServerChannelsBloc> channels, design::FaceDirectory* faces,
                                 ServerActionOptions options, QObject* parent)
    : QObject(parent),
      ports_(std::move(ports)),
      server_(std::move(server)),
      channels_(std::move(channels)),
      options_(std::move(options)) {
  // Without a face directory `hasPicture_` stays false, so the menu offers to set a picture and
  // never to remove one.
  if (faces) {
    QPointer<ServerMenuModel> self(this);
    // The watch is stored in `stamp_` for the life of the menu, and the callback tests `self`
    // before it touches the model. A stamp with a value means that the server has a picture;
    // `changed` tells the menu's user to ask for `actions` again.
    stamp_ = faces->watchStamp(design::FaceKind::server, server_.serverId, [self](const std::optional<QString>& stamp) {
      if (!self) return;
      self->hasPicture_ = stamp.has_value();
      emit self->changed();
    });
  }
}

QList<design::RowAction> ServerMenuModel::actions() const {
  const l10n::AppLocalizations texts = ports_.env.texts();
  QList<design::RowAction> out;
  // Three groups are added in a fixed order, each with its own condition: an owner with both
  // permissions and a picture gets three new-channel entries, replace, remove, then the server's
  // actions with delete at the end.
  if (network::permits(server_.permissions, network::Permission::manageChannels)) {
    out << newChannelActions(ports_, channels_, server_.serverId);
  }
  if (ports_.pictures && network::permits(server_.permissions, network::Permission::manageServer)) {
    // The method is const but the callbacks start non-const coroutines, so the cast is needed.
    // They test `self` because the entries can outlive the model.
    QPointer<ServerMenuModel> self(const_cast<ServerMenuModel*>(this));
    out << keyed(entry(texts.text(hasPicture_ ? "serverPictureReplace" : "serverPictureSet"), "image_outlined",
                       [self] {
                         if (self) runDetached(QStringLiteral("set a server picture"), self->setPicture());
                       }),
                 "server-action-picture");
    if (hasPicture_) {
      out << keyed(entry(texts.text("serverPictureRemove"), "hide_image_outlined",
                         [self] {
                           if (self) runDetached(QStringLiteral("remove a server picture"), self->removePicture());
                         }),
                   "server-action-remove-picture");
    }
  }
  ServerActionOptions options = options_;
  // Replaces the caller's `includeMembers`: the members entry appears here only with an
  // `onMembers` callback, so the fallback to the members page is not used from this menu.
  options.includeMembers = static_cast<bool>(options_.onMembers);
  out << serverActions(ports_, const_cast<ServerMenuModel*>(this), server_, options);
  return out;
}

// The flow shows its own toast for a failed step; the menu only tells of success.
QCoro::Task<void> ServerMenuModel::setPicture() {
  QPointer<ServerMenuModel> self(this);
  const QPointer<QObject> context(this);
  // Copied before the await, so that the code after it does not have to read `ports_` from a model
  // that may be gone.
  const ServersEnv env = ports_.env;
  // `pictures` is used without a test because `actions` offers the picture entries only when the
  // port is set.
  const bool uploaded = co_await ports_.pictures->pickAndUpload(context, server_.serverId);
  if (uploaded && self) env.toast(env.texts().text("serverPictureUpdated"));
}

QCoro::Task<void> ServerMenuModel::removePicture() {
  QPointer<ServerMenuModel> self(this);
  const QPointer<QObject> context(this);
  const ServersEnv env = ports_.env;
  const bool removed = co_await ports_.pictures->remove(context, server_.serverId);
  // A failed removal ends here without a refresh, and so does a menu that closed meanwhile, since
  // `ports_` belongs to it.
  if (!removed || !self) co_return;
  // For an upload, `uploadServerPicture` asks for this read; a removal has no such step, so the
  // request is made here.
  if (ports_.list) ports_.list->add(ServerListRefreshRequested{});
  env.toast(env.texts().text("serverPictureRemoved"));
}

// `channels` is a function and not a pointer, so each verb asks for the holder at the press and
// acts on the one the screen has then, not on the one it had when the verbs were made.
ChannelVerbs channelRowVerbs(const ServerMenuPorts& ports, QPointer<QObject> context,
                             std::function<ServerChannelsBloc*()> channels, sync::VoicePresenceStore* presence,
                             std::function<void(const ServerChannelRow&)> onPermissions) {
  ChannelVerbs verbs;
  const ServersEnv env = ports.env;
  NotificationLevels* levels = ports.levels;
  verbs.showNotifications = levels != nullptr;
  verbs.notificationEntry = [env, levels, context](const ServerChannelRow& row, const QString& label) {
    // An entry asked for after the screen has gone is a default one, without label or callback.
    if (!levels || !context) return design::RowAction{};
    return notificationLevelAction(LevelPorts{env, *levels}, context, row.id, label, NotificationLevelScope::channel);
  };
  verbs.onRename = [env, context, channels](const ServerChannelRow& row) {
    // Tested before `channels()` is called, because that function belongs to the screen and may
    // reach into it.
    if (!context) return;
    runDetached(QStringLiteral("rename a channel"), renameChannel(env, channels(), row));
  };
  verbs.onDelete = [env, context, channels, presence](const ServerChannelRow& row) {
    if (!context) return;
    // The count is taken at the press, before the confirmation opens. It is 0 for a kind other
    // than voice and also when there is no presence store.
    const int occupants = row.kind == ChannelKind::voice && presence ? presence->occupantCountOf(row.id) : 0;
    runDetached(QStringLiteral("delete a channel"), deleteChannel(env, channels(), row, occupants));
  };
  verbs.onPermissions = std::move(onPermissions);
  verbs.onMove = [context, channels](const ServerChannelRow& row, int step) {
    ServerChannelsBloc* holder = context ? channels() : nullptr;
    // While the channels are not ready there are no rows to compute an order from, so the move is
    // dropped.
    if (!holder || !holder->ready()) return;
    // The step is turned into the complete list of ids in their new order, and that list is what
    // gets posted. When no order comes back, nothing is sent.
    if (const std::optional<QStringList> order = reorderedChannelIds(holder->ready()->rows, row.id, step)) {
      holder->add(ServerChannelsReorderRequested{*order});
    }
  };
  return verbs;
}

}  // namespace ravok::servers
