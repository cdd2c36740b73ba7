#pragma once
// The forward target picker's state: the conversations (direct ones with a deleted partner left
// out), the secret channels the user reads and the community text channels the user may post in
// (and attach in, for a message with an attachment), narrowed by a search, with up to five chosen
// in the order of choosing. The rows come in the order the body shows them (conversations first for
// a message of a conversation, channels first for a channel's message) with their section headers
// and cost lines; the chosen ids become `ForwardTarget`s. The dialog form and the page form share
// it: the dialog confirms once, the page sends what is chosen.
//
// Texts chosen here (headers, titles, counts) are read again on the application's language change.
//
// Main thread. A failed read of the conversations, the names or the cached channels shows the
// failed state ("Try again" loads again); the silent refresh of the channels that follows a load
// keeps the cached ones when it fails. Answers that arrive after the picker is gone are dropped.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/storage/community_cache.h"
#include "core/storage/face_directory_store.h"
#include "core/storage/tables.h"
#include "features/chat/forwarding.h"
#include "shared/design/widgets/selection_controller.h"

namespace ravok::chats {

class ForwardPickerReads {
 public:
  virtual ~ForwardPickerReads() = default;
  // In the conversation list's order.
  virtual QCoro::Task<std::vector<storage::Conversation>> conversations() = 0;
  virtual QCoro::Task<QHash<QString, storage::FaceNames>> userNames(QStringList ids) = 0;
  virtual QCoro::Task<std::vector<storage::ForwardChannelDest>> heldChannels() = 0;
  virtual QCoro::Task<std::vector<storage::ForwardChannelDest>> allChannels() = 0;
};

class ForwardPickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the forward flow")
  Q_PROPERTY(QString preview READ preview CONSTANT)
  Q_PROPERTY(bool dense READ dense CONSTANT)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  // Shown when the message comes from a channel or a text channel is offered.
  Q_PROPERTY(bool communityNotice READ communityNotice NOTIFY changed)
  // One map per line: kind ("header" or "row"), key, id, title, subtitle, cost, lock, secret.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  // The line shown instead of rows when every list is empty; empty otherwise.
  Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY changed)
  // The ids of the rows, in display order (the selection scope's order).
  Q_PROPERTY(QStringList order READ order NOTIFY changed)
  Q_PROPERTY(ravok::design::SelectionController* selection READ selection CONSTANT)
  Q_PROPERTY(QString countLine READ countLine NOTIFY selectionChanged)
  Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY selectionChanged)

 public:
  static constexpr int kLimit = 5;

  ForwardPickerModel(ForwardPickerReads& reads, QString preview, bool fromChannel, bool hasAttachment, bool dense,
                     QObject* parent = nullptr);

  const QString& preview() const { return preview_; }
  bool dense() const { return dense_; }
  bool loaded() const { return loaded_; }
  bool failed() const { return failed_; }
  const QString& query() const { return query_; }
  void setQuery(const QString& text);
  bool communityNotice() const;
  QVariantList rows() const;
  QString emptyLine() const;
  QStringList order() const;
  design::SelectionController* selection() { return &selection_; }
  QString countLine() const;
  QString sendLabel() const;

  // The chosen places, in the order of choosing.
  std::vector<ForwardTarget> targets() const;

  Q_INVOKABLE void load();
  // A click or a tick on a row; Shift extends, the primary modifier toggles, a plain click toggles.
  Q_INVOKABLE void tap(const QString& id, bool shift, bool primary);
  Q_INVOKABLE void selectAll() { selection_.selectAll(order()); }
  // "Forward", Enter or the search field's submit: closes with the targets, the first time only
  // and only with something chosen.
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void cancel();

  bool isFinished() const { return finished_; }
  // Set once finished: the targets, or none when cancelled.
  const std::optional<std::vector<ForwardTarget>>& result() const { return result_; }

  // The application's language change: the texts chosen here are read again.
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void changed();
  void selectionChanged();
  void finished();

 private:
  struct Offered {
    std::vector<storage::Conversation> conversations;
    std::vector<storage::ForwardChannelDest> texts;
    std::vector<storage::ForwardChannelDest> secrets;
  };
  QCoro::Task<void> loadTask();
  Offered offered() const;
  bool matches(const QString& title) const;
  QString conversationTitle(const storage::Conversation& c) const;
  void finish(std::optional<std::vector<ForwardTarget>> result);

  ForwardPickerReads& reads_;
  QString preview_;
  bool fromChannel_ = false;
  bool hasAttachment_ = false;
  bool dense_ = false;
  bool loaded_ = false;
  bool failed_ = false;
  QString query_;
  int generation_ = 0;
  std::vector<storage::Conversation> conversations_;
  std::vector<storage::ForwardChannelDest> channels_;
  design::SelectionController selection_{kLimit};
  bool finished_ = false;
  std::optional<std::vector<ForwardTarget>> result_;
};

// A channel's or conversation's title as the picker writes it.
QString channelTitle(const storage::ForwardChannelDest& channel);

}  // namespace ravok::chats
