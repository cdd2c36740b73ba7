#pragma once
// A media platform for tests: a media root in a folder the test chooses, pickers that answer what
// the test queued, and records of what was opened, shown and saved.

#include <QDir>
#include <QList>
#include <QStringList>
#include <deque>
#include <optional>

#include "core/media/media_platform.h"

namespace ravok::test {

class FakeMediaPlatform final : public media::MediaPlatform {
 public:
  explicit FakeMediaPlatform(QString mediaRoot) : mediaRoot_(std::move(mediaRoot)) {}

  QCoro::Task<std::optional<media::PickedFile>> pickFile() override { co_return next(); }
  QCoro::Task<std::optional<media::PickedFile>> captureFromCamera() override { co_return next(); }
  QCoro::Task<std::optional<media::PickedFile>> pickImageFromLibrary() override { co_return next(); }
  QCoro::Task<QList<media::PickedFile>> pickMediaFromLibrary() override {
    QList<media::PickedFile> all;
    while (auto file = next()) all << *file;
    co_return all;
  }
  QCoro::Task<std::optional<media::PickedFile>> clipboardImage() override {
    co_return std::optional<media::PickedFile>(clipboard);
  }
  QCoro::Task<void> openWithOs(QString path) override {
    opened << path;
    co_return;
  }
  QCoro::Task<void> showInFolder(QString path) override {
    shown << path;
    co_return;
  }
  QCoro::Task<void> saveAs(QString path, QString fileName) override {
    saved << qMakePair(path, fileName);
    co_return;
  }
  void markOfTheWeb(const QString& path) override { marked << path; }
  QCoro::Task<std::optional<qint64>> freeDiskBytes() override { co_return freeBytes; }
  QCoro::Task<std::optional<media::VideoPoster>> posterFrame(QByteArray, QString fileName) override {
    posterNames << fileName;
    // A copy: QCoro would move from a member that is returned as it is.
    co_return std::optional<media::VideoPoster>(poster);
  }
  bool playsVideo() const override { return videoPlays; }
  QString mediaDirectoryPath() const override { return mediaRoot_; }
  QCoro::Task<void> excludeFromBackup(QString path) override {
    excluded << path;
    co_return;
  }

  std::deque<std::optional<media::PickedFile>> picks;  // answers of the pickers, in order
  std::optional<media::PickedFile> clipboard;
  std::optional<qint64> freeBytes;
  std::optional<media::VideoPoster> poster;
  bool videoPlays = true;  // whether this machine can play videos
  QStringList opened, shown, marked, excluded, posterNames;
  QList<QPair<QString, QString>> saved;

 private:
  std::optional<media::PickedFile> next() {
    if (picks.empty()) return std::nullopt;
    auto file = picks.front();
    picks.pop_front();
    return file;
  }

  QString mediaRoot_;
};

}  // namespace ravok::test
