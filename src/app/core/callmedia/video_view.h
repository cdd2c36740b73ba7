#pragma once
// The picture of a video track: a QQuickItem that draws the track's latest frame (decoded for a
// received track, as captured for the own camera or share) as a texture, scaled to fit inside the item with its shape
// kept (letterboxed, centred), on a black ground, mirrored when asked. It reports the size of the frames it draws
// (`frameSize`, also its implicit size, so that a layout can give it the frame's shape). Call screens place it as
// `VideoView` of the QML module Ravok.CallMedia, with `track` bound to a view model's RemoteVideo
// or `trackRef` to a calls::media::VideoTrackRef (local or remote, carried in a `var`); the texture
// goes with the item.
//
// Threads: main thread (the GUI thread); the scene graph's render thread runs updatePaintNode()
// while the main thread waits. The receiving chain writes frames on its streaming thread under the
// frame slot's lock; the item looks for a new one each display frame and copies it only then.
// Failures: none; with no source, or before the first frame, the item is black.

#include <QQuickItem>
#include <QSize>
#include <QTimer>
#include <QtQmlIntegration>
#include <memory>

#include "core/callmedia/remote_video.h"
#include "core/calls/media/video_track_ref.h"

namespace ravok::callmedia {

struct ReceivedMedia;

class VideoView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ravok::callmedia::RemoteVideo track READ track WRITE setTrack NOTIFY trackChanged)
  Q_PROPERTY(QVariant trackRef READ trackRef WRITE setTrackRef NOTIFY trackRefChanged)
  Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
  Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
 public:
  explicit VideoView(QQuickItem* parent = nullptr);
  ~VideoView() override;

  // The track to draw: a remote video track of this engine (anything else draws nothing).
  RemoteVideo track() const { return track_; }
  void setTrack(const RemoteVideo& track);
  // A VideoTrackRef of this engine's tracks, local or remote (anything else draws nothing).
  QVariant trackRef() const { return QVariant::fromValue(video_); }
  void setTrackRef(const QVariant& ref);
  // The frame slot itself (what setTrack() finds behind a track).
  void setSource(std::shared_ptr<ReceivedMedia> media);

  bool mirrored() const { return mirrored_; }
  void setMirrored(bool mirrored);
  QSize frameSize() const;

 signals:
  void trackChanged();
  void trackRefChanged();
  void mirroredChanged();
  void frameSizeChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  void poll();

  RemoteVideo track_;
  calls::media::VideoTrackRef video_;
  std::shared_ptr<ReceivedMedia> media_;
  quint64 drawnFrame_ = 0;
  bool fresh_ = false;
  bool mirrored_ = false;
  QSize frameSize_;
  QTimer poll_;
};

}  // namespace ravok::callmedia
