// The desktop's media platform: dialogs, clipboard, opening, free space and poster frames.

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>

#include "core/media/file_types.h"
#include "core/media/linux/device_media_platform.h"
#include "media_clips.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::media {
namespace {

using test::await;

// Runs DeviceMediaPlatform with real Qt dialogs, the clipboard and files on disk, while the hooks
// in Setup keep URLs from really being opened. The fixture points the paths in Setup into a
// temporary folder; a test adjusts Setup first and builds the platform from it afterwards. A
// picker does not return until its dialog is closed, so whenDialogShows has to be armed before the
// picker is awaited. File permissions are read with modeOf, which gives the nine permission bits,
// or -1 when stat fails, so a missing file matches no expected mode.
int modeOf(const QString& path) {
  struct stat info {};
  return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

class DeviceMediaPlatformTest : public ::testing::Test {
 protected:
  DeviceMediaPlatformTest() {
    setup.folders.applicationSupport = dir.filePath("support");
    setup.privateTemporary = dir.filePath("cache/temporary");
    // Records the URL instead of opening it. The lambda reads `opens` at each call, so a test can
    // flip the flag after the platform has been built.
    setup.openUrl = [this](const QUrl& url) {
      opened << url;
      return opens;
    };
    // A service name that nothing should own, so showInFolder takes its fallback even on a desktop
    // with a running file manager.
    setup.fileManagerService = QStringLiteral("org.ravok.test.NoFileManager");
  }

  // Answers the next file dialog that opens: `answer` gets it while it shows.
  void whenDialogShows(std::function<void(QFileDialog&)> answer) {
    // The zero timer fires only once the event loop runs, which is after the caller has gone on to
    // await its picker. `answer` is captured by copy because this function has returned by then.
    QTimer::singleShot(0, [answer] {
      const auto find = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
        }
        // The cast gives both return statements the same type, as the deduced return type of a
        // lambda requires.
        return static_cast<QFileDialog*>(nullptr);
      };
      // Waits up to five seconds for a visible dialog. The dialog is then looked up again, and if
      // there is none `answer` is not called.
      test::waitUntil([&find] { return find() != nullptr; }, 5000);
      if (QFileDialog* dialog = find()) answer(*dialog);
    });
  }

  test::TempDir dir;
  DeviceMediaPlatform::Setup setup;
  QList<QUrl> opened;
  bool opens = true;
};

TEST_F(DeviceMediaPlatformTest, GalleryPickersFilterPicturesAndVideos) {
  DeviceMediaPlatform platform(setup);
  for (const char* name : {"a.JPG", "b.mp4"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each file holds its own name, so the expected size of a.JPG is 5 and the bytes of b.mp4 are
    // "b.mp4".
    file.write(name);
  }
  QStringList filters;
  whenDialogShows([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    // The folder comes first, since the names selected next are relative to it.
    dialog.setDirectory(dir.path());
    // Several files are given the way a user types them: each name in quotes, with a space
    // between.
    dialog.selectFile(QStringLiteral("\"a.JPG\" \"b.mp4\""));
    // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  const QList<PickedFile> picked = await(platform.pickMediaFromLibrary());
  ASSERT_EQ(filters.size(), 1);
  // Lower and upper case patterns are both needed, because file names on Linux are case-sensitive
  // and a.JPG would not match *.jpg alone.
  for (const char* pattern : {"*.jpg", "*.JPG", "*.mp4", "*.MOV", "*.webm"}) EXPECT_TRUE(filters[0].contains(pattern));
  EXPECT_FALSE(filters[0].contains("*.pdf"));
  ASSERT_EQ(picked.size(), 2);
  EXPECT_EQ(picked[0].name, QStringLiteral("a.JPG"));
  EXPECT_EQ(picked[0].size, 5);
  EXPECT_EQ(await(picked[1].bytes()), QByteArray("b.mp4"));

  whenDialogShows([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(await(platform.pickImageFromLibrary()), std::nullopt);
  // No dialog answer is armed for this call: the camera request has to come back empty on its own.
  EXPECT_EQ(await(platform.captureFromCamera()), std::nullopt);
}

// The file dialogs that show now.
QList<QFileDialog*> shownDialogs() {
  // The pointers are not owned and hold only while the dialogs exist, so callers fetch a fresh
  // list each time.
  QList<QFileDialog*> shown;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) shown << dialog;
  }
  return shown;
}

TEST_F(DeviceMediaPlatformTest, OnePickerAtATimeWindowModalOverTheAppWindow) {
  QWindow appWindow;
  appWindow.resize(400, 300);
  appWindow.show();
  // Has to be set before the platform is built from setup on the next line.
  setup.window = [&appWindow] { return &appWindow; };
  DeviceMediaPlatform platform(setup);
  QFile stored(dir.filePath("stored"));
  ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
  stored.write("contents");
  stored.close();

  bool firstDone = false;
  std::optional<PickedFile> firstPicked;
  // A coroutine lambda reads its captures from the lambda object, so it is kept in a named
  // variable that outlives the suspended task.
  auto picking = [&]() -> QCoro::Task<void> {
    firstPicked = co_await platform.pickFile();
    firstDone = true;
  };
  auto first = picking();
  ASSERT_TRUE(test::waitUntil([] { return shownDialogs().size() == 1; }, 5000));
  QFileDialog* open = shownDialogs().first();
  // Window modal blocks the app window alone and not the whole application.
  EXPECT_EQ(open->windowModality(), Qt::WindowModal);
  ASSERT_NE(open->windowHandle(), nullptr);
  // The app window is a QWindow and not a widget, so the tie between the two shows in the
  // transient parent of the dialog's native window.
  EXPECT_EQ(open->windowHandle()->transientParent(), &appWindow);

  // Every picker asked for while it is open: nothing opens, nothing comes back, nothing is saved.
  try {
    // The limit of 1000 ms tells a refusal from a queue: a request that waited for the open dialog
    // would time out and throw. The catch below turns that into a test failure and lets the test
    // go on to close the first dialog.
    EXPECT_EQ(await(platform.pickFile(), 1000), std::nullopt);
    EXPECT_EQ(await(platform.pickImageFromLibrary(), 1000), std::nullopt);
    EXPECT_TRUE(await(platform.pickMediaFromLibrary(), 1000).isEmpty());
    await(platform.saveAs(stored.fileName(), "copy.txt"), 1000);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "a second request waited: " << e.what();
  }
  EXPECT_EQ(shownDialogs().size(), 1);
  EXPECT_FALSE(firstDone);

  for (QFileDialog* dialog : shownDialogs()) dialog->reject();
  // The coroutine writes to locals of this test, so it must have finished before they go out of
  // scope.
  ASSERT_TRUE(test::waitUntil([&] { return firstDone; }, 5000));
  EXPECT_EQ(firstPicked, std::nullopt);
  // Closed, the next request opens one again.
  whenDialogShows([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(await(platform.pickImageFromLibrary()), std::nullopt);
  EXPECT_EQ(dir.dir().entryList(QDir::Files), QStringList{"stored"});
}

TEST_F(DeviceMediaPlatformTest, APickedFileOverTheLargerCapIsNeverRead) {
  QFile huge(dir.filePath("huge.bin"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  ASSERT_TRUE(huge.resize(kLargerCapBytes + 1));  // sparse: nothing to read in it
  huge.close();
  const PickedFile picked = PickedFile::onDisk(huge.fileName());
  // The size is known without reading the contents, and it lies just one byte over the cap.
  EXPECT_EQ(picked.size, kLargerCapBytes + 1);
  EXPECT_THROW(await(picked.bytes()), FileTooLargeError);
  EXPECT_THROW(await(PickedFile::onDisk(dir.filePath("missing")).bytes()), std::runtime_error);
}

TEST_F(DeviceMediaPlatformTest, SavesASafelyNamedCopyWhereTheUserChooses) {
  DeviceMediaPlatform platform(setup);
  QFile stored(dir.filePath("stored"));
  ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
  stored.write("contents");
  stored.close();
  QString suggested;
  whenDialogShows([&](QFileDialog& dialog) {
    // Taken before selectFile replaces the suggestion; value(0) gives an empty string if nothing
    // is selected.
    suggested = dialog.selectedFiles().value(0);
    dialog.selectFile(dir.filePath("chosen.txt"));
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  // The suggested name loses its folder part and the characters ':' and '?', so "../re:port?.txt"
  // becomes "report.txt".
  await(platform.saveAs(stored.fileName(), "../re:port?.txt"));
  EXPECT_TRUE(suggested.endsWith("/report.txt")) << suggested.toStdString();
  QFile chosen(dir.filePath("chosen.txt"));
  ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
  EXPECT_EQ(chosen.readAll(), QByteArray("contents"));
  // No mark of downloaded files on Linux: a "<path>:Zone.Identifier" here would only be a stray file.
  EXPECT_EQ(dir.dir().entryList(QDir::Files | QDir::Hidden), (QStringList{"chosen.txt", "stored"}));
}

TEST_F(DeviceMediaPlatformTest, TheClipboardPictureIsPastedAsPng) {
  DeviceMediaPlatform platform(setup);
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(picture);
  const auto pasted = await(platform.clipboardImage());
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->name, QStringLiteral("pasted.png"));
  // The bytes are decoded as PNG and only the size is compared, as the encoded bytes may vary.
  EXPECT_EQ(QImage::fromData(await(pasted->bytes()), "PNG").size(), QSize(30, 20));
  // Setting text replaces the whole clipboard, so the picture from before is gone.
  QGuiApplication::clipboard()->setText("no picture");
  EXPECT_EQ(await(platform.clipboardImage()), std::nullopt);
}

TEST_F(DeviceMediaPlatformTest, OpensFilesAndFallsBackToTheFolderWithoutAFileManager) {
  DeviceMediaPlatform platform(setup);
  // The path need not exist, since openUrl merely records it. Its space checks that a local path
  // is turned into a proper file URL.
  await(platform.openWithOs("/data/a b.pdf"));
  await(platform.showInFolder("/data/a b.pdf"));
  // The first entry is the file itself; the second is its parent folder, the fallback for
  // showInFolder.
  EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile("/data/a b.pdf"), QUrl::fromLocalFile("/data")}));
  // From here the hook reports failure, which both calls have to pass on as an exception instead
  // of ignoring it.
  opens = false;
  EXPECT_THROW(await(platform.openWithOs("/data/x")), std::runtime_error);
  EXPECT_THROW(await(platform.showInFolder("/data/x")), std::runtime_error);
}

TEST_F(DeviceMediaPlatformTest, KnowsTheMediaRootAndItsFreeSpace) {
  DeviceMediaPlatform platform(setup);
  EXPECT_EQ(platform.mediaDirectoryPath(), dir.filePath("support/media"));
  const auto free = await(platform.freeDiskBytes());  // the root need not exist yet
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0);
}

// What a poster player sees of the file it is given.
class ProbePlayer final : public PosterPlayer {
 public:
  QCoro::Task<bool> open(QString path) override {
    seen = path;
    // The modes are read while the file is still there, because the folder is gone by the time
    // posterFrame returns.
    fileMode = modeOf(path);
    folderMode = modeOf(QFileInfo(path).absolutePath());
    // Reporting that the video cannot be opened makes posterFrame give no picture, so the probe
    // also covers the clean-up after a failure.
    co_return false;
  }
  QCoro::Task<bool> seek() override { co_return false; }
  QCoro::Task<std::optional<QByteArray>> screenshot() override { co_return std::nullopt; }
  QCoro::Task<std::optional<qint64>> durationMs() override { co_return std::nullopt; }
  QCoro::Task<void> dispose() override { co_return; }
  QString seen;
  // These start at a value that no real mode has, so a player that was never opened fails the mode
  // checks.
  int fileMode = -1, folderMode = -1;
};

TEST_F(DeviceMediaPlatformTest, PosterFramesReadTheVideoFromAPrivateFolderThatIsThenRemoved) {
  // Shared with the factory below, so the test can still read what the probe saw after the
  // platform has finished with it.
  auto probe = std::make_shared<ProbePlayer>();
  setup.makePosterPlayer = [probe] { return probe; };
  DeviceMediaPlatform probing(setup);
  // The "../" must not lead out of the private folder: just clip.mp4 is kept as the file name.
  EXPECT_EQ(await(probing.posterFrame("video", "../clip.mp4")), std::nullopt);
  EXPECT_TRUE(probe->seen.startsWith(setup.privateTemporary + "/poster-")) << probe->seen.toStdString();
  EXPECT_TRUE(probe->seen.endsWith("/clip.mp4"));
  EXPECT_EQ(probe->fileMode, 0600);
  EXPECT_EQ(probe->folderMode, 0700);
  EXPECT_EQ(modeOf(setup.privateTemporary), 0700);
  // The mode check above has shown that this folder exists, so being empty means the poster folder
  // inside it was removed.
  EXPECT_TRUE(QDir(setup.privateTemporary).isEmpty());

  const QString clip = dir.filePath("clip.mp4");
  ASSERT_TRUE(test::makeClip(clip));
  QFile file(clip);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Now the real player, on a generated clip: the poster must decode to the expected 320 x 240.
  setup.makePosterPlayer = createPosterPlayer;
  DeviceMediaPlatform platform(setup);
  const auto poster = await(platform.posterFrame(file.readAll(), "clip.mp4"));
  ASSERT_TRUE(poster);
  EXPECT_EQ(QImage::fromData(poster->bytes).size(), QSize(320, 240));
  // The folder is removed after a successful frame as well.
  EXPECT_TRUE(QDir(setup.privateTemporary).isEmpty());
}

}  // namespace
}  // namespace ravok::media
