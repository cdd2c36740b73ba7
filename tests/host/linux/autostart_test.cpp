// The autostart entry, written and removed in a temporary config folder.

#include <gtest/gtest.h>
#include <QFile>

#include "linux/autostart.h"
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

}  // namespace
}  // namespace ravok::host
