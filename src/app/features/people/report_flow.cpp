/*
 * Builds the subject of a report, shows the form for it and carries out what follows a successful
 * send. The entry points make a ReportSubject and hand it to showReportSheet(), which owns the
 * form while the sheet is open. ReportFormModel collects the choices and sends them; on success it
 * passes the also-block choice to a callback, which stores it and then closes the sheet. Only then
 * does showReportSheet() block the person, if asked, and show the thanks. Objects may vanish
 * during each wait, so the context and the form are checked again after it.
 */
#include "features/people/report_flow.h"

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/network/api_exception.h"
#include "core/sync/block_list.h"
#include "features/people/block_flow.h"

namespace ravok::people {
namespace {

using network::ReportReason;

struct ReasonRow {
  ReportReason reason;
  const char* label;
};
// The row order is the order of the sheet, and reasonLabels(), reasonWire() and chooseReason() all
// index into it. ReportFormModel::reason() returns the enum's value instead, so the rows must stay
// in enum order for the chosen entry to match its index.
constexpr ReasonRow kReasons[] = {
    {ReportReason::spam, "reportReasonSpam"},         {ReportReason::harassment, "reportReasonHarassment"},
    {ReportReason::hate, "reportReasonHate"},         {ReportReason::sexual, "reportReasonSexual"},
    {ReportReason::violence, "reportReasonViolence"}, {ReportReason::childSafety, "reportReasonChildSafety"},
    {ReportReason::selfHarm, "reportReasonSelfHarm"}, {ReportReason::impersonation, "reportReasonImpersonation"},
    {ReportReason::other, "reportReasonOther"},
};

std::optional<QString> knownHandle(const ProfileFaces* faces, const QString& userId) {
  return faces ? faces->knownHandle(userId) : std::nullopt;
}

// Turns an empty text into none. The subject builders ask the face directory only when the
// username is absent, so an empty one would keep the known handle from being found.
std::optional<QString> given(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

QString ReportSubject::title(const l10n::AppLocalizations& texts) const {
  return named.isEmpty() ? texts.text("reportMessageTitle") : texts.text("reportTitle").arg(named);
}

QString reportLabelOf(const ProfileFaces* faces, const QString& userId, const std::optional<QString>& displayName,
                      const std::optional<QString>& username) {
  // A given username wins over the directory even when empty; the label then moves on to the
  // display name.
  const std::optional<QString> handle = username ? username : knownHandle(faces, userId);
  if (handle && !handle->isEmpty()) return QLatin1Char('@') + *handle;
  if (displayName) return *displayName;
  return identity::shortUserLabel(userId);
}

// A reason without a row in the table gets an empty label.
QString reportReasonLabel(const l10n::AppLocalizations& texts, network::ReportReason reason) {
  for (const ReasonRow& row : kReasons) {
    if (row.reason == reason) return texts.text(row.label);
  }
  return {};
}

ReportSubject userReportSubject(const ProfileFaces* faces, bool isBot, const std::optional<QString>& displayName,
                                const QString& userId, const std::optional<QString>& username) {
  const QString label = reportLabelOf(faces, userId, displayName, username);
  ReportSubject subject{network::ReportedUser{userId, isBot}, label, {}, std::nullopt};
  // A bot gets no person, and without one the sheet offers no block.
  if (!isBot) subject.person = ReportedPerson{userId, label, username ? username : knownHandle(faces, userId)};
  return subject;
}

ReportSubject serverReportSubject(const QString& serverName, const QString& serverId) {
  return ReportSubject{network::ReportedServer{serverId}, serverName, {}, std::nullopt};
}

ReportSubject storedMessageReportSubject(const ProfileFaces* faces, const storage::Message& message,
                                         const SenderNames& names, network::ReportPlace place,
                                         QList<network::ReportEvidenceItem> evidence) {
  const QString& sender = message.senderId;
  const std::optional<QString> name = names ? names(sender) : std::nullopt;
  // The name stays empty so that title() uses the wording for a message; the sender is carried in
  // `person` instead.
  ReportSubject subject{network::ReportedMessage{place, message.conversationId, message.id, sender}, QString(),
                        std::move(evidence), std::nullopt};
  subject.person = ReportedPerson{sender, reportLabelOf(faces, sender, name), knownHandle(faces, sender)};
  return subject;
}

ReportSubject channelMessageReportSubject(const ProfileFaces* faces, const QString& channelId, const QString& messageId,
                                          const QString& senderId, bool senderIsBot,
                                          const std::optional<QString>& displayName,
                                          const std::optional<QString>& username) {
  // The evidence list stays empty here, so the form shows no evidence switch for a channel
  // message.
  ReportSubject subject{network::ReportedMessage{network::ReportPlace::channel, channelId, messageId, senderId},
                        QString(),
                        {},
                        std::nullopt};
  if (!senderIsBot) {
    subject.person = ReportedPerson{senderId, reportLabelOf(faces, senderId, displayName, username),
                                    username ? username : knownHandle(faces, senderId)};
  }
  return subject;
}

QCoro::Task<void> reportUser(PeopleEnv env, PeopleServices services, QPointer<QObject> context, bool isBot,
                             std::optional<QString> displayName, QString userId, std::optional<QString> username) {
  ReportSubject subject = userReportSubject(services.faces, isBot, displayName, userId, username);
  co_await showReportSheet(env, services, context, std::move(subject));
}

QCoro::Task<void> reportServer(PeopleEnv env, PeopleServices services, QPointer<QObject> context, QString serverName,
                               QString serverId) {
  ReportSubject subject = serverReportSubject(serverName, serverId);
  co_await showReportSheet(env, services, context, std::move(subject));
}

QCoro::Task<void> reportStoredMessage(PeopleEnv env, PeopleServices services, QPointer<QObject> context,
                                      storage::Message message, SenderNames names, network::ReportPlace place,
                                      PlainText plainText) {
  QList<network::ReportEvidenceItem> evidence;
  // Without a database the report still goes ahead, only with no evidence to offer.
  if (services.database) {
    evidence = co_await reportEvidenceFor(*services.database, message.id, names, plainText, message.conversationId,
                                          services.faces);
  }
  // The view may have gone while the rows were read.
  if (!context) co_return;
  ReportSubject subject = storedMessageReportSubject(services.faces, message, names, place, std::move(evidence));
  co_await showReportSheet(env, services, context, std::move(subject));
}

QCoro::Task<void> reportChannelMessage(PeopleEnv env, PeopleServices services, QPointer<QObject> context,
                                       QString channelId, QString messageId, QString senderId, bool senderIsBot,
                                       std::optional<QString> displayName, std::optional<QString> username) {
  ReportSubject subject = channelMessageReportSubject(services.faces, channelId, messageId, senderId, senderIsBot,
                                                      displayName, given(username));
  co_await showReportSheet(env, services, context, std::move(subject));
}

QCoro::Task<void> showReportSheet(PeopleEnv env, PeopleServices services, QPointer<QObject> context,
                                  ReportSubject subject) {
  ReportSender* sender = services.reports;
  if (!sender) co_return;
  sync::BlockList* blocks = blockListOrNull(services);
  // Someone already blocked is not offered for blocking again, and neither is anyone when there is
  // no block list.
  const bool offersBlock = subject.person && blocks && !blocks->isBlocked(subject.person->id);
  // Copied now because `subject` is moved into the form below, while the person is needed after
  // the sheet closes.
  const std::optional<ReportedPerson> person = subject.person;

  // The sent action closes the sheet; the choice it carries outlives the form.
  auto alsoBlock = std::make_shared<std::optional<bool>>();
  // The callback needs the form, which does not exist until its constructor returns. It therefore
  // captures this shared holder, filled just afterwards; the QPointer turns null if the form is
  // destroyed.
  auto model = std::make_shared<QPointer<ReportFormModel>>();
  design::SurfaceModel<ReportFormModel> form(
      new ReportFormModel(env, *sender, std::move(subject), offersBlock, [alsoBlock, model](bool block) {
        *alsoBlock = block;
        if (*model) emit(*model)->sent();
      }));
  *model = form.get();
  design::SheetSpec sheet;
  sheet.maxWidth = 480;
  sheet.scrollable = false;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/People/ReportSheet.qml"));
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(form.get())}};
  const std::optional<QVariant> answer = co_await env.overlays.showAdaptiveSheet(std::move(sheet));
  // A dismissed sheet gives no true answer, and an unset choice means no report was taken. Either
  // way nobody is blocked or thanked.
  if (!answer || !answer->toBool() || !alsoBlock->has_value() || !context) co_return;
  if (**alsoBlock && person) {
    co_await blockPerson(env, services, context, blocks, person->id, person->handle);
    // Blocking waits too, so the view is checked once more before the toast.
    if (!context) co_return;
  }
  env.toast(env.texts().text("reportThanks"), false, QStringLiteral("report-thanks"));
}

// Members are initialised in the order the header declares them, so `subject_` must stay declared
// before `offersBlock_` and `preview_`, and `env_` before `preview_`. The parameters are already
// moved from by then, which is why the members are read. The preview gets the same evidence list
// that sendNow() sends.
ReportFormModel::ReportFormModel(PeopleEnv env, ReportSender& sender, ReportSubject subject, bool offersBlock,
                                 std::function<void(bool)> onSent, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      sender_(sender),
      subject_(std::move(subject)),
      offersBlock_(offersBlock && subject_.person.has_value()),
      onSent_(std::move(onSent)),
      preview_(subject_.evidence, env_.translations, env_.use24HourClock) {
  // Titles, labels and the failure line are worded on each read, so passing the signal on is
  // enough to reword them.
  connect(&env_.translations, &l10n::Translations::changed, this, &ReportFormModel::changed);
}

QStringList ReportFormModel::reasonLabels() const {
  const l10n::AppLocalizations texts = env_.texts();
  QStringList labels;
  for (const ReasonRow& row : kReasons) labels << texts.text(row.label);
  return labels;
}

QString ReportFormModel::reasonWire(int index) const {
  if (index < 0 || index >= int(std::size(kReasons))) return {};
  return network::wireName(kReasons[index].reason);
}

void ReportFormModel::chooseReason(int index) {
  // Choices are frozen while a send is under way. A chosen reason can be replaced but not cleared,
  // so canSend() stays true apart from sending.
  if (sending_ || index < 0 || index >= int(std::size(kReasons))) return;
  if (reason_ == kReasons[index].reason) return;
  reason_ = kReasons[index].reason;
  emit changed();
}

void ReportFormModel::setIncludeEvidence(bool on) {
  if (sending_ || on == includeEvidence_) return;
  includeEvidence_ = on;
  emit changed();
}

QString ReportFormModel::evidenceTitle() const {
  const l10n::AppLocalizations texts = env_.texts();
  const qsizetype count = subject_.evidence.size();
  // One message has its own wording, other counts are filled into the plural one; the result then
  // becomes part of the switch's label.
  const QString what = count == 1 ? texts.text("reportEvidenceOne") : texts.text("reportEvidenceMany").arg(count);
  return texts.text("reportEvidenceSwitch").arg(what);
}

QString ReportFormModel::alsoBlockLabel() const {
  return subject_.person ? env_.texts().text("reportAlsoBlock").arg(subject_.person->label) : QString();
}

void ReportFormModel::setAlsoBlock(bool on) {
  // While no block is offered the choice cannot leave false, so sendNow() reports false to the
  // callback.
  if (sending_ || !offersBlock_ || on == alsoBlock_) return;
  alsoBlock_ = on;
  emit changed();
}

QString ReportFormModel::failureLine() const {
  // The exception itself is kept rather than its text, so the line can be worded in the current
  // language.
  return failure_ ? network::apiFailureLine(env_.texts(), failure_) : QString();
}

void ReportFormModel::send(const QString& words) {
  // Guarantees that a reason is set, which sendNow() dereferences, and that no second send starts
  // during the first.
  if (!canSend()) return;
  runDetached(QStringLiteral("sending a report"), sendNow(words));
}

QCoro::Task<void> ReportFormModel::sendNow(QString words) {
  // The form can be destroyed while the request is running. Nothing may touch a member after the
  // wait until this pointer has been checked.
  QPointer<ReportFormModel> self(this);
  sending_ = true;
  // Clears the line of an earlier refusal as the new attempt begins.
  failure_ = nullptr;
  emit changed();
  const QList<network::ReportEvidenceItem> evidence =
      includeEvidence_ ? subject_.evidence : QList<network::ReportEvidenceItem>();
  // Held in a local because the form may already be gone when the exception arrives; it moves to
  // failure_ after the check.
  std::exception_ptr failure;
  try {
    co_await sender_.report(subject_.target, evidence, *reason_, std::move(words));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // Unlocks the form with its choices intact, so the user can try again.
    sending_ = false;
    failure_ = failure;
    emit changed();
    co_return;
  }
  // Stays sending until the sheet is gone.
  if (onSent_) onSent_(alsoBlock_);
}

}  // namespace ravok::people
