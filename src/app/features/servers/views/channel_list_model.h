#pragma once
// One server's channels as the channel list draws them: the text, secret and voice sections in
// that order (a section only with rows), each collapsible through the collapsed-sections setting,
// where a collapsed section keeps the selected channel and the voice channel the user is in; text
// rows with their glyph, badge, or, for a secret channel the user does not read, dimmed with the
// number of chosen readers; voice rows with their occupants, status line, subtitle and height by
// the window's width and the roster of who is in them; each row's menu; and the reveal of one channel, carried out once
// per request. It holds no state of its own beyond what it is given.
//
// Main thread. Names are plain text.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <functional>
#include <optional>

#include "core/settings/sections_and_emoji.h"
#include "core/sync/voice_presence.h"
#include "features/servers/bloc/server_channels_bloc.h"
#include "features/servers/servers_env.h"
#include "features/servers/views/channel_verbs.h"
#include "features/servers/views/voice_roster_views.h"
#include "features/servers/voice_channels.h"

namespace ravok::servers {

// One line of the list: a section's header, or a channel.
struct ChannelListEntry {
  enum class Type { section, text, voice };
  Type type = Type::text;
  ChannelKind kind = ChannelKind::text;
  int row = -1;  // index into the rows; -1 for a header
  bool operator==(const ChannelListEntry&) const = default;
};

struct ChannelListInput {
  QString serverId = {};
  QList<ServerChannelRow> rows = {};
  bool mayManage = false;
  VoiceChannelView voiceState = {};
  std::optional<QString> syncLine = {};
  std::optional<QString> selectedChannelId = {};
  bool wide = false;
  std::optional<QString> revealChannelId = {};
};

struct ChannelListActions {
  std::function<void(const ServerChannelRow&)> onOpen = {};
  std::function<void(const ServerChannelRow&)> onVoice = {};
  std::function<void()> onRetry = {};
  // A pull of the list past its top: a read of the channels that ends when the list is ready
  // again; none: the pull retries.
  std::function<QCoro::Task<void>()> onRefresh = {};
  std::function<void()> onRevealed = {};
  ChannelVerbs verbs = {};
  // The server menu's new-channel entries for the kinds asked; none: no such entries.
  std::function<QList<design::RowAction>(QList<ChannelKind>)> newChannelActions = {};
};

// What the rosters of a server's list read: friend dots and the local audio preferences (either
// may be missing), and the live room from the voice holder, when there is one.
VoiceRosterSources rosterSourcesOf(VoiceRosterSources cardSources, VoiceChannels* voice);

class ChannelListModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The server screens make the channel list")
  Q_PROPERTY(bool empty READ empty NOTIFY changed)
  Q_PROPERTY(QString syncLine READ syncLine NOTIFY changed)
  Q_PROPERTY(bool mayManage READ mayManage NOTIFY changed)
  Q_PROPERTY(bool wide READ wide NOTIFY changed)
  Q_PROPERTY(int revealIndex READ revealIndex NOTIFY revealRequested)
  // A pull's read is running: the refresh mark shows.
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)

 public:
  enum Role {
    TypeRole = Qt::UserRole + 1,
    KeyRole,
    ChannelIdRole,
    TitleRole,
    GlyphRole,
    GlyphLabelRole,
    DimmedRole,
    TrailingRole,
    TrailingLabelRole,
    BadgeKindRole,
    BadgeCountRole,
    SelectedRole,
    SubtitleRole,
    LiveRole,
    MinHeightRole,
    TappableRole,
    CollapsedRole,
    CollapsibleRole,
    RosterRole,
  };

  ChannelListModel(ServersEnv env, settings::CollapsedSectionsService* collapsed, sync::VoicePresenceStore* presence,
                   QObject* parent = nullptr);

  void setInput(ChannelListInput input);
  void setActions(ChannelListActions actions) { actions_ = std::move(actions); }
  // What the rosters under voice rows read besides the occupants.
  void setRosterSources(VoiceRosterSources sources);
  // The roster under a voice channel's row; null while it has no occupants or no row.
  VoiceRosterModel* rosterOf(const QString& channelId) const { return rosters_.value(channelId); }
  const ChannelListInput& input() const { return input_; }
  const QList<ChannelListEntry>& entries() const { return entries_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool empty() const { return input_.rows.isEmpty(); }
  QString syncLine() const { return input_.syncLine.value_or(QString()); }
  bool mayManage() const { return input_.mayManage; }
  bool wide() const { return input_.wide; }
  int revealIndex() const { return revealIndex_; }
  bool refreshing() const { return refreshing_; }

  // A row's menu: "Join" for a voice channel the user may join, then the channel's verbs.
  QList<design::RowAction> rowActions(int entry) const;
  // A header's menu: its kind's new-channel entry, then expand or collapse.
  QList<design::RowAction> sectionActions(int entry) const;
  // The list's own menu: the new-channel entries for every kind, for managers.
  QList<design::RowAction> listActions() const;

  // The menu of a line (a row's or a header's), for the row's own menu handling.
  Q_INVOKABLE design::RowActionList* actionsFor(int entry);
  Q_INVOKABLE design::RowActionList* listActionsList();
  Q_INVOKABLE void activate(int entry);
  Q_INVOKABLE void toggleSection(int entry);
  Q_INVOKABLE void openMenu(int entry, QQuickItem* item, qreal x, qreal y);
  Q_INVOKABLE void openListMenu(QQuickItem* item, qreal x, qreal y);
  Q_INVOKABLE void retry();
  // Pulled past the top: one read at a time, marked until it ends.
  Q_INVOKABLE void pull();
  // The view scrolled to the reveal.
  Q_INVOKABLE void revealed();

 signals:
  void changed();
  void revealRequested();

 private:
  void rebuild();
  // The rosters of the rows about to be made; the former ones, which no longer change, to delete.
  QList<VoiceRosterModel*> rebuildRosters();
  void sweepFormerRosters();
  bool collapsed(ChannelKind kind) const;
  QVariant rowData(const ServerChannelRow& row, ChannelListEntry::Type type, int role) const;
  void showMenu(QList<design::RowAction> actions, QQuickItem* item, qreal x, qreal y);
  QCoro::Task<void> refreshMarked();

  ServersEnv env_;
  QPointer<settings::CollapsedSectionsService> collapsed_;
  sync::VoicePresenceStore* presence_;
  ChannelListInput input_;
  ChannelListActions actions_;
  QList<ChannelListEntry> entries_;
  std::optional<QString> seenReveal_;
  int revealIndex_ = -1;
  bool refreshing_ = false;
  Subscription presenceChanges_;
  VoiceRosterSources rosterSources_;
  QHash<QString, VoiceRosterModel*> rosters_;
  // Rosters of earlier resets, kept while rows let go still show them.
  QList<VoiceRosterModel*> former_;
  QTimer sweep_;
};

}  // namespace ravok::servers
