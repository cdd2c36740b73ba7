#pragma once
// The media layer's one door to the desktop: pickers, the clipboard, opening a file with its
// program, showing it in its folder, saving a copy elsewhere, the mark of downloaded files, free
// disk space, poster frames of videos and the folder of the media store. The desktop build's
// implementation lives in linux/device_media_platform.h; tests use tests/support's fake.
//
// Threads: the main thread. Failures: pickers and dialogs give none when the user cancels;
// clipboardImage, freeDiskBytes and markOfTheWeb swallow every error; opening, showing, saving and
// the pickers throw what the platform reports, for the calling view to show its own line.

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace ravok::media {

// Reading a picked file whose size is over the larger attachment cap.
class FileTooLargeError : public std::runtime_error {
 public:
  FileTooLargeError() : std::runtime_error("the file is larger than any attachment may be") {}
};

// A file from a picker, the clipboard or a drop: its name and size at once, its bytes on demand.
struct PickedFile {
  QString name;     // the file name without folders
  qint64 size = 0;  // bytes
  QString path;     // the file on disk; empty for bytes held in memory
  QByteArray held;  // the bytes when there is no file (a pasted picture)

  static PickedFile onDisk(const QString& path);
  static PickedFile inMemory(QString name, QByteArray bytes);

  // The whole file, read on a worker. Throws FileTooLargeError without reading when the file is
  // over the larger cap, std::runtime_error when it cannot be read.
  QCoro::Task<QByteArray> bytes() const;
};

// A video's poster frame: the JPEG of its picture at half a second, and its length when known.
struct VideoPoster {
  QByteArray bytes;
  std::optional<qint64> durationMs;
  bool operator==(const VideoPoster&) const = default;
};

class MediaPlatform {
 public:
  virtual ~MediaPlatform() = default;

  // One file of any type.
  virtual QCoro::Task<std::optional<PickedFile>> pickFile() = 0;
  // A photo from a camera; none where the platform has no camera picker.
  virtual QCoro::Task<std::optional<PickedFile>> captureFromCamera() = 0;
  // One picture.
  virtual QCoro::Task<std::optional<PickedFile>> pickImageFromLibrary() = 0;
  // Any number of pictures and videos; empty when cancelled.
  virtual QCoro::Task<QList<PickedFile>> pickMediaFromLibrary() = 0;
  // The clipboard's picture as "pasted.png"; none without a picture or on any failure.
  virtual QCoro::Task<std::optional<PickedFile>> clipboardImage() = 0;
  // Opens the file with the desktop's program for its type.
  virtual QCoro::Task<void> openWithOs(QString path) = 0;
  // Shows the file selected in its folder (or opens the folder).
  virtual QCoro::Task<void> showInFolder(QString path) = 0;
  // Asks where to save a copy of the stored file at `path`, suggesting the safe form of
  // `fileName`, and writes it there; cancelling does nothing.
  virtual QCoro::Task<void> saveAs(QString path, QString fileName) = 0;
  // Marks a file written for the user as downloaded, where the platform has such a mark.
  virtual void markOfTheWeb(const QString& path) = 0;
  // Free bytes where the media root lies; none when unknown.
  virtual QCoro::Task<std::optional<qint64>> freeDiskBytes() = 0;
  // The poster frame of a video held in memory, or none.
  virtual QCoro::Task<std::optional<VideoPoster>> posterFrame(QByteArray videoBytes, QString fileName) = 0;
  virtual bool playsVideo() const = 0;
  // The media root (not created here).
  virtual QString mediaDirectoryPath() const = 0;
  // Keeps a folder out of device backups, where the platform has them.
  virtual QCoro::Task<void> excludeFromBackup(QString path) = 0;
};

// The media root: "Ravok/media" under LOCALAPPDATA when that is set and not empty, else "media"
// in the application-support folder.
QString resolveMediaRoot(const QString& applicationSupport, const QProcessEnvironment& environment);

}  // namespace ravok::media
