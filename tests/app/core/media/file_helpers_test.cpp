// File types, safe names, runnable types and byte sizes, rule by rule.

#include <gtest/gtest.h>

#include "core/media/file_types.h"
#include "core/media/media_platform.h"
#include "core/media/safe_file_name.h"

namespace ravok::media {
namespace {

TEST(FileTypes, LastExtensionIsTheLowerCasedTextAfterTheLastDotOfTheLastSegment) {
  const struct {
    const char* name;
    const char* extension;
  } cases[] = {
      {"archive.tar.gz", "gz"}, {"README", ""},
      {"ends.with.dot.", ""},   {".profile", "profile"},
      {"Photo.JPG", "jpg"},     {"some.dir/file", ""},
      {"C:\\a.b\\file", ""},    {"C:\\a.b\\clip.MOV", "mov"},
      {"a/b.c/d.e", "e"},       {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lastExtension(c.name), QString(c.extension)) << c.name;
}

TEST(FileTypes, KindAndMimeFollowTheExtension) {
  using K = chat::v1::AttachmentKind;
  const struct {
    const char* name;
    K kind;
    const char* mime;
  } cases[] = {
      {"PHOTO.JPG", chat::v1::ATTACHMENT_KIND_IMAGE, "image/jpeg"},
      {"logo.svg", chat::v1::ATTACHMENT_KIND_IMAGE, "image/svg+xml"},
      {"scan.TIF", chat::v1::ATTACHMENT_KIND_IMAGE, "image/tiff"},
      {"stream.ts", chat::v1::ATTACHMENT_KIND_VIDEO, "video/mp2t"},
      {"clip.mov", chat::v1::ATTACHMENT_KIND_VIDEO, "video/quicktime"},
      {"song.mp3", chat::v1::ATTACHMENT_KIND_FILE, "audio/mpeg"},
      {"report.pdf", chat::v1::ATTACHMENT_KIND_FILE, "application/pdf"},
      {"sheet.xlsx", chat::v1::ATTACHMENT_KIND_FILE,
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"Tool.app", chat::v1::ATTACHMENT_KIND_FILE, "application/octet-stream"},
      {"noext", chat::v1::ATTACHMENT_KIND_FILE, "application/octet-stream"},
      {"thing.unknown", chat::v1::ATTACHMENT_KIND_FILE, "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kindForFilename(c.name), c.kind) << c.name;
    EXPECT_EQ(mimeForFilename(c.name), QString(c.mime)) << c.name;
  }
  EXPECT_EQ(extensionsOfKind(chat::v1::ATTACHMENT_KIND_VIDEO).size(), 13);
}

TEST(FileTypes, ByteSizesChangeUnitAtEachStep) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},  // just below a megabyte: the unit changes only at 1024 KB
      {1048576, "1.0 MB"},
      {26214400, "25.0 MB"},
      {1073741824, "1.0 GB"},
      {1099511627776, "1024.0 GB"},  // gigabytes are the last unit
  };
  for (const auto& c : cases) EXPECT_EQ(formatByteSize(c.bytes), QString(c.text)) << c.bytes;
}

TEST(FileTypes, OverCapMessageNamesTheFileAndTheKindsCap) {
  EXPECT_EQ(overCapMessage(l10n::AppLocalizations::lookup("en"), chat::v1::ATTACHMENT_KIND_IMAGE, 26'214'400, "a.png"),
            std::nullopt);
  EXPECT_EQ(overCapMessage(l10n::AppLocalizations::lookup("en"), chat::v1::ATTACHMENT_KIND_IMAGE, 26'214'401, "a.png"),
            QStringLiteral("a.png is larger than the 25.0 MB limit."));
  EXPECT_EQ(overCapMessage(l10n::AppLocalizations::lookup("en"), chat::v1::ATTACHMENT_KIND_VIDEO, 104'857'600, "v.mp4"),
            std::nullopt);
  EXPECT_EQ(overCapMessage(l10n::AppLocalizations::lookup("tr"), chat::v1::ATTACHMENT_KIND_FILE, 104'857'601, "%2.zip"),
            QStringLiteral("%2.zip, 100.0 MB sınırından büyük."));
}

TEST(SafeFileName, EachRuleInTurn) {
  const struct {
    QString input;
    QString expected;
  } cases[] = {
      // Only the last segment, whichever separator.
      {"../../etc/passwd", "passwd"},
      {"..\\..\\Windows\\win.ini", "win.ini"},
      // Forbidden characters: Windows' reserved ones, controls, direction and line marks.
      {"a<b>c:d\"e|f?g*h.txt", "abcdefgh.txt"},
      {QString::fromUtf16(u"\u0001x\u007fy\u009fz.txt"), "xyz.txt"},
      {QString::fromUtf16(u"invoice\u202Efdp.exe"), "invoicefdp.exe"},
      {QString::fromUtf16(u"\u2066a\u2069\u200E\u200F\u2028\u2029b"), "ab"},
      // Trailing dots and spaces, then white space at both ends.
      {"name. . .", "name"},
      {"  spaced  ", "spaced"},
      {"evil.exe.", "evil.exe"},
      // Nothing left.
      {"   ", "file"},
      {"...", "file"},
      {"", "file"},
      {"a/", "file"},
      // Reserved device names by their stem, in any case.
      {"con", "_con"},
      {"CoN.txt", "_CoN.txt"},
      {"nul.tar.gz", "_nul.tar.gz"},
      {"lpt9.doc", "_lpt9.doc"},
      {"COM0", "_COM0"},
      {"com10.txt", "com10.txt"},
      {"console.txt", "console.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeFilename(c.input), c.expected) << c.input.toStdString();
}

TEST(SafeFileName, LongNamesKeepTheirExtensionAndNeverSplitACharacter) {
  // 200 characters ending in .pdf: the first 116 and the extension.
  const QString long200 = QString(196, u'x') + ".pdf";
  EXPECT_EQ(sanitizeFilename(long200), QString(116, u'x') + ".pdf");
  // An emoji straddling the cut at 116 units is dropped whole rather than halved.
  const QString emoji = QString::fromUtf16(u"\U0001F600");
  const QString straddling = QString(115, u'a') + emoji + QString(50, u'b') + ".pdf";
  const QString cut = sanitizeFilename(straddling);
  EXPECT_EQ(cut, QString(115, u'a') + ".pdf");
  EXPECT_FALSE(cut.contains(QChar(emoji[0])));
  // An emoji that fits whole stays.
  const QString fitting = QString(114, u'a') + emoji + QString(50, u'b') + ".pdf";
  EXPECT_EQ(sanitizeFilename(fitting), QString(114, u'a') + emoji + ".pdf");
  // An extension of 120 units or more, or a name whose only dot is its first character: the head.
  const QString hugeExtension = "a." + QString(150, u'x');
  EXPECT_EQ(sanitizeFilename(hugeExtension), hugeExtension.left(120));
  const QString dotFirst = "." + QString(150, u'x');
  EXPECT_EQ(sanitizeFilename(dotFirst), dotFirst.left(120));
  // Without an extension, an emoji at the 120-unit cut.
  const QString noExtension = QString(119, u'a') + emoji;
  EXPECT_EQ(sanitizeFilename(noExtension), QString(119, u'a'));
}

TEST(SafeFileName, RunnableTypesIncludeWhatRunsOnThisDesktop) {
  const struct {
    const char* name;
    std::optional<QString> type;
  } cases[] = {
      {"SETUP.MSI", QStringLiteral("msi")},
      {"notes.txt", std::nullopt},
      {"photo.jpg", std::nullopt},
      {"tool.AppImage", QStringLiteral("appimage")},
      {"launcher.desktop", QStringLiteral("desktop")},
      {"folder/install.sh", QStringLiteral("sh")},
      {"driver.run", QStringLiteral("run")},
      {"trick.exe.", QStringLiteral("exe")},  // judged by its safe name
      {"shortcut.settingcontent-ms", QStringLiteral("settingcontent-ms")},
  };
  for (const auto& c : cases) EXPECT_EQ(runnableTypeOf(c.name), c.type) << c.name;
}

TEST(MediaRoot, LocalAppDataWinsOnlyWhenSetAndNotEmpty) {
  QProcessEnvironment environment;
  EXPECT_EQ(resolveMediaRoot("/support", environment), QStringLiteral("/support/media"));
  environment.insert("LOCALAPPDATA", "");
  EXPECT_EQ(resolveMediaRoot("/support", environment), QStringLiteral("/support/media"));
  environment.insert("LOCALAPPDATA", "/local");
  EXPECT_EQ(resolveMediaRoot("/support", environment), QStringLiteral("/local/Ravok/media"));
}

}  // namespace
}  // namespace ravok::media
