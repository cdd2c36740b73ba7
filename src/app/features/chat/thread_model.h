#pragma once
// The rows of a direct or group thread for a ListView laid out from the bottom: row 0 is the
// newest message, row n the encryption notice above the oldest. Each row carries what its
// delegate draws, worked out here from the message and its two neighbours only: the run and day
// breaks, the day label, the notice line, the body (text, deleted line, attachment or the
// unreadable line), the sender's name and gutter in groups, the reply quote, the stamp and
// delivery mark with the place the stamp fits at the thread's bubble width, the failed line and
// the corner radii. A row's menu and reaction choice are the conversation screen's decision
// (`ThreadRowActions`); attachment tiles keep their own state per message across snapshots and
// delegate reuse.
//
// Main thread. Texts follow `language` (the view binds Qt.uiLanguage); message text, names and
// file names are handed on as plain text.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/clock.h"
#include "core/storage/reaction_queries.h"
#include "core/storage/tables.h"
#include "features/chat/bubble_rules.h"
#include "shared/design/thread/message_actions.h"
#include "shared/design/thread/thread_kit_qml.h"
#include "shared/threads/attachment_tile_model.h"
#include "shared/threads/media_viewer_requests.h"

namespace ravok::chats {

// What the chat page knows of the people of the thread.
struct ThreadPeople {
  QString ownId;
  bool group = false;
  QString peerName;
  QHash<QString, QString> senderLabels;
  QSet<QString> deletedSenders;
  bool labelsPending = false;
  bool peerDeleted = false;
};

// The conversation screen's verbs of one message: its menu rows and its reaction choice.
class ThreadRowActions {
 public:
  virtual ~ThreadRowActions() = default;
  virtual design::MessageActions actionsOf(const storage::Message& message) = 0;
};

class ThreadModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the chat page")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(qreal bubbleWidth READ bubbleWidth WRITE setBubbleWidth NOTIFY bubbleWidthChanged)
  Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY wideChanged)
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
  // A tile opens its stored photo or video through these.
  Q_PROPERTY(ravok::chats::MediaViewerRequests* viewers READ viewers CONSTANT)

 public:
  enum Role {
    KindRole = Qt::UserRole + 1,
    MessageIdRole,
    TextRole,
    MineRole,
    BodyRole,
    SenderIdRole,
    SenderNameRole,
    AvatarNameRole,
    ShowSenderRole,
    NamePendingRole,
    StartsRunRole,
    EndsRunRole,
    DayBreakRole,
    DayLabelRole,
    TopGapRole,
    NoticeLineRole,
    DeletedWordsRole,
    ForwardedRole,
    StampRole,
    DeliveryIconRole,
    DeliveryLabelRole,
    DeliveryToneRole,
    FailedRole,
    FailedLineRole,
    CanRetryRole,
    RadiiRole,
    QuotedRole,
    QuoteAuthorIdRole,
    QuoteAuthorRole,
    QuoteByMeRole,
    QuoteLineRole,
    QuoteIconRole,
    TextWidthRole,
    StampFitsRole,
    BottomPaddingRole,
    HasReactionsRole,
    // Which delegate draws the row: "encryption", "notice", or a message's body. Rows of one
    // layout reuse each other's delegates without rebuilding their contents.
    LayoutRole,
  };

  struct Services {
    Clock& clock;
    // None: attachments are drawn as text (a thread without media, such as a test of rows).
    std::optional<TileServices> tiles;
    ThreadRowActions* actions = nullptr;
    bool enterSends = true;
  };

  explicit ThreadModel(Services services, QObject* parent = nullptr);
  ~ThreadModel() override;

  // Oldest first, as ChatReady holds them.
  void setMessages(std::vector<storage::Message> messages, storage::ReactionsByMessage reactions, bool readReceipts);
  void setPeople(ThreadPeople people);

  std::function<void(const QString& messageId)> onReveal;
  std::function<void(const storage::Message& message)> onRetry;
  std::function<void(const QString& messageId)> onCancelUpload;

  int count() const { return rowCount(); }
  qreal bubbleWidth() const { return bubbleWidth_; }
  void setBubbleWidth(qreal width);
  bool wide() const { return wide_; }
  void setWide(bool wide);
  const QString& language() const { return language_; }
  MediaViewerRequests* viewers() const { return viewers_; }
  void setLanguage(const QString& language);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The message of a row; none for the encryption notice or out of range.
  const storage::Message* messageAt(int row) const;

  Q_INVOKABLE ravok::design::MessageActionSet* actionsFor(int row);
  Q_INVOKABLE ravok::chats::AttachmentTileModel* tileFor(int row);
  Q_INVOKABLE ravok::design::ReactionChipsModel* chipsFor(int row);
  Q_INVOKABLE void reveal(int row);
  Q_INVOKABLE void retry(int row);

 signals:
  void countChanged();
  void bubbleWidthChanged();
  void wideChanged();
  void languageChanged();

 private:
  struct Fit {
    qreal width = -1;  // the bubble width it was computed at
    StampFit fit;
  };

  int messageIndexOf(int row) const { return int(messages_.size()) - row - 1; }
  QVariant messageData(int c, int role) const;
  StampFit fitOf(int c) const;
  QString stampText(const storage::Message& m) const;
  QString senderNameOf(const storage::Message& m) const;
  QString nameOf(const QString& userId) const;
  TileInputs tileInputsOf(const storage::Message& m, const ::chat::v1::Attachment& a, int c) const;
  int uploadsAheadOf(int c) const;
  void refreshAll();
  // Lays out the stamp fits ahead of the view in short slices of idle time, newest first, so that
  // a row scrolled into view finds its fit measured.
  void startFitWarmup();
  void warmFits();

  Services services_;
  std::vector<storage::Message> messages_;
  MediaViewerRequests* viewers_ = new MediaViewerRequests(this);
  storage::ReactionsByMessage reactions_;
  bool readReceipts_ = true;
  ThreadPeople people_;
  qreal bubbleWidth_ = 560;
  bool wide_ = true;
  QString language_ = QStringLiteral("en");
  l10n::AppLocalizations texts_;
  mutable std::vector<Fit> fits_;
  QTimer fitWarmer_;
  int warmNext_ = -1;  // the next message index to measure, counting down
  QHash<QString, QPointer<AttachmentTileModel>> tiles_;
  AttachmentTileModel* idleTile_ = nullptr;
  design::ReactionChipsModel* idleChips_ = nullptr;
  QHash<QString, QPointer<design::ReactionChipsModel>> chips_;
};

}  // namespace ravok::chats
