#pragma once
// Hands QML the one instance of a singleton type that C++ made and owns (design tokens, the overlay
// presenter): the engine never makes one of its own, and never deletes the one it was given. A type
// declares
//   QML_ELEMENT
//   QML_SINGLETON
//   static Tokens* create(QQmlEngine*, QJSEngine*) { return QmlSingleton<Tokens>::create(); }
// and the composition code calls QmlSingleton<Tokens>::provide(&tokens) before QML first uses the
// type; every engine gets that same instance. Main thread.

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace ravok {

template <typename T>
class QmlSingleton {
 public:
  static void provide(T* instance) { slot() = instance; }

  // The provided instance, kept in C++'s ownership; null (QML then reports the type as failed)
  // when none was provided or it has gone.
  static T* create() {
    T* instance = slot();
    if (instance) QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
  }
  // The provided instance, for C++ that works beside the views; null when none was provided.
  static T* instance() { return slot(); }

 private:
  static QPointer<T>& slot() {
    static QPointer<T> instance;
    return instance;
  }
};

}  // namespace ravok
