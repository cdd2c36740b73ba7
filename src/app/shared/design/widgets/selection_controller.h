#pragma once
// The one multi-selection model of lists whose rows can be picked several at a time: an
// insertion-ordered set of ids with an optional limit and the anchor that Shift-clicks extend
// from. `ListBackedSelection` is the small rule of views that keep one selected item: it tells
// when that item has left its backing list (an item that has not reached the list yet stays).
//
// Main thread (QML binds to the controller). No operation ever adds an item while the limit is set
// and reached: the selection never holds more than `limit` ids, whatever the order of calls.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>

namespace ravok::design {

class SelectionController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // -1 for no limit; given once, before the first change.
  Q_PROPERTY(int limit READ limitOrNone WRITE setLimit NOTIFY changed)
  Q_PROPERTY(QStringList selected READ selected NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool isNotEmpty READ isNotEmpty NOTIFY changed)
  Q_PROPERTY(bool atLimit READ atLimit NOTIFY changed)
  Q_PROPERTY(QString anchor READ anchorOrEmpty NOTIFY changed)

 public:
  explicit SelectionController(QObject* parent = nullptr) : QObject(parent) {}
  explicit SelectionController(std::optional<int> limit, QObject* parent = nullptr) : QObject(parent), limit_(limit) {}

  std::optional<int> limit() const { return limit_; }
  int limitOrNone() const { return limit_.value_or(-1); }
  void setLimit(int limit);

  // In insertion order.
  const QStringList& selected() const { return order_; }
  int count() const { return static_cast<int>(order_.size()); }
  bool isNotEmpty() const { return !order_.isEmpty(); }
  Q_INVOKABLE bool contains(const QString& item) const { return members_.contains(item); }
  bool atLimit() const { return limit_ && count() >= *limit_; }
  const std::optional<QString>& anchor() const { return anchor_; }
  QString anchorOrEmpty() const { return anchor_.value_or(QString()); }

  // Removes a selected item, or adds it unless the limit is reached (then nothing at all changes);
  // the item becomes the anchor.
  Q_INVOKABLE void toggle(const QString& item);
  // Empties the selection and forgets the anchor; nothing (and no notification) when both are empty.
  Q_INVOKABLE void clear();
  // Adds the items in order until the limit; the anchor stays.
  Q_INVOKABLE void selectAll(const QStringList& items);
  // Shift-click: adds the range between the anchor and the item (from the smaller position on,
  // while under the limit); toggles instead when either is not in the list. The anchor stays.
  Q_INVOKABLE void extendTo(const QString& item, const QStringList& items);
  // Shift wins over the primary modifier; a plain click changes nothing and answers false.
  Q_INVOKABLE bool handleClick(const QString& item, const QStringList& items, bool shift, bool primary);

 signals:
  void changed();

 private:
  bool add(const QString& item);

  std::optional<int> limit_;
  QStringList order_;
  QSet<QString> members_;
  std::optional<QString> anchor_;
};

// For a view that keeps one selected item over a list that may not hold it yet.
class ListBackedSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  using QObject::QObject;

  // Whenever the selection is set to another item or cleared.
  Q_INVOKABLE void restart() { seen_ = false; }
  // For each new version of the list: true when the selection is to be dropped (the item was in
  // the list before and is gone now).
  Q_INVOKABLE bool forgets(bool listCarriesItem) {
    if (listCarriesItem) {
      seen_ = true;
      return false;
    }
    return seen_;
  }

 private:
  bool seen_ = false;
};

}  // namespace ravok::design
