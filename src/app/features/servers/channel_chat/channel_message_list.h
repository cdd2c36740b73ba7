#pragma once
// The message list of a text channel, as a list model for a reversed ListView (index 0 at the
// bottom). With A asker lines and R rows it holds, from the bottom: the asker lines (newest lowest),
// the rows newest first, the loading ring while an older page loads, then the channel's head. Each
// ready state becomes inserts, removals and changes: the rows are compared with the last ones shown
// (`changeBetween`), rows in the changed window that keep their message or client id change in
// place, and the row just above a change is told again, since its group start reads its previous
// row. A change of names, colours, the lit message or the viewer's rights changes every row's data
// without moving any.
//
// Also here: the grouping rule the channel threads share (`messageStartsGroup`, with the list's own
// conditions in `startsGroupInList`), whether a row answers a user, and the system lines.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QColor>
#include <optional>

#include "features/servers/bloc/channel_chat_state.h"
#include "features/servers/channel_chat/channel_attachment_tile.h"
#include "l10n/app_localizations.h"
#include "shared/design/thread/thread_kit_qml.h"
#include "shared/mentions/mention_tokens.h"
#include "shared/threads/attachment_tile_model.h"

namespace ravok::servers {

// Whether a message row opens a new group after `previous` (the next older row, none for the
// oldest): another sender, an answer to a command, a private answer on either side, or more than
// five minutes between them.
bool messageStartsGroup(const ChannelChatRow& row, const ChannelChatRow* previous);
// The list's rule: a reply, and a row after a system line, always start a group; else the above.
bool startsGroupInList(const ChannelChatRow& row, const ChannelChatRow* previous);

// False when the row's sender is `userId`; else whether the row quotes a message of `userId`.
bool rowAnswers(const ChannelChatRow& row, const QString& userId);

// The failed line under a row: none unless it failed and either has no attachment or cannot be
// retried (a retryable attachment offers its retry on the tile); "Not sent" alone when it cannot be
// retried.
QString failedLineOf(const l10n::AppLocalizations& texts, const ChannelChatRow& row, bool enterSends);

// The line of a system row ("<actor> added <bot>." and its kin); empty when nothing is drawn (no
// bot named, or a kind the app does not know).
QString channelSystemLine(const l10n::AppLocalizations& texts, const ChannelChatRow& row, const QString& actorName,
                          const QString& botName);

// What a channel message row asks of its thread beside its roles: the row's verbs, its reaction
// chips, and its attachment as a channel tile or, for a message stored on the device (a secret
// channel's), as a direct-message bubble. Each is made per message and kept while the list lives;
// an item without one gets null verbs and inert chips and tiles.
class ChannelThreadRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a thread's list model")

 public:
  enum Role {
    KindRole = Qt::UserRole + 1,  // "asker", "message", "deleted", "private", "system", "loading", "head"
    KeyRole,                      // the message id, else the client id; the asker line's client command id
    SenderIdRole,
    SenderNameRole,
    NameColorRole,  // "#rrggbb", or empty for the text colour
    IsBotRole,
    IsDeletedBotRole,
    StartsGroupRole,
    MentionsMeRole,
    LitRole,
    TextRole,       // the stored text, tokens and all
    PlainTextRole,  // the text with mention tokens turned into names
    CreatedAtRole,
    EditedRole,
    ForwardedRole,
    UnreadableRole,
    PendingRole,
    FailedRole,
    RetryableRole,
    UsedLineRole,  // "<name> used /<command>", or empty
    HasQuoteRole,
    QuoteIdRole,
    QuoteAuthorIdRole,
    QuoteAuthorRole,
    QuoteByMeRole,
    QuoteLineRole,
    HasAttachmentRole,
    UploadingRole,
    DeletedLineRole,  // the words of a deleted message
    SystemLineRole,
    FailedLineRole,  // "Not sent", or with its retry hint; empty when no failed line shows
    OpacityRole,     // 0.62 while pending
    AskerBotRole,
    AskerCommandRole,
    AskerStateRole,
    MentionsRole,      // the text's mention runs, for its chips
    UsedCommandRole,   // the command a bot's message answers, or empty
    AskerNameRole,     // who used that command: its user, else the viewer
    HasReactionsRole,  // the row offers reactions and has at least one
    BubbleRole,        // the attachment is drawn as a stored message's bubble
  };

  using QAbstractListModel::QAbstractListModel;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE virtual ravok::design::MessageActionSet* actionsFor(int listIndex) = 0;
  Q_INVOKABLE virtual ravok::design::ReactionChipsModel* chipsFor(int listIndex) = 0;
  Q_INVOKABLE virtual ravok::servers::ChannelAttachmentTileModel* tileFor(int listIndex);
  Q_INVOKABLE virtual ravok::design::MessageActionSet* tileActionsFor(int listIndex) { return actionsFor(listIndex); }
  Q_INVOKABLE virtual ravok::chats::AttachmentTileModel* bubbleFor(int listIndex);
  // Whether the row at a list index was sent by a bot since removed (read when its sender's card opens).
  Q_INVOKABLE bool deletedBotAt(int listIndex) const;

 private:
  ChannelAttachmentTileModel* idleTile_ = nullptr;
};

// The base is named in full: the QML type registrar does not look names up in the namespace.
class ChannelMessageListModel : public ravok::servers::ChannelThreadRows {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the channel view")
  // No rows and no older page loading: the view shows the empty channel instead of the list.
  Q_PROPERTY(bool emptyChannel READ emptyChannel NOTIFY shapeChanged)
  // The message the thread jump lights, as text; empty for none.
  Q_PROPERTY(QString litId READ litId WRITE setLitId NOTIFY litIdChanged)

 public:
  enum class ItemKind { askerLine, row, loading, head };
  struct Item {
    ItemKind kind = ItemKind::head;
    int index = -1;  // the asker line's or the row's index in the state (rows oldest first)
    bool operator==(const Item&) const = default;
  };

  // What a row offers: its verbs and reactions (the view's rules), and its attachment tile.
  struct RowHooks {
    std::function<design::MessageActions(const RowRef& row)> actionsOf;
    // None: no tiles (a row's attachment shows no picture).
    std::optional<ChannelTilePorts> tiles;
    QString channelId;
    std::function<void(const QString& clientMsgId)> retryUpload;
    std::function<void(const QString& clientMsgId)> cancelUpload;
  };

  // `enterSends`: a desktop keyboard ("Click to retry" rather than "Tap to retry").
  ChannelMessageListModel(const l10n::AppLocalizations& texts, bool enterSends = true, QObject* parent = nullptr);

  // Every ready state of the holder.
  void apply(const ChannelChatReady& ready);
  // The language of the lines chosen here.
  void setTexts(const l10n::AppLocalizations& texts);
  // Who is a known deleted account, for the quoted texts' mention names.
  void setDeletedTest(std::function<bool(const QString&)> isDeleted) { isDeleted_ = std::move(isDeleted); }
  void setHooks(RowHooks hooks) { hooks_ = std::move(hooks); }

  // The verbs of the row at a list index (none for another item, or a row without any).
  design::MessageActionSet* actionsFor(int listIndex) override;
  // The reaction chips of the row at a list index: one model per message while the list lives,
  // following its reactions; an inert one for an item without reactions, never null.
  design::ReactionChipsModel* chipsFor(int listIndex) override;
  // The attachment tile of the row at a list index, one per message, following its upload; an
  // inert one for an item without an attachment, never null.
  ChannelAttachmentTileModel* tileFor(int listIndex) override;
  // The tile's own menu ("Open", "Save as…") with the row's verbs after it, while its picture is
  // stored; else the row's verbs alone.
  design::MessageActionSet* tileActionsFor(int listIndex) override;

  bool emptyChannel() const { return ready_ && ready_->rows.isEmpty() && !ready_->loadingOlder; }
  const QString& litId() const { return litId_; }
  void setLitId(const QString& id);
  const ChannelChatReady* state() const { return ready_ ? &*ready_ : nullptr; }
  // What stands at a list index.
  Item itemAt(int listIndex) const;
  // The list index of the row at `rowIndex` of the state.
  int listIndexOfRow(qsizetype rowIndex) const;
  // The row at a list index, or none.
  RowRef rowAt(int listIndex) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 signals:
  void shapeChanged();
  void litIdChanged();
  // A stored picture opens in the photo viewer.
  void openPhoto(const QString& path, qreal aspectRatio, const QString& heroTag, const QString& fileName);

 private:
  // The counts the list reports, which move step by step while a state is applied.
  struct Shape {
    int askers = 0;
    int rows = 0;
    bool loading = false;
  };
  QVariant rowData(const ChannelChatRow& row, const ChannelChatRow* previous, int role) const;
  mentions::MentionDirectory directory() const;
  void changeAll();
  // The chips and tiles made so far follow their rows' newest state: those of rows [from, from +
  // count) of the ready rows, where the rows changed.
  void followPieces(qsizetype from, qsizetype count);
  std::optional<design::ReactionChoice> reactionsOf(const RowRef& row) const;
  void updateTile(ChannelAttachmentTileModel& tile, const ChannelChatRow& row) const;

  l10n::AppLocalizations texts_;
  bool enterSends_ = true;
  std::optional<ChannelChatReady> ready_;
  Shape shape_;
  QString litId_;
  std::function<bool(const QString&)> isDeleted_;
  RowHooks hooks_;
  // By the row's lasting key (its client id, else its message id), with the row each was made for.
  QHash<QString, std::pair<RowRef, design::ReactionChipsModel*>> chips_;
  QHash<QString, std::pair<RowRef, ChannelAttachmentTileModel*>> tiles_;
  design::ReactionChipsModel* idleChips_ = nullptr;
};

}  // namespace ravok::servers
