/*
 * Holds the feedback form's chosen kind and its sending flag, and sends the typed words with the
 * app's origin. send() checks the words and starts sendNow(), which locks the form during the
 * request; a failure unlocks it with a toast, a success calls onSent. showFeedbackSheet() wires
 * that callback to the form's sent() signal and gives thanks once the sheet has closed with true.
 */
#include "features/settings/feedback_form.h"

#include <QVariantMap>

#include "core/base/task.h"
#include "core/network/api_exception.h"

namespace ravok::settings_screens {

FeedbackFormModel::FeedbackFormModel(SettingsEnv env, FeedbackSender& sender, network::FeedbackOrigin origin,
                                     std::function<void()> onSent, QObject* parent)
    : QObject(parent), env_(std::move(env)), sender_(sender), origin_(std::move(origin)), onSent_(std::move(onSent)) {
  // The labels are looked up on each read, so a new language needs nothing more than the signal
  // that makes the view read them again.
  connect(&env_.translations, &l10n::Translations::changed, this, &FeedbackFormModel::changed);
}

void FeedbackFormModel::setKind(int kind) {
  // Accepts 0 to 2 and ignores the rest, so -1 or 3 never reaches the enum cast below. While
  // sending, the kind is locked to the one in the request.
  if (sending_ || kind < 0 || kind > 2 || kind == int(kind_)) return;
  kind_ = network::FeedbackType(kind);
  emit changed();
}

QString FeedbackFormModel::hint() const {
  const l10n::AppLocalizations texts = env_.texts();
  switch (kind_) {
    case network::FeedbackType::bug:
      return texts.text("feedbackBugHint");
    case network::FeedbackType::idea:
      return texts.text("feedbackIdeaHint");
    case network::FeedbackType::other:
      break;
  }
  return texts.text("feedbackOtherHint");
}

QVariantList FeedbackFormModel::kinds() const {
  const l10n::AppLocalizations texts = env_.texts();
  return {
      QVariantMap{{"label", texts.text("feedbackBug")}, {"icon", "bug_report_outlined"}, {"key", "feedback-type-bug"}},
      QVariantMap{{"label", texts.text("feedbackIdea")}, {"icon", "lightbulb_outline"}, {"key", "feedback-type-idea"}},
      QVariantMap{
          {"label", texts.text("feedbackOther")}, {"icon", "chat_bubble_outline"}, {"key", "feedback-type-other"}}};
}

QString FeedbackFormModel::sentWith() const { return feedbackSentWithLine(env_.texts(), origin_); }

// Words made of spaces alone count as empty. Trimming serves this test only; the words are sent as
// typed.
bool FeedbackFormModel::canSend(const QString& words) const { return !sending_ && !words.trimmed().isEmpty(); }

void FeedbackFormModel::send(const QString& words) {
  if (!canSend(words)) return;
  runDetached(QStringLiteral("sending feedback"), sendNow(words));
}

QCoro::Task<void> FeedbackFormModel::sendNow(QString words) {
  QPointer<FeedbackFormModel> self(this);
  sending_ = true;
  emit changed();
  std::exception_ptr failure;
  try {
    co_await sender_.send(kind_, std::move(words), origin_);
  } catch (...) {
    failure = std::current_exception();
  }
  // If the form went during the request, neither a toast nor onSent follows, whatever the outcome.
  if (!self) co_return;
  if (failure) {
    // Unlocked on failure only, so the user can try again. After a success sending_ stays true,
    // which keeps the same words from being sent twice while the sheet closes.
    sending_ = false;
    emit changed();
    env_.toast(network::apiFailureLine(env_.texts(), failure), true, QStringLiteral("feedback-failure"));
    co_return;
  }
  if (onSent_) onSent_();
}

namespace {

// The platform's own name, the same in both languages; an unknown one as it came.
QString platformName(const QString& platform) {
  if (platform == QLatin1String("windows")) return QStringLiteral("Windows");
  if (platform == QLatin1String("linux")) return QStringLiteral("Linux");
  if (platform == QLatin1String("macos")) return QStringLiteral("macOS");
  return platform;
}

}  // namespace

QString feedbackSentWithLine(const l10n::AppLocalizations& texts, const network::FeedbackOrigin& origin) {
  // Both values go in with one arg() call, so a "%" sequence inside the version is not taken for a
  // placeholder. Version "1.2.0" on "linux" fills in "1.2.0" and "Linux".
  return texts.text("feedbackSentWith").arg(origin.appVersion, platformName(origin.platform));
}

QCoro::Task<void> showFeedbackSheet(SettingsEnv env, FeedbackSender* sender, QPointer<QObject> context) {
  if (!sender) co_return;
  // The model goes after the sheet; closing the sheet on a send is the sheet's own (it asks the
  // presenter to close itself with true).
  auto model = std::make_shared<QPointer<FeedbackFormModel>>();
  // The callback is needed before the form exists, so it captures a shared pointer that is filled
  // in right after construction. The QPointer inside turns null with the form, and a late call
  // then does nothing.
  design::SurfaceModel<FeedbackFormModel> form(
      new FeedbackFormModel(env, *sender, network::FeedbackOrigin::thisApp(), [model] {
        if (*model) emit(*model)->sent();
      }));
  *model = form.get();
  design::SheetSpec sheet;
  sheet.maxWidth = 480;
  sheet.scrollable = false;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/FeedbackSheet.qml"));
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(form.get())}};
  const std::optional<QVariant> answer = co_await env.overlays.showAdaptiveSheet(std::move(sheet));
  // A sheet dismissed without sending gives no value or false, and no thanks are shown. The same
  // holds when the context object has gone while the sheet was open.
  if (!answer || !answer->toBool() || !context) co_return;
  env.toast(env.texts().text("feedbackThanks"), false, QStringLiteral("feedback-thanks"));
}

}  // namespace ravok::settings_screens
