/*
 * Checks which of the two languages, en or tr, the app ends up with. A stored choice goes first,
 * then the first supported entry of the system's list, then en. LanguageChoiceService keeps the
 * choice in the secure store, and EffectiveLanguage combines it with the system list and signals
 * each change of the result. A choice in the store has no effect on either until load() has read
 * it.
 */
#include "core/settings/language.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

#include "l10n/language_code.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

// Makes failed comparisons print readable text. It sits outside the namespaces because GoogleTest
// finds it by argument-dependent lookup, and QString is a global type.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ravok::settings {
namespace {

using test::FakeSecureStore;

TEST(Language, Resolution) {
  struct Case {
    QStringList system;
    std::optional<QString> code;
    QString expected;
  };
  // Entries that are not supported are skipped, so de-DE before tr-TR gives tr, while en-GB before
  // tr gives en. Region, separator and letter case do not matter: TR counts as tr. A code that is
  // not supported, such as fr, ends in en here.
  const std::vector<Case> cases = {
      {{"de-DE", "tr-TR"}, std::nullopt, "tr"},
      {{"de-DE"}, std::nullopt, "en"},
      {{}, std::nullopt, "en"},
      {{"tr-TR"}, QStringLiteral("en"), "en"},
      {{"en-US"}, QStringLiteral("tr"), "tr"},
      {{"en-GB", "tr"}, std::nullopt, "en"},
      {{"fr_FR", "TR"}, std::nullopt, "tr"},
      {{"iw-IL", "en"}, std::nullopt, "en"},
      {{"de"}, QStringLiteral("fr"), "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveEffectiveLanguage(c.system, c.code), c.expected) << c.system.join(',').toStdString();
  }
  // Outdated codes are turned into their present form, iw into he and mo into ro, and the region
  // is cut off.
  EXPECT_EQ(l10n::currentLanguageCode(QStringLiteral("iw-IL")), QStringLiteral("he"));
  EXPECT_EQ(l10n::currentLanguageCode(QStringLiteral("mo")), QStringLiteral("ro"));
  EXPECT_EQ(l10n::currentLanguageCode(QStringLiteral("en-GB")), QStringLiteral("en"));
}

TEST(Language, ChoiceIsStoredAsItsCode) {
  // A stored code that is no choice, like fr, loads as system, the same as a missing one.
  const std::vector<std::pair<std::optional<QString>, LanguageChoice>> loads = {
      {QStringLiteral("en"), LanguageChoice::en},
      {QStringLiteral("tr"), LanguageChoice::tr},
      {QStringLiteral("system"), LanguageChoice::system},
      {QStringLiteral("fr"), LanguageChoice::system},
      {std::nullopt, LanguageChoice::system}};
  for (const auto& [stored, expected] : loads) {
    FakeSecureStore store;
    if (stored) store.set(storage::setting_keys::languageChoice, *stored);
    LanguageChoiceService choice(store);
    test::await(choice.load());
    EXPECT_EQ(choice.choice(), expected) << stored.value_or("none").toStdString();
  }

  FakeSecureStore store;
  LanguageChoiceService choice(store);
  test::await(choice.setChoice(LanguageChoice::tr));
  EXPECT_EQ(store.value(storage::setting_keys::languageChoice), QStringLiteral("tr"));
  test::await(choice.setChoice(LanguageChoice::system));
  // Choosing system removes the key instead of writing a value, so a missing key and system mean
  // the same.
  EXPECT_FALSE(store.contains(storage::setting_keys::languageChoice));
  // No loaded flag: a later load reads again, and a failed read means system.
  store.set(storage::setting_keys::languageChoice, QStringLiteral("en"));
  test::await(choice.load());
  EXPECT_EQ(choice.choice(), LanguageChoice::en);
  store.failAll();
  test::await(choice.load());
  EXPECT_EQ(choice.choice(), LanguageChoice::system);
}

TEST(Language, EffectiveLanguageFollowsChoiceAndSystem) {
  FakeSecureStore store;
  store.set(storage::setting_keys::languageChoice, QStringLiteral("tr"));
  LanguageChoiceService choice(store);
  LanguageWriteThrough writeThrough;
  QStringList system{QStringLiteral("de-DE")};
  EffectiveLanguage language(choice, writeThrough, [&] { return system; });
  EXPECT_EQ(language.locale(), QStringLiteral("en"));
  QSignalSpy changed(&language, &EffectiveLanguage::localeChanged);

  test::await(language.load());
  EXPECT_EQ(language.locale(), QStringLiteral("tr"));

  test::await(choice.setChoice(LanguageChoice::system));
  // The system list is still de-DE, which is not supported, hence en.
  EXPECT_EQ(language.locale(), QStringLiteral("en"));
  // The new list arrives as the argument; the system variable read by the callback stays de-DE.
  language.didChangeLocales({QStringLiteral("tr-TR"), QStringLiteral("en-US")});
  EXPECT_EQ(language.locale(), QStringLiteral("tr"));
  test::await(choice.setChoice(LanguageChoice::en));
  EXPECT_EQ(language.locale(), QStringLiteral("en"));
  // One signal for each real change: en to tr by load(), to en by the choice of system, to tr by
  // the new locales, to en by the last choice.
  EXPECT_EQ(changed.count(), 4);

  // The en stored by the last setChoice() beats the tr of the system; once the key is erased, the
  // system decides.
  EXPECT_EQ(test::await(loadEffectiveLanguage(store, {QStringLiteral("tr")})), QStringLiteral("en"));
  store.erase(storage::setting_keys::languageChoice);
  EXPECT_EQ(test::await(loadEffectiveLanguage(store, {QStringLiteral("tr")})), QStringLiteral("tr"));
}

}  // namespace
}  // namespace ravok::settings
