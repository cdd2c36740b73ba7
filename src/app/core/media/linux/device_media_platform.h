#pragma once
// The desktop's media platform on Linux: Qt's file dialogs for picking and saving, the clipboard's
// picture, the desktop's default program, the file manager's "show item" call over D-Bus (else
// the folder is opened), free space from the file system of the media root, and poster frames from
// a private temporary copy of the video. Linux has no mark for downloaded files and no backup
// exclusion: both do nothing. One file dialog is open at a time, window-modal over the app's
// window: a pick or save asked for while one is open opens nothing and answers nothing.
// Threads: the main thread; file copies run on the media layer's file workers. Failures: see
// media_platform.h.

#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

#include "core/base/clock.h"
#include "core/media/media_platform.h"
#include "core/media/poster_frame.h"
#include "core/storage/storage_paths.h"

class QFileDialog;
class QWindow;

namespace ravok::media {

class DeviceMediaPlatform final : public MediaPlatform {
 public:
  struct Setup {
    storage::PlatformFolders folders;
    // A folder of this user only, for decrypted copies that must live on disk for a moment.
    QString privateTemporary;
    // Opens a URL with the desktop's program; false when nothing opened it.
    std::function<bool(const QUrl&)> openUrl;
    // The D-Bus name of the file manager that shows an item in its folder.
    QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
    std::function<std::shared_ptr<PosterPlayer>()> makePosterPlayer = createPosterPlayer;
    Clock* clock = &Clock::system();
    // The app's window, which the file dialogs are modal to and stand over; none (or a null
    // answer, before the window exists): they stand alone.
    std::function<QWindow*()> window;

    // This user's folders, the desktop's URL opener and libmpv's poster player.
    static Setup current();
  };

  explicit DeviceMediaPlatform(Setup setup);

  QCoro::Task<std::optional<PickedFile>> pickFile() override;
  QCoro::Task<std::optional<PickedFile>> captureFromCamera() override;
  QCoro::Task<std::optional<PickedFile>> pickImageFromLibrary() override;
  QCoro::Task<QList<PickedFile>> pickMediaFromLibrary() override;
  QCoro::Task<std::optional<PickedFile>> clipboardImage() override;
  QCoro::Task<void> openWithOs(QString path) override;
  QCoro::Task<void> showInFolder(QString path) override;
  QCoro::Task<void> saveAs(QString path, QString fileName) override;
  void markOfTheWeb(const QString&) override {}
  QCoro::Task<std::optional<qint64>> freeDiskBytes() override;
  QCoro::Task<std::optional<VideoPoster>> posterFrame(QByteArray videoBytes, QString fileName) override;
  bool playsVideo() const override { return true; }
  QString mediaDirectoryPath() const override;
  QCoro::Task<void> excludeFromBackup(QString) override { co_return; }

 private:
  QWindow* appWindow() const;

  Setup setup_;
  // The one open file dialog, shared with the call that waits for it (which may outlive this
  // platform).
  std::shared_ptr<QPointer<QFileDialog>> openDialog_ = std::make_shared<QPointer<QFileDialog>>();
};

}  // namespace ravok::media
