#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "l10n/app_localizations.h"

using ravok::l10n::AppLocalizations;
using ravok::l10n::Translations;

namespace {

struct Entry {
  QString source;
  QStringList translations;  // one, or the plural forms
};

QMap<QString, Entry> readTable(const QString& language) {
  QFile file(QStringLiteral(RAVOK_SOURCE_DIR "/src/app/l10n/ravok_%1.ts").arg(language));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  QMap<QString, Entry> table;
  QXmlStreamReader xml(&file);
  QString id;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("message")) {
      id = xml.attributes().value(QLatin1String("id")).toString();
      EXPECT_FALSE(table.contains(id)) << "twice in " << language.toStdString() << ": " << id.toStdString();
      table[id] = {};
    } else if (xml.name() == QLatin1String("source")) {
      table[id].source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      EXPECT_NE(xml.attributes().value(QLatin1String("type")), QLatin1String("unfinished")) << id.toStdString();
      const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      table[id].translations << text;
    } else if (xml.name() == QLatin1String("numerusform")) {
      table[id].translations << xml.readElementText();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return table;
}

QStringList placeholders(const QString& text) {
  static const QRegularExpression re(QStringLiteral("%L?[1-9n]"));
  QStringList found;
  for (auto it = re.globalMatch(text); it.hasNext();) found << it.next().captured(0);
  found.sort();
  return found;
}

TEST(TextTables, EveryIdIsInBothTablesWithTheSameArguments) {
  const auto en = readTable(QStringLiteral("en"));
  const auto tr = readTable(QStringLiteral("tr"));
  ASSERT_FALSE(en.isEmpty());
  EXPECT_EQ(en.keys(), tr.keys());
  for (auto it = en.constBegin(); it != en.constEnd(); ++it) {
    const std::string id = it.key().toStdString();
    ASSERT_TRUE(tr.contains(it.key())) << id;
    EXPECT_EQ(it->source, tr[it.key()].source) << "English source differs: " << id;
    const QStringList args = placeholders(it->source);
    for (const auto* table : {&en, &tr}) {
      for (const QString& text : (*table)[it.key()].translations) {
        EXPECT_FALSE(text.trimmed().isEmpty()) << id;
        const QStringList got = placeholders(text);
        // A plural form may write the count as a word ("1 member") instead of %n.
        QStringList without = args, gotWithout = got;
        without.removeAll(QStringLiteral("%n"));
        gotWithout.removeAll(QStringLiteral("%n"));
        EXPECT_EQ(gotWithout, without) << id << ": " << text.toStdString();
      }
    }
  }
}

TEST(TextTables, EveryIdTheSourcesAskForExists) {
  const auto en = readTable(QStringLiteral("en"));
  static const QRegularExpression use(
      QStringLiteral(R"re((?:qsTrId|qtTrId|texts\.text|texts\.count)\(\s*"([^"]+)")re"));
  int uses = 0;
  QDirIterator files(QStringLiteral(RAVOK_SOURCE_DIR "/src"), {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString code = QString::fromUtf8(file.readAll());
    for (auto it = use.globalMatch(code); it.hasNext();) {
      const QString id = it.next().captured(1);
      ++uses;
      EXPECT_TRUE(en.contains(id)) << "unknown text id " << id.toStdString() << " in " << file.fileName().toStdString();
    }
  }
  EXPECT_GT(uses, 5);
}

TEST(AppLocalizations, PicksTheTableByCanonicalLanguageAndRefusesOthers) {
  EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("tr_TR")).text("userDeletedAccount"), "Silinmiş hesap");
  EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("en-GB")).text("userDeletedAccount"), "Deleted account");
  EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("tr")).localeName(), "tr");
  EXPECT_THROW(AppLocalizations::lookup(QStringLiteral("de")), std::invalid_argument);
  EXPECT_TRUE(ravok::l10n::isSupported(QStringLiteral("tr_CY")));
  EXPECT_FALSE(ravok::l10n::isSupported(QStringLiteral("de_DE")));
}

TEST(Translations, InstallingALanguageSwitchesEveryQtTrIdAtOnce) {
  Translations translations;
  QStringList told;
  QObject::connect(&translations, &Translations::changed, [&](const QString& l) { told << l; });
  translations.install(QStringLiteral("en"));
  EXPECT_EQ(qtTrId("userDeletedAccount"), "Deleted account");
  translations.install(QStringLiteral("tr_TR"));
  EXPECT_EQ(qtTrId("userDeletedAccount"), "Silinmiş hesap");
  translations.install(QStringLiteral("tr"));  // the same language: nothing to do
  EXPECT_EQ(told, QStringList({"en", "tr"}));
}

}  // namespace
