#pragma once
// What a local track's capture is built from, wherever it runs: the source element for its
// options (a microphone, a camera or the moving test pattern where there is none, the X screen),
// the probe that turns I420 frames into the track's own picture, and the small pipeline of its own
// that draws a video track's picture while no room sends it (the settings' "Test video").
//
// Threads: made and destroyed on the main thread; the probe runs on GStreamer's streaming threads.
// Failures: makeCaptureSource() and PreviewCapture's constructor throw std::runtime_error when an
// element is missing or will not link.

#include <gst/gst.h>

#include <memory>

#include "core/callmedia/engine_seams.h"
#include "core/calls/media/media_room.h"

namespace ravok::callmedia {

struct ReceivedMedia;

// The largest frame the test pattern gives; like a camera it offers the nearest size it has.
inline constexpr int kTestPatternWidth = 640;
inline constexpr int kTestPatternHeight = 360;

// The capture's source; `testPattern` tells whether it is the test pattern (no camera device).
GstElement* makeCaptureSource(const calls::media::CaptureOptions& options, const EngineSeams& seams, bool& testPattern);

// Each I420 buffer leaving `pad` becomes `picture`'s latest frame while a view watches it.
void watchPictures(GstPad* pad, std::shared_ptr<ReceivedMedia> picture);

// A video track's capture drawn into its picture alone: source → I420 → nowhere. Its pipeline
// plays from construction and is stopped off the main thread when it goes away (a camera can
// take a while to close).
class PreviewCapture {
 public:
  PreviewCapture(const calls::media::CaptureOptions& options, const EngineSeams& seams,
                 std::shared_ptr<ReceivedMedia> picture);
  ~PreviewCapture();
  PreviewCapture(const PreviewCapture&) = delete;
  // Stops the pipeline before returning: a camera device opens for one pipeline at a time, and the
  // room's chain opens it next.
  void stopNow();
  PreviewCapture& operator=(const PreviewCapture&) = delete;

 private:
  GstElement* pipeline_ = nullptr;
};

}  // namespace ravok::callmedia
