#pragma once
// The command menu's state: the typed text, the index (empty until its loader answers, then the
// results are worked out again for whatever was typed), the groups and hits of the current query,
// the highlight Enter opens and the menu's keys. It closes with the chosen hit, or with nothing on
// Escape, on the primary modifier with K (the shortcut that opened it), on a press on the dialog's
// scrim or the page's back button.
// The view draws `rows`: each group's heading followed by its hits, a hit row carrying its position
// among the hits.
//
// Main thread. The loader's task may outlive the menu: a late index is dropped.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/home/command_search.h"

namespace ravok::home {

class CommandMenuViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The shell opens the command menu")
  Q_PROPERTY(bool fullPage READ fullPage CONSTANT FINAL)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY resultsChanged FINAL)
  Q_PROPERTY(int hitCount READ hitCount NOTIFY resultsChanged FINAL)
  Q_PROPERTY(int highlight READ highlight NOTIFY highlightChanged FINAL)
  // The row of `rows` that holds the highlighted hit (-1 without hits).
  Q_PROPERTY(int highlightRow READ highlightRow NOTIFY highlightChanged FINAL)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY resultsChanged FINAL)

 public:
  using LoadIndex = std::function<QCoro::Task<CommandIndex>()>;

  CommandMenuViewModel(LoadIndex loadIndex, bool fullPage, QObject* parent = nullptr);
  ~CommandMenuViewModel() override;

  bool fullPage() const { return fullPage_; }
  QString text() const { return text_; }
  void setText(const QString& text);
  QVariantList rows() const;
  int hitCount() const { return int(hits_.size()); }
  int highlight() const { return highlight_; }
  int highlightRow() const;
  QString emptyText() const;

  // Handles a key press of the menu's table; false when the key is for the text field.
  Q_INVOKABLE bool key(int key, int modifiers);
  // Closes the menu with the hit at `position` (a row's tap).
  Q_INVOKABLE void choose(int position);
  // Closes the menu without a choice (the page's back button).
  Q_INVOKABLE void dismiss() { close(std::nullopt); }
  // Works the results out again.
  Q_INVOKABLE void refresh();
  // The language changed: the index's subtitles were made in the old one, so it is loaded again.
  void retranslate();

  const QList<CommandGroup>& groups() const { return groups_; }
  const QList<CommandHit>& hits() const { return hits_; }
  // The hit the menu closed with; none while open or when closed without a choice.
  const std::optional<CommandHit>& chosen() const { return chosen_; }

 signals:
  void textChanged();
  void resultsChanged();
  void highlightChanged();
  // The view closes its surface (after `chosen` is set, when there is a choice).
  void closeRequested();

 private:
  void move(int step);
  void load();
  void close(std::optional<CommandHit> hit);

  LoadIndex loadIndex_;
  bool fullPage_;
  QString text_;
  CommandIndex index_;
  QList<CommandGroup> groups_;
  QList<CommandHit> hits_;
  int highlight_ = 0;
  std::optional<CommandHit> chosen_;
  bool closed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ravok::home
