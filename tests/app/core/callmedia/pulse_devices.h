#pragma once
// PulseAudio for the media tests: a daemon of the test's own with null sinks, and pipelines of the
// test that play a tone into a sink or record a source.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "core/callmedia/thread_handoff.h"
#include "spawned_process.h"
#include "support/task_helpers.h"

namespace ravok::callmedia::test {

// A PulseAudio daemon with null sinks of the given names (each one's monitor is a source), on a
// socket of its own; started, it is the server of this process. Its default sink and source are
// the ones named, or PulseAudio's choice.
class PulseDaemon {
 public:
  explicit PulseDaemon(QStringList sinks, QString defaultSink = {}, QString defaultSource = {})
      : sinks_(std::move(sinks)), defaultSink_(std::move(defaultSink)), defaultSource_(std::move(defaultSource)) {}
  bool start() {
    if (!dir_.isValid()) return false;
    const QString socket = dir_.filePath("native");
    QFile script(dir_.filePath("default.pa"));
    if (!script.open(QIODevice::WriteOnly)) return false;
    // The sinks first: once the socket exists, every one of them does.
    QString lines;
    for (const QString& sink : sinks_) {
      lines += QStringLiteral("load-module module-null-sink sink_name=%1 rate=48000 channels=1\n").arg(sink);
    }
    if (!defaultSink_.isEmpty()) lines += QStringLiteral("set-default-sink %1\n").arg(defaultSink_);
    if (!defaultSource_.isEmpty()) lines += QStringLiteral("set-default-source %1\n").arg(defaultSource_);
    lines += QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n").arg(socket);
    script.write(lines.toUtf8());
    script.close();
    if (!process_.start("pulseaudio",
                        {"-n", "-F", script.fileName(), "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disable-shm=yes", "--log-target=stderr", "--log-level=1"},
                        {{"HOME", dir_.path()}, {"XDG_RUNTIME_DIR", dir_.path()}})) {
      return false;
    }
    if (!ravok::test::waitUntil([&] { return QFile::exists(socket) || !process_.running(); }, 10000) ||
        !process_.running()) {
      return false;
    }
    // Streaming threads read the environment unlocked: set while they run, it races them.
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return true;
  }

 private:
  QStringList sinks_;
  QString defaultSink_;
  QString defaultSource_;
  QTemporaryDir dir_;
  SpawnedProcess process_;  // declared last: the daemon ends before its folder goes
};

// Plays a tone into a sink, or records a source, in a pipeline of the test's own.
class PulsePipeline {
 public:
  static std::unique_ptr<PulsePipeline> playTone(const char* sink, double volume, double frequency = 440.0) {
    return std::make_unique<PulsePipeline>(QStringLiteral("audiotestsrc is-live=true freq=%3 volume=%1 ! "
                                                          "audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                                          "pulsesink device=%2")
                                               .arg(volume)
                                               .arg(QLatin1String(sink))
                                               .arg(frequency));
  }
  // White noise of the given amplitude into a sink.
  static std::unique_ptr<PulsePipeline> playNoise(const char* sink, double volume) {
    return std::make_unique<PulsePipeline>(QStringLiteral("audiotestsrc is-live=true wave=white-noise volume=%1 ! "
                                                          "audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                                          "pulsesink device=%2")
                                               .arg(volume)
                                               .arg(QLatin1String(sink)));
  }
  // Records a source in 10 ms pieces, each stamped with the steady clock's time as it arrives.
  static std::unique_ptr<PulsePipeline> record(const char* source) {
    return std::make_unique<PulsePipeline>(
        QStringLiteral("pulsesrc device=%1 buffer-time=200000 latency-time=10000 ! audioconvert ! audioresample ! "
                       "audio/x-raw,format=S16LE,rate=48000,channels=1 ! appsink name=out emit-signals=true sync=false")
            .arg(QLatin1String(source)));
  }

  explicit PulsePipeline(const QString& description) {
    gst_init(nullptr, nullptr);  // the engine may not have started GStreamer yet
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    if (GstElement* out = pipeline_ ? gst_bin_get_by_name(GST_BIN(pipeline_), "out") : nullptr) {
      g_signal_connect(out, "new-sample", G_CALLBACK(&PulsePipeline::onSample), this);
      gst_object_unref(out);
    }
    // Its streaming threads see it whole, and it sees what they did once they stopped.
    handOff(this);
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  ~PulsePipeline() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    takeOver(this);
    gst_object_unref(pipeline_);
  }

  QVector<qint16> samples() const {
    const SeenLock lock(mutex_);
    return samples_;
  }
  qsizetype size() const {
    const SeenLock lock(mutex_);
    return samples_.size();
  }
  // When a recorded sample arrived, in milliseconds of the steady clock (the one every process of
  // the machine shares); -1 before it did.
  qint64 arrivedAtMs(qsizetype sample) const {
    const SeenLock lock(mutex_);
    for (const auto& [end, ms] : arrivals_) {
      if (sample < end) return ms - (end - 1 - sample) / 48;
    }
    return -1;
  }
  // The first sample that arrived at or after `ms` of the steady clock; the end when none did yet.
  qsizetype firstAtOrAfter(qint64 ms) const {
    const SeenLock lock(mutex_);
    qsizetype begin = 0;
    for (const auto& [end, at] : arrivals_) {
      if (at >= ms) return std::clamp<qsizetype>(end - 1 - (at - ms) * 48, begin, end - 1);
      begin = end;
    }
    return samples_.size();
  }
  static qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  static GstFlowReturn onSample(GstElement* sink, gpointer data) {
    const CallbackVisit visit(data);
    auto* self = static_cast<PulsePipeline*>(data);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_EOS;
    GstMapInfo map;
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
      const SeenLock lock(self->mutex_);
      const auto* begin = reinterpret_cast<const qint16*>(map.data);
      self->samples_.append(QVector<qint16>(begin, begin + map.size / 2));
      self->arrivals_.append({self->samples_.size(), steadyMs()});
      gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  GstElement* pipeline_ = nullptr;
  // std::mutex, whose order ThreadSanitizer sees (Qt's own mutex locks where it cannot look).
  mutable std::mutex mutex_;
  QVector<qint16> samples_;
  QVector<std::pair<qsizetype, qint64>> arrivals_;  // the end of each piece and when it came
};

}  // namespace ravok::callmedia::test
