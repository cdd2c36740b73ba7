// The autostart entry, written and removed in a temporary config folder, and the entry files left
// alone when they already hold their text.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>

#include "linux/autostart.h"
#include "linux/entry_file.h"
#include "support/temp_dir.h"

namespace ravok::host {
namespace {

TEST(Autostart, TheEntryIsWrittenAndRemovedInTheUsersAutostartFolder) {
  test::TempDir config;
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  const QString path = config.filePath("autostart/com.ravok.chatapp.desktop");
  EXPECT_EQ(AutostartEntryPath(), path);

  ASSERT_TRUE(WriteAutostartEntry(QStringLiteral("/opt/Ravok 1/ravok")));
  QFile entry(path);
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QByteArray text = entry.readAll();
  EXPECT_TRUE(text.contains("\nExec=\"/opt/Ravok 1/ravok\" --hidden\n")) << text.toStdString();
  ASSERT_TRUE(WriteAutostartEntry(QStringLiteral("/usr/bin/ravok")));  // rewritten in place

  EXPECT_TRUE(RemoveAutostartEntry());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(RemoveAutostartEntry());  // nothing to remove is a success
  EXPECT_FALSE(WriteAutostartEntry(QStringLiteral("/tmp/x\nExec=/bin/evil")));
  EXPECT_FALSE(QFile::exists(path));

  if (before.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", before);
  }
}

ino_t inodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EntryFile, AFileHoldingTheTextIsLeftAloneAndAnyOtherIsReplacedWhole) {
  test::TempDir folder;
  const QString path = folder.filePath("made/on/demand.desktop");
  ASSERT_TRUE(WriteEntryFile(path, "[Desktop Entry]\nExec=a\n"));
  const ino_t first = inodeOf(path);
  ASSERT_NE(first, ino_t(0));

  ASSERT_TRUE(WriteEntryFile(path, "[Desktop Entry]\nExec=a\n"));
  EXPECT_EQ(inodeOf(path), first) << "the same text is not written again";

  // A shorter wanted text that the file begins with, a longer one, and a changed one: each replaces it
  // whole, with a new file made beside the one it replaces (an inode freed earlier can come back, so
  // each is told from the one just before it).
  for (const std::string text :
       {"[Desktop Entry]\n", "[Desktop Entry]\nExec=a\nHidden=true\n", "[Desktop Entry]\nExec=b\n"}) {
    const ino_t before = inodeOf(path);
    ASSERT_TRUE(WriteEntryFile(path, text));
    EXPECT_EQ(contentsOf(path), QByteArray::fromStdString(text));
    EXPECT_NE(inodeOf(path), before) << text;
  }
}

}  // namespace
}  // namespace ravok::host
