/*
 * Drives the settings page: it offers the categories, makes the chosen one's body model, and
 * passes sign-out, feedback and deletion on to the parts it was given. Entries are computed afresh
 * on each read, so changes of session, maker approval, language or a shown preference only have to
 * emit entriesChanged. Width and visibility together decide whether the current body counts as
 * covered. A category asked for from elsewhere waits one turn of the event loop, then either
 * becomes the workspace's selection or is pushed as a route.
 */
#include "features/settings/settings_page_view_model.h"

#include <QTimer>
#include <QVariantMap>

#include "core/base/task.h"
#include "core/navigation/settings_category.h"
#include "core/settings/language.h"
#include "core/settings/simple_settings.h"
#include "features/settings/preference_options.h"
#include "features/settings/preference_view_models.h"

namespace ravok::settings_screens {
namespace {

// The category last chosen in a workspace; lives as long as the process.
QString& remembered() {
  // One string shared by every page model of the process, which is how a choice survives the page
  // that made it.
  static QString id;
  return id;
}

}  // namespace

const char* settingsTitleId(const QString& id) {
  // Holds "delete-account" as well, which has a title but no entry in the list. The values are
  // string literals, so the returned pointer stays valid.
  static const QHash<QString, const char*> titles = {{"profile", "settingsProfile"},
                                                     {"devices", "settingsDevices"},
                                                     {"privacy", "settingsPrivacy"},
                                                     {"blocked", "settingsBlockedUsers"},
                                                     {"password", "settingsChangePassword"},
                                                     {"bots", "settingsYourBots"},
                                                     {"appearance", "settingsAppearance"},
                                                     {"language", "settingsLanguage"},
                                                     {"media", "settingsMedia"},
                                                     {"notifications", "settingsNotifications"},
                                                     {"voice-video", "settingsVoiceVideo"},
                                                     {"windows", "settingsWindows"},
                                                     {"storage", "settingsStorage"},
                                                     {"about", "settingsAbout"},
                                                     {"delete-account", "settingsDeleteAccount"}};
  return titles.value(id, "settingsTitle");
}

// The pointer leads into the hash, so use it before the next add(), which may move the bodies.
const SettingsBodies::Body* SettingsBodies::find(const QString& id) const {
  const auto it = bodies_.constFind(id);
  return it == bodies_.constEnd() ? nullptr : &*it;
}

SettingsPageViewModel::SettingsPageViewModel(SettingsEnv env, SettingsBodies& bodies, SettingsPageParts parts,
                                             QObject* parent)
    : QObject(parent), env_(std::move(env)), bodies_(bodies), parts_(std::move(parts)) {
  // Without a store approval_ stays null, which every later use checks. The fetch runs detached:
  // the first entries may lack "Your bots" until stateChanged has them read again.
  if (parts_.makerApproval) {
    approval_ = new MakerApprovalCubit(*parts_.makerApproval, this);
    connect(approval_, &StateHolderBase::stateChanged, this, &SettingsPageViewModel::entriesChanged);
    runDetached(QStringLiteral("fetching the maker approval"), approval_->refresh());
  }
  if (parts_.session) {
    // The entries depend on the session too, because the approval is looked up by user id.
    connect(parts_.session, &SessionView::changed, this, [this] {
      emit sessionChanged();
      emit entriesChanged();
    });
  }
  connect(&env_.translations, &l10n::Translations::changed, this, [this] {
    emit textsChanged();
    emit entriesChanged();
  });
  if (parts_.theme)
    connect(parts_.theme, &settings::SettingsService::changed, this, &SettingsPageViewModel::entriesChanged);
  if (parts_.language) {
    connect(parts_.language, &settings::SettingsService::changed, this, &SettingsPageViewModel::entriesChanged);
  }
  if (parts_.media)
    connect(parts_.media, &settings::SettingsService::changed, this, &SettingsPageViewModel::entriesChanged);
  connect(&navigation::pendingSettingsCategory(), &navigation::PendingSettingsCategory::changed, this,
          &SettingsPageViewModel::takeAfterFrame);
  // An ask placed before this page existed emitted its change too early for the connection above,
  // so it is looked for once here.
  takeAfterFrame();
}

// The cubit is closed before QObject's destructor deletes it as a child.
SettingsPageViewModel::~SettingsPageViewModel() {
  if (approval_) approval_->close();
  if (body_) body_->deleteLater();
}

QString SettingsPageViewModel::title() const { return env_.texts().text("settingsTitle"); }

QList<SettingsEntry> SettingsPageViewModel::currentEntries() const {
  EntryFacts facts;
  facts.browserNotifications = parts_.browserNotifications;
  if (approval_) {
    // With nobody signed in the approval is looked up for nullopt, not for an empty id.
    const std::optional<QString> user = userId().isEmpty() ? std::nullopt : std::optional<QString>(userId());
    facts.maker = approval_->approvalFor(user).has_value();
  }
  return settingsEntries(env_.texts(), facts);
}

// A missing service yields an empty string, so the row simply has no trailing value.
QString SettingsPageViewModel::valueOf(SettingsValue value) const {
  const l10n::AppLocalizations texts = env_.texts();
  switch (value) {
    case SettingsValue::theme:
      return parts_.theme ? themeModeLabel(parts_.theme->mode(), texts) : QString();
    case SettingsValue::language:
      return parts_.language ? languageValueLabel(parts_.language->choice(), texts) : QString();
    case SettingsValue::media:
      return parts_.media ? autoDownloadLabel(parts_.media->setting(), texts) : QString();
    case SettingsValue::none:
      break;
  }
  return {};
}

QVariantList SettingsPageViewModel::entries() const {
  QVariantList out;
  for (const SettingsEntry& entry : currentEntries()) {
    out << QVariantMap{{"id", entry.id},
                       {"label", entry.title},
                       {"icon", entry.icon},
                       {"route", entry.route},
                       {"trailing", valueOf(entry.value)},
                       {"group", entry.section.isEmpty() ? QVariant() : QVariant(entry.section)},
                       {"rowKey", entry.rowKey}};
  }
  return out;
}

QString SettingsPageViewModel::rememberedCategory() const { return remembered(); }

bool SettingsPageViewModel::signingOut() const {
  return parts_.session && parts_.session->phase() == SessionView::Phase::signingOut;
}

// Still answers while signing out, so the identity does not vanish before the session ends. While
// restoring or signed out it is empty.
QString SettingsPageViewModel::userId() const {
  if (!parts_.session) return {};
  const SessionView::Phase phase = parts_.session->phase();
  return phase == SessionView::Phase::signedIn || phase == SessionView::Phase::signingOut ? parts_.session->userId()
                                                                                          : QString();
}

// A non-empty userId() implies a session, so the pointer needs no check of its own.
QString SettingsPageViewModel::username() const { return userId().isEmpty() ? QString() : parts_.session->username(); }

void SettingsPageViewModel::setWidth(qreal width) {
  const bool two = settings_screens::twoPane(width);
  widthKnown_ = true;
  // Only crossing 720 matters: 800 to 1000 changes nothing here, 800 to 700 covers the body and
  // emits. twoPane_ starts false, so a narrow first width emits nothing.
  if (two == twoPane_) return;
  twoPane_ = two;
  coverBody();
  emit layoutChanged();
}

void SettingsPageViewModel::openEntry(const QString& id) {
  // Searches the entries as they stand now, so an id that is unknown or no longer listed does
  // nothing.
  for (const SettingsEntry& entry : currentEntries()) {
    if (entry.id == id) env_.pushLater(this, entry.route);
  }
}

// Emits nothing: the workspace made the selection itself, and generationChanged is kept for
// selections that come from outside.
void SettingsPageViewModel::selected(const QString& id) { remembered() = id; }

QUrl SettingsPageViewModel::bodyView(const QString& id) const {
  if (const SettingsBodies::Body* body = bodies_.find(id)) return body->view;
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/StandInBody.qml"));
}

QObject* SettingsPageViewModel::bodyModel(const QString& id) {
  // Deferred, because the call may come from a handler still running in the old body, and its view
  // may still be bound to it.
  if (body_) body_->deleteLater();
  // The body may keep the callback longer than this page lives; the guarded pointer then turns the
  // call into nothing.
  QPointer<SettingsPageViewModel> self(this);
  SettingsBodies::Context context;
  context.select = [self](const QString& next) {
    if (self) emit self->selectCategory(next);
  };
  if (const SettingsBodies::Body* body = bodies_.find(id)) {
    body_ = body->make(this, context);
  } else {
    body_ = new StandInBodyModel(env_, settingsTitleId(id), this);
  }
  // A new body has not heard of the page's state yet, so it is told at once.
  coverBody();
  return body_;
}

void SettingsPageViewModel::sendFeedback() {
  if (parts_.openFeedback) parts_.openFeedback();
}

void SettingsPageViewModel::signOut() {
  // Keeps a second request from asking again while the session is already ending.
  if (signingOut()) return;
  runDetached(QStringLiteral("signing out"), askThenSignOut());
}

QCoro::Task<void> SettingsPageViewModel::askThenSignOut() {
  if (!parts_.askEraseAndRevoke) co_return;
  QPointer<SettingsPageViewModel> self(this);
  // Copied before the wait, since the page and its parts_ may be gone when the answer comes. The
  // session outlives the page, and self tells whether the page is still there.
  SessionView* session = parts_.session;
  const bool yes = co_await parts_.askEraseAndRevoke();
  if (!yes || !self || !session) co_return;
  session->signOut();
}

void SettingsPageViewModel::deleteAccount() {
  if (signingOut()) return;
  if (parts_.openDeleteAccount) parts_.openDeleteAccount();
}

void SettingsPageViewModel::setShown(bool shown) {
  // Only a change from hidden to shown counts. The first setShown(true) finds no earlier value and
  // fetches nothing, as the constructor has already started a fetch.
  const bool cameBack = shown_.has_value() && !*shown_ && shown;
  shown_ = shown;
  coverBody();
  if (cameBack && approval_) runDetached(QStringLiteral("fetching the maker approval"), approval_->refresh());
}

void SettingsPageViewModel::coverBody() {
  // The workspace's body outlives its view: hidden with the branch, or kept while the list shows.
  if (auto* body = qobject_cast<SettingsBodyModel*>(body_.data()))
    body->setCovered(!shown_.value_or(true) || !twoPane_);
}

void SettingsPageViewModel::forgetRememberedCategory() { remembered().clear(); }

void SettingsPageViewModel::takeAfterFrame() {
  if (!navigation::pendingSettingsCategory().value()) return;
  // Waiting a turn lets a new page learn its width before take() chooses between workspace and
  // list. With this as context, the timer is dropped if the page goes first.
  QTimer::singleShot(0, this, &SettingsPageViewModel::take);
}

void SettingsPageViewModel::take() {
  std::optional<navigation::SettingsCategoryAsk> ask = navigation::pendingSettingsCategory().take();
  // Several changes in one turn queue several timers; those that run after the ask was taken find
  // nothing and stop here.
  if (!ask) return;
  if (twoPane_) {
    // Stored before the signal, because rememberedCategory is read again on generationChanged and
    // must already give the new id.
    remembered() = ask->id;
    ++generation_;
    emit generationChanged();
    return;
  }
  if (env_.navigation.push) env_.navigation.push(ask->route);
}

}  // namespace ravok::settings_screens
