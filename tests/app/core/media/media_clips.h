#pragma once
// Video clips made at test time with ffmpeg (installed by scripts/setup).

#include <gtest/gtest.h>
#include <QProcess>
#include <QString>

namespace ravok::test {

// A clip of `seconds` of ffmpeg's test pattern at `path`; false (and a test failure) without ffmpeg.
inline bool makeClip(const QString& path, int seconds = 2, const QString& size = QStringLiteral("320x240")) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("testsrc=size=%1:rate=25").arg(size), "-t", QString::number(seconds), "-pix_fmt",
                "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", path});
  if (!ffmpeg.waitForStarted(10000)) {
    ADD_FAILURE() << "ffmpeg did not start (run scripts/setup)";
    return false;
  }
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
    ADD_FAILURE() << "ffmpeg failed: " << ffmpeg.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

}  // namespace ravok::test
