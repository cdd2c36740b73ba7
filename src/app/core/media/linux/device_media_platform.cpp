/*
 * Carries out the media tasks that need the Linux desktop: file dialogs, the clipboard picture,
 * opening and showing files, saving copies, free space and video poster frames. The pickers and
 * saveAs all go through one coroutine that shows a dialog and share one guard, so a second request
 * ends empty while a dialog is up. Encoding, copying and writing files are awaited off the calling
 * thread. Opening and showing report failure by throwing, whereas the clipboard and the
 * preparation of a poster log it and answer none.
 */
#include "core/media/linux/device_media_platform.h"

#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QWindow>

#include <qcoro/qcorosignal.h>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/media/file_types.h"
#include "core/media/media_log.h"
#include "core/media/private_files.h"
#include "core/media/safe_file_name.h"

namespace ravok::media {

namespace {

// The defaults describe opening one existing file without a filter, which is what pickFile uses
// unchanged.
struct DialogChoice {
  QFileDialog::FileMode mode = QFileDialog::ExistingFile;
  QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
  QStringList nameFilters;
  QString suggestedName;
};

using OpenDialog = std::shared_ptr<QPointer<QFileDialog>>;

// The dialog runs without a nested event loop: the caller resumes when the user has chosen. It is
// modal to `window` and stands over it (the window is its transient parent: a widget cannot have
// a Qt Quick window as its parent), so the window takes no clicks while it shows. While `open`
// holds a dialog, nothing opens and nothing is chosen.
QCoro::Task<QStringList> askForFiles(OpenDialog open, QPointer<QWindow> window, DialogChoice choice) {
  // Callers see the same empty list as for a cancelled dialog. The guard is shared, and this
  // coroutine holds its own reference, so writing to it after the wait stays valid.
  if (*open) co_return QStringList();
  // The coroutine frame owns the dialog. If the frame is destroyed during the wait, the dialog
  // goes with it and the QPointer in the guard turns null, so later dialogs are not blocked.
  auto dialog = std::make_unique<QFileDialog>();
  *open = dialog.get();
  dialog->setFileMode(choice.mode);
  dialog->setAcceptMode(choice.accept);
  if (!choice.nameFilters.isEmpty()) dialog->setNameFilters(choice.nameFilters);
  if (choice.accept == QFileDialog::AcceptSave) {
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    dialog->selectFile(choice.suggestedName);
  }
  // The window may be missing or already destroyed; the dialog then opens without a transient
  // parent.
  if (window) {
    dialog->winId();  // makes its window, to be given its parent
    dialog->windowHandle()->setTransientParent(window);
  }
  // open() makes the dialog window-modal.
  dialog->open();
  // The finished signal comes for accepting and for rejecting, so a cancelled dialog resumes the
  // caller too.
  const int result = co_await qCoro(dialog.get(), &QFileDialog::finished);
  *open = nullptr;
  if (result != QDialog::Accepted) co_return QStringList();
  co_return dialog->selectedFiles();
}

// A dialog filter of the files of these kinds, in either case ("*.jpg *.JPG ...").
QString filterOf(const QString& label, std::initializer_list<chat::v1::AttachmentKind> kinds) {
  QStringList patterns;
  for (const chat::v1::AttachmentKind kind : kinds) {
    // The patterns come from the table that also classifies files, so a new picture extension
    // there shows up in the dialogs by itself.
    for (const QString& extension : extensionsOfKind(kind)) {
      patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
  }
  return QStringLiteral("%1 (%2)").arg(label, patterns.join(u' '));
}

// Takes the dialog's task by value and keeps it in its own frame, which lets the pick methods
// simply return this task without being coroutines.
QCoro::Task<std::optional<PickedFile>> pickOne(QCoro::Task<QStringList> asking) {
  const QStringList files = co_await std::move(asking);
  if (files.isEmpty()) co_return std::nullopt;
  co_return PickedFile::onDisk(files.first());
}

// The nearest folder of `path` that exists, for asking its file system.
QString existingFolderOf(QString path) {
  QFileInfo info(path);
  // Climbs one parent at a time: if only "/home/u" exists, "/home/u/media/new" ends at "/home/u".
  // The root test and the comparison with the parent path end the loop when there is nowhere left
  // to climb.
  while (!info.exists() && !info.isRoot() && info.absoluteFilePath() != info.absolutePath()) {
    info = QFileInfo(info.absolutePath());
  }
  return info.absoluteFilePath();
}

}  // namespace

DeviceMediaPlatform::Setup DeviceMediaPlatform::Setup::current() {
  Setup setup;
  setup.folders = storage::PlatformFolders::current();
  QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  // An empty cache path would make the temporary folder relative to the working directory, hence
  // the fallback.
  if (cache.isEmpty()) cache = setup.folders.sharedStorageRoot();
  setup.privateTemporary = QDir(cache).filePath(QStringLiteral("temporary"));
  setup.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return setup;
}

DeviceMediaPlatform::DeviceMediaPlatform(Setup setup) : setup_(std::move(setup)) {}

QWindow* DeviceMediaPlatform::appWindow() const { return setup_.window ? setup_.window() : nullptr; }

QCoro::Task<std::optional<PickedFile>> DeviceMediaPlatform::pickFile() {
  return pickOne(askForFiles(openDialog_, appWindow(), DialogChoice{}));
}

QCoro::Task<std::optional<PickedFile>> DeviceMediaPlatform::captureFromCamera() {
  // The desktop offers no camera picker.
  co_return std::nullopt;
}

QCoro::Task<std::optional<PickedFile>> DeviceMediaPlatform::pickImageFromLibrary() {
  DialogChoice choice;
  choice.nameFilters << filterOf(QStringLiteral("Pictures"), {chat::v1::ATTACHMENT_KIND_IMAGE});
  return pickOne(askForFiles(openDialog_, appWindow(), std::move(choice)));
}

QCoro::Task<QList<PickedFile>> DeviceMediaPlatform::pickMediaFromLibrary() {
  DialogChoice choice;
  // This is the one picker that lets the user choose several files; a cancelled dialog yields an
  // empty list.
  choice.mode = QFileDialog::ExistingFiles;
  choice.nameFilters << filterOf(QStringLiteral("Pictures and videos"),
                                 {chat::v1::ATTACHMENT_KIND_IMAGE, chat::v1::ATTACHMENT_KIND_VIDEO});
  const QStringList files = co_await askForFiles(openDialog_, appWindow(), std::move(choice));
  QList<PickedFile> picked;
  for (const QString& file : files) picked << PickedFile::onDisk(file);
  co_return picked;
}

QCoro::Task<std::optional<PickedFile>> DeviceMediaPlatform::clipboardImage() {
  try {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard ? clipboard->image() : QImage();
    if (image.isNull()) co_return std::nullopt;
    // The clipboard is read before this point, on the calling thread, as Qt requires the GUI
    // thread for it. The closure holds its own implicitly shared QImage, so the encoding does not
    // depend on the clipboard any more.
    auto encode = [image] {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      return png;
    };
    QByteArray png = co_await offThread(std::move(encode));
    // Empty bytes mean the encoder produced nothing, which is answered like a clipboard without a
    // picture.
    if (png.isEmpty()) co_return std::nullopt;
    co_return PickedFile::inMemory(QStringLiteral("pasted.png"), std::move(png));
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("reading the clipboard picture"),
                 describeException(std::current_exception()));
    co_return std::nullopt;
  }
}

QCoro::Task<void> DeviceMediaPlatform::openWithOs(QString path) {
  // openUrl returns false when the file could not be handed over; the exception reaches whoever
  // awaits the task.
  if (!setup_.openUrl(QUrl::fromLocalFile(path))) {
    throw std::runtime_error("no program of the desktop opened the file");
  }
  co_return;
}

QCoro::Task<void> DeviceMediaPlatform::showInFolder(QString path) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(setup_.fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                     QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems expects a list of file URIs and a startup id, which is left empty here.
  message << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // The timeout is 5000 ms: a file manager that stays silent turns into an error reply after five
  // seconds, which leads to the fallback below.
  QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, 5000);
  QDBusPendingCallWatcher watcher(call);
  // A call that has already ended is not waited for. The watcher and `call` share one pending
  // reply, so the error can be read from `call` afterwards.
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  if (!call.isError()) co_return;
  // No file manager answers the call: open the folder itself.
  if (!setup_.openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()))) {
    throw std::runtime_error("no program of the desktop opened the folder");
  }
}

QCoro::Task<void> DeviceMediaPlatform::saveAs(QString path, QString fileName) {
  DialogChoice choice;
  choice.accept = QFileDialog::AcceptSave;
  choice.mode = QFileDialog::AnyFile;
  choice.suggestedName = sanitizeFilename(fileName);
  const QStringList chosen = co_await askForFiles(openDialog_, appWindow(), std::move(choice));
  // Cancelling is no failure: nothing is copied and nothing is thrown.
  if (chosen.isEmpty()) co_return;
  const QString target = chosen.first();
  auto copy = [path, target] { copyFileAtomically(path, target, false); };
  co_await offThread(std::move(copy));
  // Comes after the awaited copy because it concerns the new file, not the source.
  markOfTheWeb(target);
}

QCoro::Task<std::optional<qint64>> DeviceMediaPlatform::freeDiskBytes() {
  // The desktop has no platform call for this: the file system of the media root answers.
  const QStorageInfo storage(existingFolderOf(mediaDirectoryPath()));
  // A negative count means the size is unknown and becomes none; zero is a real answer and is
  // passed on.
  if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0) co_return std::nullopt;
  co_return std::optional<qint64>(storage.bytesAvailable());
}

QCoro::Task<std::optional<VideoPoster>> DeviceMediaPlatform::posterFrame(QByteArray videoBytes, QString fileName) {
  // The decrypted video lives on disk only in a folder of this user, under a name nobody can guess.
  std::shared_ptr<QTemporaryDir> folder;
  // Declared outside the try block because the player, the path and the folder are still needed
  // after it.
  std::shared_ptr<PosterPlayer> player;
  QString file;
  try {
    // Must precede the QTemporaryDir, which creates its own folder but not a missing parent.
    storage::createPrivateFolder(setup_.privateTemporary);
    folder = std::make_shared<QTemporaryDir>(QDir(setup_.privateTemporary).filePath(QStringLiteral("poster-XXXXXX")));
    if (!folder->isValid()) throw std::runtime_error(folder->errorString().toStdString());
    file = folder->filePath(sanitizeFilename(fileName));
    auto write = [file, videoBytes] { writeFileAtomically(file, videoBytes); };
    co_await offThread(std::move(write));
    player = setup_.makePosterPlayer();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("preparing a poster frame"),
                 describeException(std::current_exception()));
    co_return std::nullopt;  // the folder goes with its last owner
  }
  // The closure shares ownership of the folder, so the video stays on disk for as long as the
  // player side may read it. Should cleanUp never be called, the folder is still removed with its
  // last owner.
  std::function<void()> cleanUp = [folder] { folder->remove(); };
  co_return co_await takePosterFrame(std::move(player), file, std::move(cleanUp), *setup_.clock);
}

QString DeviceMediaPlatform::mediaDirectoryPath() const {
  return resolveMediaRoot(setup_.folders.applicationSupport, setup_.folders.environment);
}

}  // namespace ravok::media
