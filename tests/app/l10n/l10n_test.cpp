/*
 * Checks the app's English and Turkish texts, first as tables and then through the classes that
 * serve them. The table tests read the .ts files and the sources from the source tree with
 * readTable(), so they can name the id that is missing or differs. The later tests get texts in
 * two ways: AppLocalizations::lookup() gives the texts of one language whatever is installed,
 * while Translations::install() changes what qtTrId() returns in the whole process. Since that
 * state is shared, each test that uses qtTrId() installs its language first. At the end a stored
 * choice is followed through EffectiveLanguage into both.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "core/settings/language.h"
#include "l10n/app_localizations.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

using ravok::l10n::AppLocalizations;
using ravok::l10n::Translations;

namespace {

struct Entry {
  QString source;
  QStringList translations;  // one, or the plural forms
};

// Reads one language's .ts file into a map by message id. Failures are reported with EXPECT and
// reading goes on, so the caller gets an empty or partial table and has to check for that where it
// matters.
QMap<QString, Entry> readTable(const QString& language) {
  QFile file(QStringLiteral(RAVOK_SOURCE_DIR "/src/app/l10n/ravok_%1.ts").arg(language));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  QMap<QString, Entry> table;
  QXmlStreamReader xml(&file);
  // Outlives the loop's rounds: the id is an attribute of the message element, and the source and
  // translation elements that follow are filed under it.
  QString id;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("message")) {
      id = xml.attributes().value(QLatin1String("id")).toString();
      // Checked before the entry is reset, because a map would otherwise let the second message
      // silently replace the first.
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
  // The loop also ends on malformed XML, so without this check a broken file would look like a
  // short table.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return table;
}

// Collects Qt's argument marks: "%1" to "%9", their localized form such as "%L1", and the count
// "%n". They are sorted because languages order their words differently, so "%2 … %1" and "%1 …
// %2" compare equal. Repeated marks are kept.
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
  // Two tables that both failed to load would be equal, and the loop would check nothing.
  ASSERT_FALSE(en.isEmpty());
  // QMap returns its keys sorted, so the order of messages in the files doesn't matter.
  EXPECT_EQ(en.keys(), tr.keys());
  for (auto it = en.constBegin(); it != en.constEnd(); ++it) {
    const std::string id = it.key().toStdString();
    ASSERT_TRUE(tr.contains(it.key())) << id;
    EXPECT_EQ(it->source, tr[it.key()].source) << "English source differs: " << id;
    // The English source sets the arguments that the texts of both tables are measured against.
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

// "Ravok" ends in a back rounded vowel and a voiceless k: its suffixes take no buffer consonant
// ("Ravok'un", not "Ravok'un"), a t where a d would follow a voiced sound ("Ravok'tan") and a back
// vowel ("Ravok'a", "Ravok'u").
bool fitsRavok(const QString& suffix) {
  // The lookahead rejects a leading n, y or d. After that, consonants are skipped and the first
  // vowel must be a or u. "tan" passes by its a, "dan" fails at the d and "e" at its vowel. Later
  // vowels are not looked at, so "unkileri" passes.
  static const QRegularExpression form(QStringLiteral("^(?![nyd])[^aeıioöuü]*[au]"));
  return form.match(suffix).hasMatch();
}

TEST(TextTables, TurkishSuffixesFitTheName) {
  // The rule itself is tried on known suffixes first, so that a mistake in the pattern is not
  // taken for one in the table.
  for (const char* right : {"un", "u", "a", "tan", "ta", "unkileri", "la"}) EXPECT_TRUE(fitsRavok(right)) << right;
  for (const char* wrong : {"nun", "yu", "ya", "dan", "da", "nunkileri", "ı", "e"}) {
    EXPECT_FALSE(fitsRavok(wrong)) << wrong;
  }
  // Accepts both the straight and the typographic apostrophe.
  static const QRegularExpression attached(QStringLiteral("Ravok['’](\\w+)"));
  const auto tr = readTable(QStringLiteral("tr"));
  int seen = 0;
  for (auto it = tr.constBegin(); it != tr.constEnd(); ++it) {
    for (const QString& text : it->translations) {
      for (auto m = attached.globalMatch(text); m.hasNext();) {
        const QString suffix = m.next().captured(1);
        ++seen;
        EXPECT_TRUE(fitsRavok(suffix)) << it.key().toStdString() << ": Ravok'" << suffix.toStdString();
      }
    }
  }
  // Guards against an empty pass: if the pattern or the table stopped matching, the loops above
  // would find nothing to reject.
  EXPECT_GT(seen, 5);
}

TEST(TextTables, EveryIdTheSourcesAskForExists) {
  const auto en = readTable(QStringLiteral("en"));
  // Finds only ids written as a literal first argument of one of these four calls. An id put
  // together at run time is not seen here.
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
      // The English table is enough, as the first test holds both tables to the same ids.
      EXPECT_TRUE(en.contains(id)) << "unknown text id " << id.toStdString() << " in " << file.fileName().toStdString();
    }
  }
  EXPECT_GT(uses, 5);
}

TEST(AppLocalizations, PicksTheTableByCanonicalLanguageAndRefusesOthers) {
  // Region and separator don't matter: "tr_TR" and "en-GB" both come down to their language.
  EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("tr_TR")).text("userDeletedAccount"), "Silinmiş hesap");
  EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("en-GB")).text("userDeletedAccount"), "Deleted account");
  EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("tr")).localeName(), "tr");
  // An unsupported language throws instead of falling back to English; the fallback is made
  // earlier, by EffectiveLanguage.
  EXPECT_THROW(AppLocalizations::lookup(QStringLiteral("de")), std::invalid_argument);
  EXPECT_TRUE(ravok::l10n::isSupported(QStringLiteral("tr_CY")));
  EXPECT_FALSE(ravok::l10n::isSupported(QStringLiteral("de_DE")));
}

TEST(Translations, InstallingALanguageSwitchesEveryQtTrIdAtOnce) {
  Translations translations;
  // Collects what changed reports, to count the real switches and see the name that is passed on.
  QStringList told;
  QObject::connect(&translations, &Translations::changed, [&](const QString& l) { told << l; });
  translations.install(QStringLiteral("en"));
  EXPECT_EQ(qtTrId("userDeletedAccount"), "Deleted account");
  translations.install(QStringLiteral("tr_TR"));
  EXPECT_EQ(qtTrId("userDeletedAccount"), "Silinmiş hesap");
  translations.install(QStringLiteral("tr"));  // the same language: nothing to do
  // "tr_TR" is reported as "tr", so the install of "tr" after it is recognised as the same
  // language and sends no third signal.
  EXPECT_EQ(told, QStringList({"en", "tr"}));
}

// Qt's own texts, those of its file dialog and standard buttons among them, follow the language.
TEST(Translations, QtsOwnTextsFollowTheLanguage) {
  Translations translations;
  translations.install(QStringLiteral("tr"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Arama konumu:");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "Dosya a&dı:");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "İptal");
  EXPECT_EQ(qtTrId("userDeletedAccount"), "Silinmiş hesap");
  // Going back to English must also take the Turkish Qt texts away; Qt's English texts are the
  // sources themselves.
  translations.install(QStringLiteral("en"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

}  // namespace

namespace ravok::l10n {
namespace {

// Pairs a getter without arguments, held as a member pointer, with its text in each language. The
// name serves only the failure message.
struct MemberCase {
  const char* name;
  QString (AppLocalizations::*member)() const;
  const char* en;
  const char* tr;
};

TEST(AppLocalizations, MembersOfTheTablesInBothLanguages) {
  const MemberCase cases[] = {
      {"appName", &AppLocalizations::appName, "Ravok", "Ravok"},
      {"trayOpen", &AppLocalizations::trayOpen, "Open Ravok", "Ravok'u aç"},
      {"trayQuit", &AppLocalizations::trayQuit, "Quit Ravok", "Ravok'tan çık"},
      {"trayStillRunningTitle", &AppLocalizations::trayStillRunningTitle, "Ravok is still running",
       "Ravok çalışmaya devam ediyor"},
      {"trayStillRunningBody", &AppLocalizations::trayStillRunningBody,
       "It's in the tray, so messages and calls still reach you. Quit Ravok in its menu ends it.",
       "Sistem tepsisinde, mesajlar ve aramalar sana ulaşmaya devam eder. Menüsündeki Ravok'tan çık onu kapatır."},
      {"notificationYou", &AppLocalizations::notificationYou, "You", "Sen"},
      {"notificationSend", &AppLocalizations::notificationSend, "Send", "Gönder"},
      {"notificationReply", &AppLocalizations::notificationReply, "Reply", "Yanıtla"},
      {"notificationPicture", &AppLocalizations::notificationPicture, "Picture", "Resim"},
      {"notificationCouldNotSend", &AppLocalizations::notificationCouldNotSend, "Couldn't send", "Gönderilemedi"},
      {"notificationRetry", &AppLocalizations::notificationRetry, "Retry", "Tekrar dene"},
      {"callMissedBodyDesktop", &AppLocalizations::callMissedBodyDesktop, "Click to open Ravok",
       "Ravok'u açmak için tıkla"},
      {"callRouteSpeaker", &AppLocalizations::callRouteSpeaker, "Speaker", "Hoparlör"},
      {"callRouteEarpiece", &AppLocalizations::callRouteEarpiece, "Earpiece", "Ahize"},
      {"callRouteBluetooth", &AppLocalizations::callRouteBluetooth, "Bluetooth", "Bluetooth"},
      {"channelDoorOverrideAllow", &AppLocalizations::channelDoorOverrideAllow, "Allow", "İzin ver"},
      {"channelDoorOverrideInherit", &AppLocalizations::channelDoorOverrideInherit, "Inherit", "Devral"},
      {"channelDoorOverrideDeny", &AppLocalizations::channelDoorOverrideDeny, "Deny", "Engelle"},
      {"serverPermissionGrantRule", &AppLocalizations::serverPermissionGrantRule,
       "You can't hand out a permission you don't hold yourself.", "Kendinde olmayan bir izni veremezsin."},
  };
  const AppLocalizations en = AppLocalizations::lookup(QStringLiteral("en_GB"));
  const AppLocalizations tr = AppLocalizations::lookup(QStringLiteral("tr_TR"));
  for (const MemberCase& c : cases) {
    EXPECT_EQ((en.*c.member)(), QString::fromUtf8(c.en)) << c.name;
    EXPECT_EQ((tr.*c.member)(), QString::fromUtf8(c.tr)) << c.name;
  }
  // Checked apart from the table because this text takes an argument, which the member pointer
  // type doesn't allow.
  EXPECT_EQ(en.supportLine(QStringLiteral("help@ravok.app")), "To ask about it, write to help@ravok.app.");
  EXPECT_EQ(tr.supportLine(QStringLiteral("help@ravok.app")), "Sormak için help@ravok.app adresine yaz.");
}

TEST(AppLocalizations, CountsTakeThePluralFormOfTheTablesLanguage) {
  const AppLocalizations en = AppLocalizations::lookup(QStringLiteral("en"));
  const AppLocalizations tr = AppLocalizations::lookup(QStringLiteral("tr"));
  struct Case {
    int count;
    const char* enBan;
    const char* enKick;
    const char* trBan;
  };
  // English uses the plural for 0 as well as for 2, and 1001 must not be taken for a singular by
  // its last digit or get a thousands separator. Turkish keeps the noun singular after any number.
  const Case cases[] = {
      {0, "Ban 0 members?", "Kick 0 members?", "0 üye yasaklansın mı?"},
      {1, "Ban 1 member?", "Kick 1 member?", "1 üye yasaklansın mı?"},
      {2, "Ban 2 members?", "Kick 2 members?", "2 üye yasaklansın mı?"},
      {1001, "Ban 1001 members?", "Kick 1001 members?", "1001 üye yasaklansın mı?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(en.serverMemberBulkBanTitle(c.count), QString::fromUtf8(c.enBan));
    EXPECT_EQ(en.serverMemberBulkKickTitle(c.count), QString::fromUtf8(c.enKick));
    EXPECT_EQ(tr.serverMemberBulkBanTitle(c.count), QString::fromUtf8(c.trBan));
  }
  EXPECT_EQ(tr.serverMemberBulkKickTitle(1), QString::fromUtf8("1 üye atılsın mı?"));
  // Two counts in one line each take their own form: 1 and 0 give "1 person" beside "0 bots".
  EXPECT_EQ(en.serverMembersPageCounts(1, 0), QString::fromUtf8("1 person · 0 bots"));
  EXPECT_EQ(en.serverMembersPageCounts(2, 1), QString::fromUtf8("2 people · 1 bot"));
  EXPECT_EQ(tr.serverMembersPageCounts(1, 0), QString::fromUtf8("1 kişi · 0 bot"));
  EXPECT_EQ(tr.serverMembersPageCounts(3, 2), QString::fromUtf8("3 kişi · 2 bot"));
}

// The effective language picks the table, and a change swaps every text at once.
TEST(AppLocalizations, TheEffectiveLanguageChoosesTheTableAndAChangeSwapsItWithoutARestart) {
  struct Case {
    QStringList system;
    settings::LanguageChoice choice;
    const char* table;
  };
  // The system's languages are tried in order: German has no table, so "en-GB" after it is taken,
  // and German alone ends at English. An explicit choice of Turkish wins over an English system.
  const Case cases[] = {
      {{"tr-CY"}, settings::LanguageChoice::system, "tr"},
      {{"de-DE", "en-GB"}, settings::LanguageChoice::system, "en"},
      {{"de-DE"}, settings::LanguageChoice::system, "en"},
      {{"en-US"}, settings::LanguageChoice::tr, "tr"},
  };
  for (const Case& c : cases) {
    // A fresh store per case, so that no choice carries over into the next.
    test::FakeSecureStore store;
    settings::LanguageChoiceService choice(store);
    settings::LanguageWriteThrough writeThrough;
    settings::EffectiveLanguage language(choice, writeThrough, [&] { return c.system; });
    // The choice is stored before load(), so the language has to come from the store and not from
    // a change signal.
    test::await(choice.setChoice(c.choice));
    test::await(language.load());
    EXPECT_EQ(language.localizations().localeName(), QString::fromLatin1(c.table)) << c.system.join(',').toStdString();
  }

  test::FakeSecureStore store;
  settings::LanguageChoiceService choice(store);
  settings::LanguageWriteThrough writeThrough;
  settings::EffectiveLanguage language(choice, writeThrough, [] { return QStringList{QStringLiteral("en-US")}; });
  test::await(language.load());
  Translations translations;
  // Installed by hand once, because localeChanged is connected only afterwards and reports later
  // changes.
  translations.install(language.locale());
  QObject::connect(&language, &settings::EffectiveLanguage::localeChanged, &translations, &Translations::install);
  EXPECT_EQ(qtTrId("routerGoHome"), "Go home");
  // This single change has to reach both ways of getting texts: qtTrId() through the connected
  // install, and localizations() through the language object itself.
  test::await(choice.setChoice(settings::LanguageChoice::tr));
  EXPECT_EQ(qtTrId("routerGoHome"), QString::fromUtf8("Ana sayfaya dön"));
  EXPECT_EQ(language.localizations().trayQuit(), QString::fromUtf8("Ravok'tan çık"));
}

}  // namespace
}  // namespace ravok::l10n
