/*
 * Builds GStreamer sources for capture and runs the local preview. makeCaptureSource turns capture
 * options into one source element, watchPictures taps a pad to turn passing I420 buffers into
 * QImages, and PreviewCapture joins the two in a pipeline that ends in a fakesink. Pictures are
 * made on the thread that pushes the buffers and are left in the shared ReceivedMedia under its
 * frameMutex. Nothing is converted while its watcher count is zero.
 */
#include "core/callmedia/capture_source.h"

#include <gst/video/video.h>

#include <QImage>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/base/log.h"
#include "core/callmedia/callmedia_log.h"
#include "core/callmedia/gst_support.h"
#include "core/callmedia/gst_tracks.h"
#include "core/callmedia/thread_handoff.h"

namespace ravok::callmedia {

using namespace calls::media;

namespace {

// One I420 frame as the picture a video view draws (BT.601, limited range).
QImage pictureOf(const GstVideoFrame& frame) {
  const int width = GST_VIDEO_FRAME_WIDTH(&frame);
  const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
  QImage image(width, height, QImage::Format_RGB32);
  const auto* yPlane = static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const auto* uPlane = static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1));
  const auto* vPlane = static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2));
  const int yStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  const int uStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1);
  const int vStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2);
  const auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  for (int row = 0; row < height; ++row) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
    // Rows are found by stride, since a plane's lines can be padded beyond the width. Chroma has
    // half the size each way: picture rows 0 and 1 share its row 0, columns 6 and 7 its sample 3.
    const guint8* y = yPlane + row * yStride;
    const guint8* u = uPlane + (row / 2) * uStride;
    const guint8* v = vPlane + (row / 2) * vStride;
    for (int col = 0; col < width; ++col) {
      // Fixed point with 8 fraction bits; adding 128 rounds. With neutral chroma (128), luma 16
      // gives 0 and luma 235 gives (65262 + 128) >> 8 = 255. Luma 255 would give 278, hence the
      // clamp.
      const int c = 298 * (y[col] - 16);
      const int d = u[col / 2] - 128;
      const int e = v[col / 2] - 128;
      out[col] = qRgb(clamp((c + 409 * e + 128) >> 8), clamp((c - 100 * d - 208 * e + 128) >> 8),
                      clamp((c + 516 * d + 128) >> 8));
    }
  }
  return image;
}

}  // namespace

GstElement* makeCaptureSource(const CaptureOptions& options, const EngineSeams& seams, bool& testPattern) {
  testPattern = false;
  if (const auto* audio = std::get_if<AudioCaptureOptions>(&options)) {
    if (seams.microphoneSource) return seams.microphoneSource(*audio);
    GstElement* source = element("pulsesrc");
    if (audio->deviceId) setPulseDevice(source, *audio->deviceId);
    return source;
  }
  if (const auto* camera = std::get_if<VideoCaptureOptions>(&options)) {
    if (seams.cameraSource) {
      GstElement* seam = seams.cameraSource(*camera);
      GstElementFactory* factory = seam ? gst_element_get_factory(seam) : nullptr;
      // A seam may itself hand out a test source; its factory name tells, so the preview still
      // fixes the pattern's size.
      testPattern = factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "videotestsrc") == 0;
      return seam;
    }
    // Only an id that starts as a /dev/video path opens a camera. No id, or one of another form,
    // falls through to the pattern.
    if (camera->deviceId && camera->deviceId->startsWith(QLatin1String("/dev/video"))) {
      GstElement* source = element("v4l2src");
      g_object_set(source, "device", camera->deviceId->toUtf8().constData(), nullptr);
      return source;
    }
    // No camera: a moving test pattern stands in.
    testPattern = true;
    GstElement* pattern = element("videotestsrc");
    // Live, so that frames come at their own rate: the preview's sink does not sync and would let
    // a non-live source run as fast as it can.
    g_object_set(pattern, "is-live", TRUE, "pattern", 18 /* ball */, nullptr);
    return pattern;
  }
  const auto& screen = std::get<ScreenCaptureOptions>(options);
  GstElement* source = element("ximagesrc");
  g_object_set(source, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
  // The prefix is 7 characters long, so "window:123" selects window 123. Any other id leaves
  // ximagesrc on the whole screen.
  if (screen.sourceId && screen.sourceId->startsWith(QLatin1String("window:"))) {
    g_object_set(source, "xid", gulong(screen.sourceId->mid(7).toULong()), nullptr);
  }
  return source;
}

void watchPictures(GstPad* pad, std::shared_ptr<ReceivedMedia> picture) {
  // The probe's data is a raw pointer, so its share of the media lives on the heap until the
  // destroy callback below deletes it.
  auto* media = new std::shared_ptr<ReceivedMedia>(std::move(picture));
  handOff(media);
  gst_pad_add_probe(
      pad, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad* pad, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
        const CallbackVisit visit(data);
        const std::shared_ptr<ReceivedMedia>& preview = *static_cast<std::shared_ptr<ReceivedMedia>*>(data);
        // Checked for each buffer, so pictures start and stop with the watchers while the stream
        // keeps flowing.
        if (preview->watchers.load() <= 0) return GST_PAD_PROBE_OK;
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (!caps) return GST_PAD_PROBE_OK;
        GstVideoInfo format;
        const bool known = gst_video_info_from_caps(&format, caps);
        gst_caps_unref(caps);
        if (!known || GST_VIDEO_INFO_FORMAT(&format) != GST_VIDEO_FORMAT_I420) return GST_PAD_PROBE_OK;
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &format, GST_PAD_PROBE_INFO_BUFFER(info), GST_MAP_READ)) {
          return GST_PAD_PROBE_OK;
        }
        QImage image = pictureOf(frame);
        gst_video_frame_unmap(&frame);
        {
          // The conversion is done before the lock is taken, so a reader of latestFrame waits only
          // for a move.
          const std::lock_guard lock(preview->frameMutex);
          preview->latestFrame = std::move(image);
        }
        ++preview->frames;
        return GST_PAD_PROBE_OK;
      },
      media,
      [](gpointer data) {
        takeOver(data);
        delete static_cast<std::shared_ptr<ReceivedMedia>*>(data);
      });
}

PreviewCapture::PreviewCapture(const CaptureOptions& options, const EngineSeams& seams,
                               std::shared_ptr<ReceivedMedia> picture) {
  ensureGstreamer();
  pipeline_ = gst_pipeline_new("preview");
  // Turns the floating reference into one this object owns; stopNow, the destructor or a failing
  // constructor gives it back.
  gst_object_ref_sink(pipeline_);
  try {
    bool testPattern = false;
    GstElement* source = makeCaptureSource(options, seams, testPattern);
    if (!source) throw std::runtime_error("the camera gave no source");
    gst_bin_add(GST_BIN(pipeline_), source);
    GstElement* convert = element("videoconvert");
    GstElement* scale = element("videoscale");
    GstElement* format = element("capsfilter");
    GstElement* sink = element("fakesink");
    gst_bin_add_many(GST_BIN(pipeline_), convert, scale, format, sink, nullptr);
    // The camera's own size; the pattern at the size a room would send it.
    const QString size =
        testPattern ? QStringLiteral(",width=%1,height=%2").arg(kTestPatternWidth).arg(kTestPatternHeight) : QString();
    const CapsRef caps(gst_caps_from_string(
        QStringLiteral("video/x-raw,format=I420,pixel-aspect-ratio=1/1%1").arg(size).toUtf8().constData()));
    g_object_set(format, "caps", caps.get(), nullptr);
    // Frames are taken as they come rather than by the clock, and the sink does not make the state
    // change wait for a first frame.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    linkChain({source, convert, scale, format, sink});
    // Behind the capsfilter the format is fixed to I420, the only one the probe converts.
    GstPad* pad = gst_element_get_static_pad(format, "src");
    watchPictures(pad, std::move(picture));
    gst_object_unref(pad);
  } catch (...) {
    // A throwing constructor runs no destructor, so the reference is given back here.
    gst_object_unref(pipeline_);
    throw;
  }
  // Nobody waits on this bus: a failure (a camera taken by another program) is logged, the rest
  // dropped rather than queued for the pipeline's life.
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* message, gpointer) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          GError* error = nullptr;
          gst_message_parse_error(message, &error, nullptr);
          log::failure(logCategory(), QStringLiteral("the camera preview"), takeError(error));
        }
        return GST_BUS_DROP;
      },
      nullptr, nullptr);
  gst_object_unref(bus);
  // Only a failure known at once throws. One that shows later, while the source is running,
  // reaches the bus handler above.
  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    throw std::runtime_error("the camera preview would not start");
  }
}

void PreviewCapture::stopNow() {
  if (!pipeline_) return;
  // Going to NULL waits for the streaming thread to stop. Clearing pipeline_ afterwards makes a
  // second call and the destructor do nothing.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(std::exchange(pipeline_, nullptr));
}

PreviewCapture::~PreviewCapture() {
  if (!pipeline_) return;
  // A local copy, because the task can outlive this object. The state change can block, so it is
  // kept off the main thread.
  GstElement* pipeline = pipeline_;
  stopOffMainThread([pipeline] {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  });
}

}  // namespace ravok::callmedia
