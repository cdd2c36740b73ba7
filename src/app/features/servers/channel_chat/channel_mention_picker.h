#pragma once
// The mention picker of a channel's composer (ChannelMentionPickerState): which "@" query stands at
// the caret, the candidates shown for it (at most eight), the keyboard highlight and the dismissal
// by Escape, and the keys it takes before the field. Highlight and dismissal hold per query key
// (the query's offset and text): typing on in the query brings the first row back highlighted and a
// dismissed list back; leaving the query forgets both.
//
// The candidates are matched once per change of the query or of the directory, never per key or
// hover: a keystroke over thousands of members costs one candidate match.
//
// Main thread. The controller must outlive the state, or be replaced before it goes.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <optional>

#include "core/network/server_records.h"
#include "shared/composer/composer_controller.h"
#include "shared/mentions/mention_drafts.h"

namespace ravok::servers {

class ChannelMentionPickerState : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the channel view")
  // Whether anything is drawn (a query with at least one row).
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  // The highlighted row; -1 for none (a bare "@" before an arrow key, or where Enter does not send).
  Q_PROPERTY(int highlighted READ highlighted NOTIFY changed)
  Q_PROPERTY(bool touch READ touch CONSTANT)

 public:
  static constexpr int kMaxRows = 8;

  enum Role {
    TokenRole = Qt::UserRole + 1,  // "<@id>", "<@&id>" or "@everyone"; the row's key
    LabelRole,                     // the display name, or "@" and the name
    HandleLineRole,                // "@handle" when it differs from the name, else empty
    KindRole,                      // "member", "role" or "everyone"
    UserIdRole,                    // members only
    ColorRole,                     // a role's colour; invalid without one
    IsBotRole,
    HighlightedRole,
  };

  explicit ChannelMentionPickerState(bool enterSends, QObject* parent = nullptr);

  // Moves the listener to another controller (none: nothing shows).
  void setController(composer::ComposerController* controller);
  void setDirectory(QHash<QString, QString> names, QHash<QString, QString> handles, QList<network::Role> roles,
                    QSet<QString> bots);
  void setMayMentionEveryone(bool may);

  // The "@" query at a collapsed caret, or none.
  const std::optional<mentions::MentionQuery>& query() const { return query_; }
  const QList<mentions::MentionCandidate>& rows() const { return rows_; }
  bool shown() const { return !rows_.isEmpty(); }
  int highlighted() const;
  bool touch() const { return !enterSends_; }

  // A key offered by the composer after the slash menu ignored it; true when the picker took it.
  bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool pressed = true);
  // The pointer moved over a row (Enter-sends platforms only).
  Q_INVOKABLE void hover(int row);
  // A tap or click on a row: the controller replaces the query with the candidate's token.
  Q_INVOKABLE void pick(int row);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void changed();

 private:
  void follow();
  void rebuild();
  void move(int row);
  std::optional<QString> key() const;

  bool enterSends_;
  QPointer<composer::ComposerController> controller_;
  QMetaObject::Connection listener_;
  QHash<QString, QString> names_;
  QHash<QString, QString> handles_;
  QList<network::Role> roles_;
  QSet<QString> bots_;
  bool mayMentionEveryone_ = false;
  std::optional<mentions::MentionQuery> query_;
  QList<mentions::MentionCandidate> rows_;
  std::optional<QString> highlightKey_;
  int highlightIndex_ = 0;
  std::optional<QString> dismissedKey_;
};

}  // namespace ravok::servers
