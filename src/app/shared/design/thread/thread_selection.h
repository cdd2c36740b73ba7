#pragma once
// Text selected with the mouse across the messages of a thread. Qt Quick has no selection that
// spans delegates, so the thread holds this model over its list model: a drag starts at a message
// row and a UTF-16 offset (each delegate maps the pointer with its text's `positionAt`) and ends at
// another; every delegate draws its own slice (`sliceStart`/`sliceEnd` of its row), and the copied
// text is read from the list model, so messages scrolled out of view are copied too. Rows run as
// the thread shows them: the thread lists are reversed (row 0 is the newest, at the bottom), so a
// larger row stands higher and its text comes first.
//
// Main thread. A model reset or removed rows clear the selection.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <optional>

namespace ravok::design {

struct TextPoint {
  int row = 0;
  int offset = 0;
  bool operator==(const TextPoint&) const = default;
};

class ThreadSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The thread's list model and the role that holds a message's plain text.
  Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
  Q_PROPERTY(QString textRole READ textRole WRITE setTextRole NOTIFY modelChanged)
  // Rows stand in reverse (row 0 at the bottom); true for the thread lists.
  Q_PROPERTY(bool reversed READ reversed WRITE setReversed NOTIFY modelChanged)
  Q_PROPERTY(QString selectedText READ selectedText NOTIFY changed)
  Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
  // Bumped on every change, for delegates' bindings.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  explicit ThreadSelection(QObject* parent = nullptr) : QObject(parent) {}

  QAbstractItemModel* model() const { return model_; }
  void setModel(QAbstractItemModel* model);
  // For QML, whose list models are typed as objects; anything but an item model counts as none.
  QObject* modelObject() const { return model_; }
  void setModelObject(QObject* model) { setModel(qobject_cast<QAbstractItemModel*>(model)); }
  QString textRole() const { return textRole_; }
  void setTextRole(const QString& role);
  bool reversed() const { return reversed_; }
  void setReversed(bool reversed);

  // A press starts a new (collapsed) selection; a drag moves its end.
  Q_INVOKABLE void press(int row, int offset);
  Q_INVOKABLE void drag(int row, int offset);
  Q_INVOKABLE void clear();
  // Moves the end to the message text under `scenePoint` in `list` (a ListView): the delegate there
  // holds a text item (LinkText: `messageText` true) with its `row` and an `offsetAt(x, y)`
  // function. Nothing happens over anything else.
  Q_INVOKABLE void dragAt(QQuickItem* list, const QPointF& scenePoint);

  // The slice of `row`: [start, end) in its text; -1 both when the row holds none.
  Q_INVOKABLE int sliceStart(int row) const;
  Q_INVOKABLE int sliceEnd(int row) const;
  // The row holds part of an uncollapsed selection.
  Q_INVOKABLE bool holds(int row) const { return sliceEnd(row) > sliceStart(row); }

  QString selectedText() const;
  bool hasSelection() const { return !selectedText().isEmpty(); }
  int revision() const { return revision_; }

 signals:
  void modelChanged();
  void changed();

 private:
  // First and last point in reading order.
  std::pair<TextPoint, TextPoint> ordered() const;
  bool before(const TextPoint& a, const TextPoint& b) const;
  QString textOf(int row) const;
  void bump();

  QPointer<QAbstractItemModel> model_;
  QString textRole_ = QStringLiteral("text");
  int role_ = -1;
  bool reversed_ = true;
  std::optional<TextPoint> anchor_;
  std::optional<TextPoint> end_;
  int revision_ = 0;
};

}  // namespace ravok::design
