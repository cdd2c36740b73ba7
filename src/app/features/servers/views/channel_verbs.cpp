/*
 * Turns a channel row into menu entries, and a chosen create, rename or delete into an event for
 * the channels holder. The three coroutines share one path: build the texts, await a form or
 * confirmation, then add the event if the user agreed and the holder still exists. Reordering is
 * pure list work that yields the full id order without sending it. LiveChannelArgs stands apart,
 * feeding a database watch on one channel into a page's arguments.
 */
#include "features/servers/views/channel_verbs.h"

#include "core/base/task.h"

namespace ravok::servers {

namespace {

design::RowAction verb(const QString& label, const char* icon, std::function<void()> selected) {
  design::RowAction action;
  action.label = label;
  action.icon = QString::fromLatin1(icon);
  action.onSelected = std::move(selected);
  return action;
}

bool manages(const ServerChannelRow& row) {
  return network::permits(row.permissions, network::Permission::manageChannels);
}

}  // namespace

// An entry appears when its callback is set and the row qualifies, so a caller drops a verb by
// leaving its callback empty. Each action made here captures copies of the callback and the row,
// so it still works after the list that supplied the row has changed.
QList<design::RowAction> ChannelVerbs::actionsFor(const l10n::AppLocalizations& texts, const ServerChannelRow& row,
                                                  bool mayReorder, const QList<ServerChannelRow>& rows) const {
  QList<design::RowAction> out;
  if (row.kind != ChannelKind::voice && showNotifications && notificationEntry) {
    out << notificationEntry(row, texts.text("channelActionNotifications"));
  }
  if (manages(row) && onRename) {
    design::RowAction rename = verb(texts.text("channelActionRename"), "edit", [f = onRename, row] { f(row); });
    rename.key = QStringLiteral("channel-rename");
    out << rename;
  }
  // Moves count places among rows of the same kind, not in the whole list. With rows text a, voice
  // v, text b, row b has place 1 of 2 and gets "up" alone, while v, alone in its kind, gets
  // neither. A row missing from the list has place -1 and gets no move entries.
  if (mayReorder && onMove) {
    QStringList sameKind;
    for (const ServerChannelRow& other : rows) {
      if (other.kind == row.kind) sameKind << other.id;
    }
    const qsizetype place = sameKind.indexOf(row.id);
    if (place >= 0) {
      if (place > 0) {
        design::RowAction up =
            verb(texts.text("channelActionMoveUp"), "arrow_upward", [f = onMove, row] { f(row, -1); });
        up.key = QStringLiteral("channel-move-up");
        out << up;
      }
      if (place < sameKind.size() - 1) {
        design::RowAction down =
            verb(texts.text("channelActionMoveDown"), "arrow_downward", [f = onMove, row] { f(row, +1); });
        down.key = QStringLiteral("channel-move-down");
        out << down;
      }
    }
  }
  // A secret channel gets no permissions entry, even for someone who manages it.
  if (manages(row) && onPermissions && row.kind != ChannelKind::secret) {
    design::RowAction permissions =
        verb(texts.text("channelActionPermissions"), "tune", [f = onPermissions, row] { f(row); });
    permissions.key = QStringLiteral("channel-permissions");
    out << permissions;
  }
  if (manages(row) && onDelete) {
    design::RowAction remove =
        verb(texts.text("channelActionDelete"), "delete_outline", [f = onDelete, row] { f(row); });
    remove.destructive = true;
    remove.key = QStringLiteral("channel-delete");
    out << remove;
  }
  return out;
}

// Splits the ids by kind, shifts one within its group and joins the groups again. For text a,
// voice v, secret s, text b, moving b by -1 turns the text group into b, a and gives b, a, s, v.
// Moving b by +1 aims at place 2 in a group of 2, so there is no result.
std::optional<QStringList> reorderedChannelIds(const QList<ServerChannelRow>& rows, const QString& rowId, int step) {
  QStringList text;
  QStringList secret;
  QStringList voice;
  const auto groupOf = [&](ChannelKind kind) -> QStringList& {
    switch (kind) {
      case ChannelKind::secret:
        return secret;
      case ChannelKind::voice:
        return voice;
      case ChannelKind::text:
        break;
    }
    return text;
  };
  std::optional<ChannelKind> kind;
  for (const ServerChannelRow& row : rows) {
    groupOf(row.kind) << row.id;
    if (row.id == rowId) kind = row.kind;
  }
  if (!kind) return std::nullopt;
  // Must stay a reference: the move has to change the very list that is joined below.
  QStringList& group = groupOf(*kind);
  const qsizetype place = group.indexOf(rowId);
  const qsizetype target = place + step;
  if (target < 0 || target >= group.size()) return std::nullopt;
  group.move(place, target);
  return text + secret + voice;
}

// Carries its own leading blank line, so it can be appended to a message as it is, and adds
// nothing when the channel is empty.
QString voiceDeleteWarning(const l10n::AppLocalizations& texts, int occupants) {
  if (occupants < 1) return {};
  const QString line = occupants == 1 ? texts.text("channelVoiceDeleteWarningOne")
                                      : texts.text("channelVoiceDeleteWarning").arg(occupants);
  return QStringLiteral("\n\n") + line;
}

design::ConfirmSpec deleteChannelConfirm(const l10n::AppLocalizations& texts, const ServerChannelRow& row,
                                         int occupants) {
  design::ConfirmSpec request;
  request.title = texts.text("channelDeleteTitle");
  request.confirmLabel = texts.text("channelActionDelete");
  // A secret channel asks for its name to be typed and leaves out the occupants, whatever count
  // was passed.
  if (row.kind == ChannelKind::secret) {
    request.message = texts.text("channelDeleteSecretMessage").arg(row.name);
    request.typedName = row.name;
  } else {
    // The warning is joined after the name is filled in, so a channel name containing "%1" is not
    // taken for the place of the count.
    request.message = texts.text("channelDeleteMessage").arg(row.name) + voiceDeleteWarning(texts, occupants);
  }
  return request;
}

std::optional<QString> channelNameOf(const ServerChannelsBloc* channels, const QString& channelId) {
  const ServerChannelsReady* ready = channels ? channels->ready() : nullptr;
  if (!ready) return std::nullopt;
  for (const ServerChannelRow& row : ready->rows) {
    if (row.id == channelId) return row.name;
  }
  return std::nullopt;
}

// The switch has no default, so a compiler can warn when a new kind lacks a label. Text leaves the
// switch and shares the final return.
QString channelGlyphLabel(const l10n::AppLocalizations& texts, ChannelKind kind) {
  switch (kind) {
    case ChannelKind::secret:
      return texts.text("channelGlyphSecret");
    case ChannelKind::voice:
      return texts.text("channelGlyphVoice");
    case ChannelKind::text:
      break;
  }
  return texts.text("channelGlyphText");
}

QString channelSectionTitle(const l10n::AppLocalizations& texts, ChannelKind kind) {
  switch (kind) {
    case ChannelKind::secret:
      return texts.text("channelSectionSecret");
    case ChannelKind::voice:
      return texts.text("channelSectionVoice");
    case ChannelKind::text:
      break;
  }
  return texts.text("channelSectionText");
}

std::optional<QString> voiceCountLabel(const l10n::AppLocalizations& texts, int occupants) {
  if (occupants < 1) return std::nullopt;
  return texts.text("channelVoiceCount").arg(occupants);
}

QString readerCountLabel(const l10n::AppLocalizations& texts, int readers) {
  return texts.count("channelReaderCount", readers);
}

QString newChannelTitle(const l10n::AppLocalizations& texts, ChannelKind kind) {
  switch (kind) {
    case ChannelKind::secret:
      return texts.text("channelNewSecret");
    case ChannelKind::voice:
      return texts.text("channelNewVoice");
    case ChannelKind::text:
      break;
  }
  return texts.text("channelNewText");
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references could dangle while the form is open. An entry of "  general " comes back as
// "general"; one of spaces alone counts as dismissed.
QCoro::Task<std::optional<QString>> askChannelName(ServersEnv env, QString title, QString initial) {
  const l10n::AppLocalizations texts = env.texts();
  design::NameFormSpec request;
  request.title = std::move(title);
  request.initialText = std::move(initial);
  request.label = texts.text("channelNameLabel");
  request.saveLabel = texts.text("channelNameSave");
  const std::optional<QString> name = co_await env.overlays.showNameForm(std::move(request));
  if (!name || name->trimmed().isEmpty()) co_return std::nullopt;
  co_return std::optional<QString>(name->trimmed());
}

QCoro::Task<void> createChannel(ServersEnv env, QPointer<ServerChannelsBloc> channels, ChannelKind kind) {
  const QString title = newChannelTitle(env.texts(), kind);
  const std::optional<QString> name = co_await askChannelName(env, title);
  // The holder may be destroyed while the form is open, so the weak pointer is tested after the
  // wait, not before.
  if (name && channels) channels->add(ServerChannelCreateRequested{kind, *name, {}});
}

// The row is a copy from when the menu was used: its name fills the form, and its id still names
// the channel if the list changes meanwhile.
QCoro::Task<void> renameChannel(ServersEnv env, QPointer<ServerChannelsBloc> channels, ServerChannelRow row) {
  const QString title = env.texts().text("channelRenameTitle");
  const std::optional<QString> name = co_await askChannelName(env, title, row.name);
  if (name && channels) channels->add(ServerChannelRenameRequested{row.id, *name});
}

// The occupant count is the one passed in at the start; people joining or leaving while the
// question is open do not alter the warning.
QCoro::Task<void> deleteChannel(ServersEnv env, QPointer<ServerChannelsBloc> channels, ServerChannelRow row,
                                int occupants) {
  design::ConfirmSpec request = deleteChannelConfirm(env.texts(), row, occupants);
  const bool confirmed = co_await env.overlays.showConfirm(std::move(request));
  if (confirmed && channels) channels->add(ServerChannelDeleteRequested{row.id});
}

LiveChannelArgs::LiveChannelArgs(navigation::ChannelRouteArgs args, storage::AppDatabase& database, QObject* parent)
    : QObject(parent), args_(std::move(args)) {
  using Cached = std::optional<std::pair<QString, std::optional<QString>>>;
  // Read from the member, since the parameter was moved from in the initializer list.
  const QString channelId = args_.channelId;
  // Captures the id by value and nothing of the object, so running the query does not depend on
  // the page still being there.
  auto query = [channelId](storage::Connection& c) -> Cached {
    return c.selectFirst(
        "SELECT name, permissions FROM server_channels WHERE id = ?",
        [](const storage::Row& r) {
          return std::pair<QString, std::optional<QString>>(r.value<QString>(0), r.value<std::optional<QString>>(1));
        },
        channelId);
  };
  QPointer<LiveChannelArgs> self(this);
  auto onRow = [self](const Cached& row) {
    // A missing row keeps what was last known.
    if (!self || !row) return;
    navigation::ChannelRouteArgs next = self->args_.withChannelName(row->first);
    // A null permissions column means the cache does not know them, so the previous permissions
    // stay while the name is still updated.
    if (row->second) next.permissions = network::Permissions::fromCache(row->second);
    self->take(next);
  };
  // The watch covers the whole table, so writes to other channels can trigger it too; Distinct is
  // there to hold back results equal to the last one.
  name_ = database.watch({QStringLiteral("server_channels")}, std::move(query), std::move(onRow), {},
                         storage::WatchMode::Distinct);
}

LiveChannelArgs::~LiveChannelArgs() = default;

// The first result often equals what the page was opened with, so equal arguments end here and
// changed() stands for a real difference. The new value is stored before the signal, so listeners
// read it through args().
void LiveChannelArgs::take(const navigation::ChannelRouteArgs& next) {
  if (next == args_) return;
  args_ = next;
  emit changed();
}

}  // namespace ravok::servers
