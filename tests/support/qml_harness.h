#pragma once
// Loads one QML view with its initial properties (a page's `required property …Model viewModel`),
// fails the test on any QML warning, and finds items by objectName. No context properties: every
// binding of a view is typed. It also fails a test whose view draws a text outside the design
// faces (support/text_faces.h): checked once the view is made, at each of the stage's shots and
// when the harness goes.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QQmlComponent;

namespace ravok::test {

class QmlHarness {
 public:
  QmlHarness();
  ~QmlHarness();  // reports every QML warning seen as a test failure

  QQmlEngine& engine() { return *engine_; }

  // Creates the component; an item is placed into a window of `size`. Null (and a test failure)
  // when it does not load.
  QObject* load(const QUrl& url, QSize size = QSize(1100, 720));
  // As load(), with the view's initial properties set before it completes (`required` ones too).
  // Objects among them must outlive the view (declare them before the harness): one destroyed
  // first fails the test.
  QObject* load(const QUrl& url, const QVariantMap& initialProperties, QSize size = QSize(1100, 720));
  // Loads QML text, for a view put together in the test ("import Ravok.Design; UserAvatar {...}").
  QObject* loadInline(const QByteArray& qml, const QVariantMap& initialProperties = {}, QSize size = QSize(400, 300));
  QObject* root() const { return root_; }
  QQuickWindow* window() const { return window_; }

  // Depth-first search through object and visual children.
  QObject* find(const QString& objectName) const;
  template <typename T>
  T* find(const QString& objectName) const {
    return qobject_cast<T*>(find(objectName));
  }

  // Fails the test once for each text item of the view drawn outside the design faces.
  void checkTextFaces();

  const QStringList& warnings() const { return warnings_; }
  // Forget warnings a test provoked on purpose.
  void clearWarnings() { warnings_.clear(); }

 private:
  std::unique_ptr<QQmlEngine> engine_;
  QPointer<QObject> root_;
  QPointer<QQuickWindow> window_;
  std::unique_ptr<QQuickWindow> ownWindow_;
  QStringList warnings_;
  QSet<QString> faceFaults_;

  QObject* create(QQmlComponent& component, const QString& what, const QVariantMap& initialProperties, QSize size);
};

// The harness's search from any object, a window of one's own among them: depth-first through object
// and visual children, a window's content included. Null when nothing has that name.
QObject* findIn(QObject* root, const QString& objectName);

// Types `text` into `window` as a keyboard does, a key press and release per character, to whatever
// holds the focus there (QTest's keyClicks takes widgets only). Latin-1 text.
void typeKeys(QWindow* window, QStringView text);

}  // namespace ravok::test
