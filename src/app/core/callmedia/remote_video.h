#pragma once
// A remote video track as a value that QML carries from a call screen's view model to the video
// view (`VideoView { track: viewModel.picture }`). An empty value, or a track of another engine,
// draws nothing. QML declares a property that holds one as `var` (Qt 6.4 declares none with a
// module's value type).
//
// Threads: main thread; copies share the track. Failures: none.

#include <QMetaType>
#include <QtQmlIntegration>
#include <memory>

#include "core/calls/media/media_room.h"

namespace ravok::callmedia {

class RemoteVideo {
  Q_GADGET
  QML_VALUE_TYPE(remoteVideo)
 public:
  RemoteVideo() = default;
  explicit RemoteVideo(std::shared_ptr<calls::media::RemoteTrack> track) : track_(std::move(track)) {}

  const std::shared_ptr<calls::media::RemoteTrack>& track() const { return track_; }
  bool operator==(const RemoteVideo& other) const { return track_ == other.track_; }

 private:
  std::shared_ptr<calls::media::RemoteTrack> track_;
};

}  // namespace ravok::callmedia
