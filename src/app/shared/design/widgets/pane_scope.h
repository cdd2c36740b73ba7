#pragma once
// QML has no bubbling scroll notifications, so a pane that wants its header to rise only for its
// own lists puts a `PaneScope` around its content (header and lists). A list opts in with
// `PaneScope.tracks: true`; each scroll of it is reported to the nearest scope above it, unless a
// text field stands between them (scrolling inside a text field never raises a header) or the
// list is itself the scroller of an editable text (text fields never register). A nested pane (the
// context pane, a settings column) brings its own scope, so its lists never reach the outer one.
// A header reads `PaneScope.raised`: it follows the scope it sits in, starts flat, and drops back
// to flat when it moves under another scope.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QPointer>
#include <QQuickItem>

namespace ravok::design {

class PaneScope;

class PaneScopeAttached : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  // On a Flickable or ListView: report its scrolls to its scope.
  Q_PROPERTY(bool tracks READ tracks WRITE setTracks NOTIFY tracksChanged)
  // On a header: whether a list of its scope has content above its top.
  Q_PROPERTY(bool raised READ raised NOTIFY raisedChanged)
  // The context pane around the item (the object its frame scope names), or null.
  Q_PROPERTY(QObject* contextPane READ contextPane NOTIFY scopeChanged)

 public:
  explicit PaneScopeAttached(QObject* owner);
  ~PaneScopeAttached() override;

  bool tracks() const { return tracks_; }
  void setTracks(bool tracks);
  bool raised();
  QObject* contextPane();

 signals:
  void tracksChanged();
  void raisedChanged();
  void scopeChanged();

 private slots:
  void listMoved();

 private:
  void follow();
  void scopeScrolled(QQuickItem* list, bool contentAbove);

  friend class PaneScope;
  // The scope is going: its destructor tells the items that followed it before the item base
  // class unparents them, while it still is a PaneScope.
  void scopeGoing();

  QPointer<QQuickItem> item_;
  bool tracks_ = false;
  bool raised_ = false;
  bool resolved_ = false;
  QPointer<PaneScope> scope_;
  QMetaObject::Connection scopeConnection_;
  QMetaObject::Connection moveConnection_;
};

class PaneScope : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  QML_ATTACHED(ravok::design::PaneScopeAttached)
  // Set by a context pane on its frame's scope; what `PaneScope.contextPane` finds below it.
  Q_PROPERTY(QObject* contextPane READ contextPane WRITE setContextPane NOTIFY contextPaneChanged)

 public:
  explicit PaneScope(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
  ~PaneScope() override;

  static PaneScopeAttached* qmlAttachedProperties(QObject* object) { return new PaneScopeAttached(object); }

  QObject* contextPane() const { return contextPane_; }
  void setContextPane(QObject* pane);

  // The nearest scope above `item` (not `item` itself), or null.
  static PaneScope* above(const QQuickItem* item);
  // The scope a list's scroll belongs to: the first scope above it, or null when an editable text
  // field comes first or no scope is met.
  static PaneScope* owning(const QQuickItem* list);
  // A flickable that scrolls an editable text field (a multi-line field's own scroller).
  static bool scrollsTextField(const QQuickItem* list);
  // Where the list stands: whether content lies above its top (down and up lists alike); nothing
  // for a horizontal one.
  static std::optional<bool> contentAbove(const QQuickItem* list);

  void report(QQuickItem* list, bool contentAbove) { emit scrolled(list, contentAbove); }
  void addFollower(PaneScopeAttached* follower) { followers_.append(follower); }
  void removeFollower(PaneScopeAttached* follower) { followers_.removeAll(follower); }

 signals:
  void scrolled(QQuickItem* list, bool contentAbove);
  void contextPaneChanged();

 private:
  QPointer<QObject> contextPane_;
  // The attached objects whose scope this is.
  QList<PaneScopeAttached*> followers_;
};

}  // namespace ravok::design
