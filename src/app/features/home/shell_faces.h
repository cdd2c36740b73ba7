#pragma once
// The faces and sizes the signed-in shell lays out at its first frame, a word each. ShellFaces.qml
// lays them out beneath the launch page while the session is restored, so that the shell finds
// their engines made and, for those it draws, the renderer's text shader and glyph caches too; the
// app makes their engines ahead on the main thread while it waits for the graphics driver, and on
// the render thread after the first frame. Kept in step with the shell by
// RestoredStartTest.TheLaunchPageLaysOutTheShellsFirstFacesBeneathIt.
//
// The list and the loading: any thread; the QML singleton: main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

namespace ravok::home {

struct ShellFace {
  QString family;
  int pixelSize = 0;
  int weight = 400;
  // Shown at the shell's first frame, so drawn beneath the page too; the others are only laid out.
  bool drawn = false;
  QString sample;
};

const QList<ShellFace>& shellFirstFaces();

// Makes this thread's engine of each face in turn for as long as `goOn` answers true.
void loadShellFaces(const std::function<bool()>& goOn);

class ShellFaceList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Each face as a map of the fields above.
  Q_PROPERTY(QVariantList faces READ faces CONSTANT FINAL)

 public:
  using QObject::QObject;
  QVariantList faces() const;
};

}  // namespace ravok::home
