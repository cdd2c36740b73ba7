#pragma once
// The three actions of the photo and video viewers' title bar on a stored file: "Save as…" saves
// the stored file under its name; "Show in folder" and "Open" act on the named copy of the file
// (MediaStore's openable copy), never on the stored, extension-less file, which the desktop would
// open by sniffing its content; "Open" goes through openReceivedFile, which asks first for a type
// that can run a program. Also the viewer's picture, decoded through the bounded image provider.
//
// Main thread; texts from the installed table.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

#include "core/media/media_platform.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::chats {

class MediaViewerActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the tile that opens the viewer")
  Q_PROPERTY(QString path READ path CONSTANT)
  Q_PROPERTY(QString fileName READ fileName CONSTANT)

 public:
  // The named copy, made on demand; none when it cannot be made.
  using OpenableCopy = std::function<std::optional<QString>()>;

  MediaViewerActions(QString path, QString fileName, OpenableCopy copy, media::MediaPlatform& platform,
                     design::OverlayPresenter& overlays, QObject* parent = nullptr);

  QString path() const { return path_; }
  QString fileName() const { return fileName_; }

  Q_INVOKABLE void saveAs();
  Q_INVOKABLE void showInFolder();
  Q_INVOKABLE void open();
  // The stored picture decoded no larger than a w × h box at `ratio`.
  Q_INVOKABLE QUrl pictureUrl(qreal width, qreal height, qreal ratio) const;

 private:
  QString path_;
  QString fileName_;
  OpenableCopy copy_;
  media::MediaPlatform& platform_;
  design::OverlayPresenter& overlays_;
};

}  // namespace ravok::chats
