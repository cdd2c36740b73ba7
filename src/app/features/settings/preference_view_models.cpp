/*
 * Turns the preference services into lists and flags that QML binds to, and turns clicks back into
 * service calls. Service signals and language switches are both forwarded to the one `changed`
 * signal, after which QML rereads the properties and the getters build their values afresh. A
 * choice arrives as a row index and is looked up in an option list rebuilt the same way as the one
 * shown. Setters hand the service's task to `runDetached` and do not await it. The read receipts
 * switch stands apart, since it shows a copy held by its model.
 */
#include "features/settings/preference_view_models.h"

#include <QVariantMap>

#include "core/base/task.h"
#include "core/network/api_headers.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "core/tray/tray_prefs.h"
#include "features/settings/preference_options.h"
#include "shared/design/links/legal_pages.h"

namespace ravok::settings_screens {

SettingsBodyModel::SettingsBodyModel(SettingsEnv env, const char* titleId, QObject* parent)
    : QObject(parent), env_(std::move(env)), titleId_(titleId) {
  // Connects through `env_`, because the parameter `env` has already been moved from. `titleId_`
  // keeps only the pointer, so the id must outlive the model, as a string literal does.
  connect(&env_.translations, &l10n::Translations::changed, this, &SettingsBodyModel::changed);
}

void SettingsBodyModel::back() { env_.popLater(this); }

StandInBodyModel::StandInBodyModel(SettingsEnv env, const char* titleId, QObject* parent)
    : SettingsBodyModel(std::move(env), titleId, parent) {
  // `view` is a CONSTANT property without a notify signal, so it has to be set before QML first
  // reads it.
  setView(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/StandInBody.qml")));
}

// The translated title fills the placeholder in the translated sentence, so both parts follow a
// language switch.
QString StandInBodyModel::line() const { return env_.texts().text("settingsNotHereYet").arg(title()); }

AppearanceSettingsModel::AppearanceSettingsModel(SettingsEnv env, settings::ThemeModeService& service, QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsAppearance", parent), service_(service) {
  // The base already forwards language changes; this adds the service's own, so the selected mark
  // moves even when the choice was made elsewhere.
  connect(&service_, &settings::SettingsService::changed, this, &SettingsBodyModel::changed);
}

QVariantList AppearanceSettingsModel::options() const {
  QVariantList out;
  for (const ThemeModeOption& option : themeModeOptions(env_.texts())) {
    // The keys of this map are the names the QML rows read, and `selected` is compared with the
    // service on each read, not stored.
    out << QVariantMap{{"label", option.label},
                       {"description", option.description},
                       {"icon", option.icon},
                       {"key", option.key},
                       {"selected", option.mode == service_.mode()}};
  }
  return out;
}

void AppearanceSettingsModel::choose(int index) {
  const QList<ThemeModeOption> options = themeModeOptions(env_.texts());
  // Rejects -1 and anything past the end; with three modes, index 2 picks dark and index 3 does
  // nothing.
  if (index < 0 || index >= options.size()) return;
  runDetached(QStringLiteral("choosing the theme"), service_.setMode(options[index].mode));
}

LanguageSettingsModel::LanguageSettingsModel(SettingsEnv env, settings::LanguageChoiceService& service, QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsLanguage", parent), service_(service) {
  // Two sources now lead to `changed`: the service for the selected mark, and the base's
  // translations for the labels.
  connect(&service_, &settings::SettingsService::changed, this, &SettingsBodyModel::changed);
}

QVariantList LanguageSettingsModel::choices() const {
  QVariantList out;
  const l10n::AppLocalizations texts = env_.texts();
  for (settings::LanguageChoice choice : languageChoices()) {
    out << QVariantMap{{"label", languageChoiceLabel(choice, texts)},
                       {"key", languageChoiceKey(choice)},
                       {"selected", choice == service_.choice()}};
  }
  return out;
}

void LanguageSettingsModel::choose(int index) {
  // The same fixed order that `choices` shows, so index 0 is system, 1 English and 2 Turkish.
  const QList<settings::LanguageChoice> choices = languageChoices();
  if (index < 0 || index >= choices.size()) return;
  runDetached(QStringLiteral("choosing the language"), service_.setChoice(choices[index]));
}

MediaSettingsModel::MediaSettingsModel(SettingsEnv env, settings::AutoDownloadPolicyService& service, bool pointer,
                                       QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsMedia", parent), service_(service), pointer_(pointer) {
  connect(&service_, &settings::SettingsService::changed, this, &SettingsBodyModel::changed);
}

QVariantList MediaSettingsModel::options() const {
  QVariantList out;
  // `pointer_` picks the click or tap descriptions; `heading` has one wording for both, while
  // `note` follows the flag too.
  for (const AutoDownloadOption& option : autoDownloadOptions(env_.texts(), pointer_)) {
    out << QVariantMap{{"label", option.label},
                       {"description", option.description},
                       {"icon", option.icon},
                       {"key", option.key},
                       {"selected", option.setting == service_.setting()}};
  }
  return out;
}

QString MediaSettingsModel::heading() const { return env_.texts().text("settingsMediaHeading"); }
QString MediaSettingsModel::note() const {
  return env_.texts().text(pointer_ ? "settingsMediaNoteClick" : "settingsMediaNoteTap");
}

void MediaSettingsModel::choose(int index) {
  // The index is only meaningful while this list has the same order as the one from `options`.
  const QList<AutoDownloadOption> options = autoDownloadOptions(env_.texts(), pointer_);
  if (index < 0 || index >= options.size()) return;
  runDetached(QStringLiteral("choosing auto-download"), service_.setSetting(options[index].setting));
}

// Connects to no signal of the toggle, so `setReadReceipts` has to emit `changed` itself for the
// switch to move.
PrivacySettingsModel::PrivacySettingsModel(SettingsEnv env, settings::ReadReceiptToggleService& toggle, QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsPrivacy", parent), toggle_(toggle), enabled_(toggle.isEnabled()) {}

void PrivacySettingsModel::setReadReceipts(bool on) {
  // Updates the copy and signals before the service is called, so the switch answers at once.
  if (on != enabled_) {
    enabled_ = on;
    emit changed();
  }
  // Runs even when the copy already equals `on`: the service may have been changed elsewhere since
  // the copy was taken, and the request must still reach it.
  runDetached(QStringLiteral("changing read receipts"), toggle_.setEnabled(on));
}

NotificationSettingsModel::NotificationSettingsModel(SettingsEnv env, BrowserNotificationSwitch& notifications,
                                                     QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsNotifications", parent), switch_(notifications) {
  // Covers changes that arrive later or from elsewhere; `setOn` also emits by itself once the call
  // is started.
  connect(&switch_, &BrowserNotificationSwitch::changed, this, &SettingsBodyModel::changed);
}

QString NotificationSettingsModel::switchBody() const {
  // While blocked, the explanation replaces the normal description under the switch.
  return env_.texts().text(switch_.blockedByBrowser() ? "settingsNotificationsBlocked" : "settingsNotificationsBody");
}

void NotificationSettingsModel::setOn(bool on) {
  // A blocked switch drops the request before the service is called, and emits nothing.
  if (switch_.blockedByBrowser()) return;
  runDetached(QStringLiteral("changing notifications"), switch_.setOn(on));
  emit changed();  // the switch shows the service's value again, whatever it took
}

WindowsSettingsModel::WindowsSettingsModel(SettingsEnv env, tray::TrayPrefs& prefs, QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsWindows", parent), prefs_(prefs) {
  // Each preference has its own signal, but both end in `changed`, so QML rereads both switches
  // whichever one moved.
  connect(&prefs_, &tray::TrayPrefs::keepsRunningChanged, this, &SettingsBodyModel::changed);
  connect(&prefs_, &tray::TrayPrefs::startsWithWindowsChanged, this, &SettingsBodyModel::changed);
}

bool WindowsSettingsModel::keepsRunning() const { return prefs_.keepsRunning(); }
bool WindowsSettingsModel::startsWithWindows() const { return prefs_.startsWithWindows(); }

QStringList WindowsSettingsModel::lines() const {
  const l10n::AppLocalizations texts = env_.texts();
  // QML gets these by position, so a title and its body must stay next to each other in this
  // order.
  return {texts.text("settingsKeepRunning"), texts.text("settingsKeepRunningBody"),
          texts.text("settingsStartWithWindows"), texts.text("settingsStartWithWindowsBody")};
}

void WindowsSettingsModel::setKeepsRunning(bool on) {
  // No `changed` is emitted here; the switch follows the signal from `prefs_` connected in the
  // constructor.
  runDetached(QStringLiteral("changing keep running"), prefs_.setKeepsRunning(on));
}

void WindowsSettingsModel::setStartsWithWindows(bool on) {
  runDetached(QStringLiteral("changing start with Windows"), prefs_.setStartsWithWindows(on));
}

// `showWhatsNew` may be empty; `rows` then leaves out its row and `activate` ignores its key.
AboutSettingsModel::AboutSettingsModel(SettingsEnv env, std::function<void()> showWhatsNew, QObject* parent)
    : SettingsBodyModel(std::move(env), "settingsAbout", parent), showWhatsNew_(std::move(showWhatsNew)) {}

QVariantList AboutSettingsModel::rows() const {
  const l10n::AppLocalizations texts = env_.texts();
  // `link` is true for the three rows that open a legal page, and only the version row has
  // trailing text.
  const auto row = [](const QString& label, const char* icon, const char* key, bool link, const QString& trailing) {
    return QVariantMap{{"label", label},
                       {"icon", QString::fromLatin1(icon)},
                       {"key", QString::fromLatin1(key)},
                       {"link", link},
                       {"trailing", trailing}};
  };
  QVariantList out;
  out << row(texts.text("settingsPrivacyPolicy"), "policy_outlined", "about_privacy", true, {});
  out << row(texts.text("settingsTermsOfUse"), "gavel_outlined", "about_terms", true, {});
  out << row(texts.text("settingsSupport"), "support_agent_outlined", "about_support", true, {});
  out << row(texts.text("settingsVersion"), "info_outline", "about_version", false,
             QString::fromLatin1(network::kAppVersion));
  if (showWhatsNew_) {
    out << row(texts.text("settingsWhatsNew"), "new_releases_outlined", "about_whats_new", false, {});
  }
  return out;
}

void AboutSettingsModel::activate(const QString& key) {
  // Read at the click, so the page opens for the language in use now, not the one at construction.
  const QString locale = env_.texts().localeName();
  const auto open = [this, &locale](design::LegalPage page) {
    // Without a launcher, a click on a link row does nothing.
    if (env_.launcher) design::openLegalPage(*env_.launcher, page, locale);
  };
  if (key == QLatin1String("about_privacy")) open(design::LegalPage::privacy);
  if (key == QLatin1String("about_terms")) open(design::LegalPage::terms);
  if (key == QLatin1String("about_support")) open(design::LegalPage::support);
  // These keys must match the ones in `rows`. The version row's key has no branch, so activating
  // it does nothing.
  if (key == QLatin1String("about_whats_new") && showWhatsNew_) showWhatsNew_();
}

}  // namespace ravok::settings_screens
