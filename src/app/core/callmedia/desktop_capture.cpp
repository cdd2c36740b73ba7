/*
 * Lists what can be shared of the X desktop and takes single JPEG pictures of it. The listing
 * reads screens and windows over its own Xlib connection and closes that before it takes a
 * thumbnail of each entry. Source ids tie the two halves together: the listing writes "screen:" or
 * "window:" plus a number, and the thumbnail code parses it back into a GStreamer pipeline that
 * runs for one frame. A source whose picture fails stays listed with an empty thumbnail.
 */
#include "core/callmedia/desktop_capture.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "core/callmedia/gst_support.h"

// Xlib last: its macros (None, Status, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ravok::callmedia {

using calls::media::DesktopSource;

namespace {

constexpr int kThumbnailWidth = 320;

struct WindowInfo {
  quintptr id;
  QString title;
  int width;
  int height;
};

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME, read in the local encoding.
// The length of 1024 counts 32-bit units, so at most 4096 bytes of title are read. Empty means the
// window has neither.
QString titleOf(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  QString title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    XFree(data);
  }
  if (title.isEmpty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = QString::fromLocal8Bit(name);
      XFree(name);
    }
  }
  return title;
}

// The window manager's list of client windows, or the root's mapped children without one.
QList<WindowInfo> topLevelWindows(Display* display) {
  QList<WindowInfo> windows;
  const Window root = DefaultRootWindow(display);
  QList<Window> candidates;
  // Passing True looks the atom up without creating it, so None means that nothing on this display
  // has ever used the name.
  const Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", True);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Success alone is not enough: a root window without the property also gives Success, but with
  // null data, and then the window tree is read instead.
  if (clients != None &&
      XGetWindowProperty(display, root, clients, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    // Xlib returns 32-bit property items as an array of longs, also where a long has 64 bits, so
    // the cast to Window fits.
    const auto* list = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count; ++i) candidates.append(list[i]);
    XFree(data);
  } else {
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount)) {
      for (unsigned int i = 0; i < childCount; ++i) candidates.append(children[i]);
      if (children) XFree(children);
    }
  }
  for (const Window window : candidates) {
    XWindowAttributes attributes;
    // IsViewable also needs every ancestor to be mapped, so a minimised window that its window
    // manager unmaps is left out.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) continue;
    if (attributes.width < 16 || attributes.height < 16) continue;
    const QString title = titleOf(display, window);
    // The title is the only name a window gets in the list, so one without a title is dropped.
    if (title.isEmpty()) continue;
    windows.append(WindowInfo{quintptr(window), title, attributes.width, attributes.height});
  }
  return windows;
}

}  // namespace

QList<DesktopSource> listDesktopSources(const QList<quintptr>& ownWindows) {
  QList<DesktopSource> sources;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return sources;
  for (int screen = 0; screen < ScreenCount(display); ++screen) {
    DesktopSource source;
    source.id = QStringLiteral("screen:%1").arg(screen);
    source.name = QStringLiteral("Screen %1").arg(screen + 1);
    sources.append(source);
  }
  for (const WindowInfo& window : topLevelWindows(display)) {
    if (ownWindows.contains(window.id)) continue;
    DesktopSource source;
    source.id = QStringLiteral("window:%1").arg(window.id);
    source.name = window.title;
    source.isWindow = true;
    sources.append(source);
  }
  XCloseDisplay(display);
  // Pictures are taken one after another and each may wait up to three seconds, so a long list
  // with unresponsive sources can block for much longer than that.
  for (DesktopSource& source : sources)
    source.thumbnail = desktopThumbnail(source.id, kThumbnailWidth, -1).value_or(QByteArray());
  return sources;
}

std::optional<QByteArray> desktopThumbnail(const QString& sourceId, int width, int height) {
  ensureGstreamer();
  QString source = QStringLiteral("ximagesrc num-buffers=1 use-damage=false show-pointer=false");
  if (sourceId.startsWith(QLatin1String("window:"))) {
    bool ok = false;
    // The prefix is seven characters long: "window:123" gives xid=123, while "window:abc" gives no
    // picture. Parsing to a number also means that no other text of the id reaches the pipeline
    // description.
    const qulonglong xid = sourceId.mid(7).toULongLong(&ok);
    if (!ok) return std::nullopt;
    source += QStringLiteral(" xid=%1").arg(xid);
  } else if (!sourceId.startsWith(QLatin1String("screen:"))) {
    return std::nullopt;
  }
  // A height below zero keeps the source's aspect for the width asked.
  QString size;
  if (width > 0 && height > 0) {
    size = QStringLiteral(" ! video/x-raw,width=%1,height=%2").arg(width).arg(height);
  } else if (width > 0) {
    // Square pixels make videoscale derive the height: a 1920 × 1080 screen at width 320 comes out
    // as 320 × 180. With no width given, no size is set and the source keeps its own.
    size = QStringLiteral(" ! video/x-raw,width=%1,pixel-aspect-ratio=1/1").arg(width);
  }
  const QString description = source + QStringLiteral(" ! videoconvert ! videoscale add-borders=false") + size +
                              QStringLiteral(" ! jpegenc quality=80 ! appsink name=out sync=false");
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
  if (!pipeline) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  // gst_parse_launch can return a pipeline and still set an error for a recoverable problem, so
  // the error is freed on this path too.
  if (error) g_error_free(error);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::optional<QByteArray> jpeg;
  // Waits for the single frame. A pipeline that fails to start, ends early or takes over three
  // seconds gives null here, and the result stays empty.
  if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 3 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      // This copies the bytes, which are valid only while the buffer is mapped.
      jpeg = QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
  }
  // An element must be back in the NULL state before its last reference goes. The sink has a
  // reference of its own from the lookup by name.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return jpeg;
}

}  // namespace ravok::callmedia
