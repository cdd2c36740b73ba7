#pragma once
// Reporting a person, a bot, a server or one message: every "Report" entry of the app opens the
// one sheet through an entry point here, and shows at all only while `reportOffered` (a report
// client is registered). The sheet asks for a reason and optional words; for a stored message of
// an end-to-end conversation it offers the messages around it as evidence (sent only with its
// switch on, exactly as the preview shows them); for a person it can also block them. A send
// thanks the user once the sheet has closed; a refusal keeps the sheet open with its line.
//
// Main thread. The calling view's context is a QPointer: gathering evidence for a view that went
// opens no sheet, and a sheet whose view went blocks nobody and thanks nobody.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/report_api.h"
#include "features/people/people_env.h"
#include "features/people/people_services.h"
#include "features/people/report_evidence.h"

namespace ravok::people {

inline constexpr int kReportWordsMax = 500;

// The human a report is about, whom the sheet can also block.
struct ReportedPerson {
  QString id;
  QString label;
  std::optional<QString> handle;
  bool operator==(const ReportedPerson&) const = default;
};

struct ReportSubject {
  network::ReportTarget target;
  // What the title names ("Report {named}"); empty for a message ("Report message").
  QString named;
  QList<network::ReportEvidenceItem> evidence;
  std::optional<ReportedPerson> person;

  // The sheet's title, worded in the language shown.
  QString title(const l10n::AppLocalizations& texts) const;
};

inline bool reportOffered(const PeopleServices& services) { return services.reports != nullptr; }

// "@" and the username given (else the one the face directory knows), else the display name, else
// the short user label.
QString reportLabelOf(const ProfileFaces* faces, const QString& userId, const std::optional<QString>& displayName,
                      const std::optional<QString>& username = std::nullopt);

QString reportReasonLabel(const l10n::AppLocalizations& texts, network::ReportReason reason);

// The subjects the entry points open the sheet with.
ReportSubject userReportSubject(const ProfileFaces* faces, bool isBot, const std::optional<QString>& displayName,
                                const QString& userId, const std::optional<QString>& username);
ReportSubject serverReportSubject(const QString& serverName, const QString& serverId);
ReportSubject storedMessageReportSubject(const ProfileFaces* faces, const storage::Message& message,
                                         const SenderNames& names, network::ReportPlace place,
                                         QList<network::ReportEvidenceItem> evidence);
ReportSubject channelMessageReportSubject(const ProfileFaces* faces, const QString& channelId, const QString& messageId,
                                          const QString& senderId, bool senderIsBot,
                                          const std::optional<QString>& displayName,
                                          const std::optional<QString>& username);

QCoro::Task<void> reportUser(PeopleEnv env, PeopleServices services, QPointer<QObject> context, bool isBot,
                             std::optional<QString> displayName, QString userId, std::optional<QString> username);
QCoro::Task<void> reportServer(PeopleEnv env, PeopleServices services, QPointer<QObject> context, QString serverName,
                               QString serverId);
// Gathers the evidence from the store, then opens the sheet while `context` is still there.
QCoro::Task<void> reportStoredMessage(PeopleEnv env, PeopleServices services, QPointer<QObject> context,
                                      storage::Message message, SenderNames names, network::ReportPlace place,
                                      PlainText plainText = {});
QCoro::Task<void> reportChannelMessage(PeopleEnv env, PeopleServices services, QPointer<QObject> context,
                                       QString channelId, QString messageId, QString senderId, bool senderIsBot,
                                       std::optional<QString> displayName, std::optional<QString> username);

// Completes after the sheet has closed and its follow-up (the block, the thanks) has run.
QCoro::Task<void> showReportSheet(PeopleEnv env, PeopleServices services, QPointer<QObject> context,
                                  ReportSubject subject);

// The sheet's form: reason, words, the evidence switch, also-block, the failure line.
class ReportFormModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the report sheet")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // The reasons' labels in the sheet's order.
  Q_PROPERTY(QStringList reasonLabels READ reasonLabels NOTIFY changed)
  // The chosen reason's index, -1 for none.
  Q_PROPERTY(int reason READ reason NOTIFY changed)
  Q_PROPERTY(bool sending READ sending NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  Q_PROPERTY(int wordsMax READ wordsMax CONSTANT)
  Q_PROPERTY(bool hasEvidence READ hasEvidence CONSTANT)
  Q_PROPERTY(bool includeEvidence READ includeEvidence WRITE setIncludeEvidence NOTIFY changed)
  Q_PROPERTY(QString evidenceTitle READ evidenceTitle NOTIFY changed)
  Q_PROPERTY(ravok::people::EvidencePreviewModel* evidence READ evidence CONSTANT)
  Q_PROPERTY(bool offersBlock READ offersBlock CONSTANT)
  Q_PROPERTY(QString alsoBlockLabel READ alsoBlockLabel NOTIFY changed)
  Q_PROPERTY(bool alsoBlock READ alsoBlock WRITE setAlsoBlock NOTIFY changed)
  Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)

 public:
  // `onSent` hears the also-block choice once the service took the report.
  ReportFormModel(PeopleEnv env, ReportSender& sender, ReportSubject subject, bool offersBlock,
                  std::function<void(bool alsoBlock)> onSent, QObject* parent = nullptr);

  QString title() const { return subject_.title(env_.texts()); }
  QStringList reasonLabels() const;
  // The wire name of a reason, in the sheet's order.
  Q_INVOKABLE QString reasonWire(int index) const;
  int reason() const { return reason_ ? int(*reason_) : -1; }
  bool sending() const { return sending_; }
  bool canSend() const { return reason_.has_value() && !sending_; }
  int wordsMax() const { return kReportWordsMax; }
  bool hasEvidence() const { return !subject_.evidence.isEmpty(); }
  bool includeEvidence() const { return includeEvidence_; }
  void setIncludeEvidence(bool on);
  QString evidenceTitle() const;
  EvidencePreviewModel* evidence() { return &preview_; }
  bool offersBlock() const { return offersBlock_; }
  QString alsoBlockLabel() const;
  bool alsoBlock() const { return alsoBlock_; }
  void setAlsoBlock(bool on);
  QString failureLine() const;

  Q_INVOKABLE void chooseReason(int index);
  // The words as typed; the limit is the field's, the trim the client's.
  Q_INVOKABLE void send(const QString& words);

 signals:
  void changed();
  // The sheet closes itself with true.
  void sent();

 private:
  QCoro::Task<void> sendNow(QString words);

  PeopleEnv env_;
  ReportSender& sender_;
  ReportSubject subject_;
  bool offersBlock_;
  std::function<void(bool)> onSent_;
  EvidencePreviewModel preview_;
  std::optional<network::ReportReason> reason_;
  bool includeEvidence_ = true;
  bool alsoBlock_ = false;
  bool sending_ = false;
  std::exception_ptr failure_;
};

}  // namespace ravok::people
