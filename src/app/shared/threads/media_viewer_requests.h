#pragma once
// What a thread asks of the media viewer host: to open a tile's stored photo or video over the
// whole window. A thread's model owns one and emits through it; the host (MediaViewerHost.qml)
// listens, whatever kind of thread it serves. The viewer's actions and player are the receiver's.
//
// Main thread.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QString>

#include "shared/threads/media_viewer_actions.h"
#include "shared/threads/video_viewer.h"

namespace ravok::chats {

class MediaViewerRequests : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by a thread's model")

 public:
  using QObject::QObject;

 signals:
  void viewPhoto(ravok::chats::MediaViewerActions* actions, qreal aspectRatio, const QString& heroTag);
  void viewVideo(ravok::chats::MediaViewerActions* actions, ravok::chats::VideoViewerModel* player);
};

}  // namespace ravok::chats
