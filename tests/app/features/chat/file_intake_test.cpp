// The media preview's model, drops and the paste door: caps at their boundaries, the filmstrip, the
// captions and the keys; folders, empty and huge dropped files; a paste that reaches only a chat on
// screen and never takes the key.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "core/media/file_types.h"
#include "shared/threads/file_intake.h"
#include "shared/threads/media_preview.h"
#include "support/fake_media_platform.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::chats {
namespace {

using media::PickedFile;

// A file known only by name and size. Nothing exists under its path, so a test built on it also
// shows that the model decides without reading content.
PickedFile sized(const QString& name, qint64 size) { return PickedFile{name, size, "/nowhere/" + name, {}}; }

// Looked up once and kept in a static, so the reference stays valid for models that live in
// different tests.
const l10n::AppLocalizations& en() {
  static const auto texts = l10n::AppLocalizations::lookup("en");
  return texts;
}

TEST(MediaPreview, CapsAtTheirBoundaries) {
  struct Case {
    PickedFile file;
    bool overCap;
  };
  // The cap itself still passes and one byte more does not. The cap depends on the kind of file:
  // 30 * 1024 * 1024 bytes pass as v.mp4 but not as p.png.
  const Case cases[] = {
      {sized("a.jpg", media::kImageCapBytes), false}, {sized("a.jpg", media::kImageCapBytes + 1), true},
      {sized("v.mp4", 30 * 1024 * 1024), false},      {sized("p.png", 30 * 1024 * 1024), true},
      {sized("f.zip", media::kOtherCapBytes), false}, {sized("f.zip", media::kOtherCapBytes + 1), true},
  };
  for (const Case& c : cases) {
    MediaPreviewModel model(en(), {c.file}, {});
    EXPECT_EQ(model.currentOverCap(), c.overCap) << c.file.name.toStdString() << " " << c.file.size;
    // With a single file the two are exact opposites. With several they are not: the next test
    // sends although b.png is over its cap.
    EXPECT_EQ(model.canSend(), !c.overCap);
  }
  MediaPreviewModel big(en(), {sized("p.png", 30 * 1024 * 1024)}, {});
  // The line names the limit that was crossed, 25.0 MB, and not the file's own 30 MB.
  EXPECT_EQ(big.currentOverCapLine(), "p.png is larger than the 25.0 MB limit.");
}

TEST(MediaPreview, CaptionsFilmstripAndTheResultInOrderWithoutOverCapFiles) {
  MediaPreviewModel one(en(), {sized("a.jpg", 10)}, "hello");
  // A single file has nothing to switch between, so the strip stays away.
  EXPECT_FALSE(one.filmstrip());
  MediaPreviewModel model(en(), {sized("a.jpg", 10), sized("b.png", media::kImageCapBytes + 1), sized("c.pdf", 5)},
                          "hello");
  EXPECT_TRUE(model.filmstrip());
  EXPECT_EQ(model.thumbs().size(), 3);
  // The label counts from one while thumbs() and choose() count from zero: index 1 reads "2 of 3".
  EXPECT_EQ(model.thumbs()[1].toMap()["label"], "2 of 3, b.png");
  EXPECT_EQ(model.currentCaption(), "hello");
  // Replaces "hello" on a.jpg with blanks only, which come out as an empty caption in the result.
  model.setCurrentCaption("   ");
  model.choose(2);
  EXPECT_EQ(model.currentCaption(), "");  // the text handed in is only the first file's
  // Index 2 is current now, so this belongs to c.pdf, and the result carries it trimmed as "doc".
  model.setCurrentCaption(" doc ");
  QSignalSpy done(&model, &MediaPreviewModel::finished);
  // The second call must neither emit finished again nor change the result, as with a double press
  // of the button.
  model.send();
  model.send();
  ASSERT_EQ(done.count(), 1);
  ASSERT_TRUE(model.result());
  ASSERT_EQ(model.result()->size(), 2u);
  EXPECT_EQ((*model.result())[0].file.name, "a.jpg");
  EXPECT_EQ((*model.result())[0].caption, "");
  // Positions in the result are not those of the strip: with b.png left out, c.pdf moves from 2 to
  // 1.
  EXPECT_EQ((*model.result())[1].file.name, "c.pdf");
  EXPECT_EQ((*model.result())[1].caption, "doc");

  MediaPreviewModel discarded(en(), {sized("a.jpg", 10)}, "x");
  // Discarding also finishes the preview but leaves no result, so a caller has to look at result()
  // and not just at isFinished() to know whether to send.
  discarded.discard();
  EXPECT_TRUE(discarded.isFinished());
  EXPECT_FALSE(discarded.result());
}

// Taken and sent are separate answers. A key that is not taken goes on to the caption field, which
// is how Shift+Return becomes a line break; with only an over-cap file, Return is taken yet sends
// nothing.
TEST(MediaPreview, KeysAsATable) {
  struct Case {
    int key;
    int modifiers;
    bool composing;
    bool allOverCap;
    bool taken;
    bool sent;
  };
  const Case cases[] = {
      {Qt::Key_Return, 0, false, false, true, true},
      {Qt::Key_Enter, Qt::KeypadModifier, false, false, true, true},
      {Qt::Key_Return, Qt::ShiftModifier, false, false, false, false},  // a new line in the caption
      {Qt::Key_Return, 0, true, false, false, false},                   // an input method composes
      {Qt::Key_Return, 0, false, true, true, false},                    // nothing to send
      {Qt::Key_A, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    // A fresh model per row, since a finished one would carry its state into the next. The file
    // has 10 bytes or one byte more than the image cap.
    MediaPreviewModel model(en(), {sized("a.jpg", c.allOverCap ? media::kImageCapBytes + 1 : 10)}, {});
    EXPECT_EQ(model.handleKey(c.key, c.modifiers, c.composing), c.taken) << c.key << " " << c.modifiers;
    EXPECT_EQ(model.isFinished(), c.sent);
  }
}

TEST(DroppedFiles, FoldersAndEmptyFilesAreLeftOutAndNamesAreFileNames) {
  const ravok::test::TempDir dir;
  dir.dir().mkpath("folder/inner");
  // The QFile closes when the lambda returns, so the bytes are on disk before readDroppedFiles()
  // looks at the sizes.
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.dir().filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
  };
  const QUrl a = write("a.txt", "aa");
  const QUrl b = write("folder/b.png", "bbb");
  const QUrl empty = write("empty.txt", "");
  // Six addresses go in and two files come out, in the order dropped. The folder, the empty file,
  // the web address and the missing file are skipped without failing the rest. The folder is not
  // searched either: b.png lies inside it and still appears just once, through its own address.
  const QList<PickedFile> files =
      readDroppedFiles({QUrl::fromLocalFile(dir.dir().filePath("folder")), a, empty, b,
                        QUrl("https://example.com/x.png"), QUrl::fromLocalFile(dir.dir().filePath("gone.txt"))});
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].name, "a.txt");
  EXPECT_EQ(files[1].name, "b.png");  // never the folders of the path
  EXPECT_EQ(files[1].size, 3);
  EXPECT_EQ(ravok::test::await(files[1].bytes()), "bbb");
  // When everything is refused the answer is an empty list, not an error.
  EXPECT_TRUE(readDroppedFiles({empty}).isEmpty());
}

TEST(DroppedFiles, AHugeSparseFileIsSizedNotReadAndShowsItsOverCapCardAtOnce) {
  const ravok::test::TempDir dir;
  const QString path = dir.dir().filePath("huge.bin");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sets the length without writing two gigabytes. The LL suffix matters: 2 * 1024 * 1024 * 1024
    // is 2147483648, one more than a 32-bit int can hold.
    ASSERT_TRUE(file.resize(2LL * 1024 * 1024 * 1024));
  }
  const QList<PickedFile> files = readDroppedFiles({QUrl::fromLocalFile(path)});
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0].size, 2LL * 1024 * 1024 * 1024);
  // Only the size was taken; no content was pulled into memory.
  EXPECT_TRUE(files[0].held.isEmpty());
  ASSERT_TRUE(QFile::remove(path));  // the preview needs nothing of the file's content
  MediaPreviewModel model(en(), files, {});
  EXPECT_TRUE(model.currentOverCap());
  // Sizes are shown in steps of 1024, so 2147483648 bytes read as exactly 2.0 GB.
  EXPECT_EQ(model.currentSize(), "2.0 GB");
  EXPECT_FALSE(model.canSend());
}

TEST(ClipboardPasteDoor, PastesOnlyWhileActiveAndNeverTakesTheKey) {
  ravok::test::FakeMediaPlatform platform(QDir::tempPath());
  platform.clipboard = PickedFile::inMemory("pasted.png", "png");
  bool active = false;
  QList<PickedFile> pasted;
  // Both lambdas capture by reference, so flipping active below changes the door's answer without
  // building a new one. The door is declared after what it refers to and is destroyed before it.
  ClipboardPasteDoor door(
      platform, [&] { return active; }, [&](PickedFile f) { pasted << f; });
  QWindow window;
  window.show();
  int seen = 0;
  // Counts V presses and returns false, so it never swallows one itself. The separate press of
  // Ctrl is not counted.
  struct Counter : QObject {
    int* seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_V) ++*seen;
      return false;
    }
  } counter;
  counter.seen = &seen;
  window.installEventFilter(&counter);
  QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
  // Gives a paste that might arrive late the chance to show up before the list is checked for
  // being empty.
  QCoreApplication::processEvents();
  EXPECT_TRUE(pasted.isEmpty());  // hidden chat
  active = true;
  QTest::keyClick(&window, Qt::Key_V);  // no modifier
  QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
  // The paste may arrive after the key press has returned, so the test waits for it.
  EXPECT_TRUE(ravok::test::waitUntil([&] { return pasted.size() == 1; }));
  EXPECT_EQ(pasted[0].name, "pasted.png");
  // The three are Ctrl+V while hidden, the plain V, and Ctrl+V while active. A filter on the
  // application that took the key would have kept it from the window's own filter and lowered the
  // count.
  EXPECT_EQ(seen, 3);          // every key went on to the window
  platform.clipboard.reset();  // text on the clipboard: no preview
  QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(pasted.size(), 1);
}

}  // namespace
}  // namespace ravok::chats
