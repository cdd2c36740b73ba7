#pragma once
// The feedback sheet: a kind (bug, idea, other), a few words (at most 2000 characters) and what is
// sent with them (the app version and platform, nothing else). A send closes the sheet with
// thanks; a failure keeps the sheet and the words and shows its line as a toast on the sheet.
// `showFeedbackSheet` opens it from the shell's rail and from the settings page.
//
// Main thread. Closing the sheet while a send is on its way shows nothing when it ends.

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/network/report_api.h"
#include "features/settings/settings_env.h"

namespace ravok::settings_screens {

inline constexpr int kFeedbackMaxCharacters = 2000;

// The service's feedback resource (`FeedbackApi::send`).
class FeedbackSender {
 public:
  virtual ~FeedbackSender() = default;
  virtual QCoro::Task<void> send(network::FeedbackType type, QString words, network::FeedbackOrigin origin) = 0;
};

class FeedbackFormModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY changed)
  Q_PROPERTY(bool sending READ sending NOTIFY changed)
  Q_PROPERTY(QString hint READ hint NOTIFY changed)
  // [{label, icon, key}] in the order bug, idea, other
  Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
  Q_PROPERTY(QString sentWith READ sentWith NOTIFY changed)
  Q_PROPERTY(int maxCharacters READ maxCharacters CONSTANT)
 public:
  // `onSent` closes the sheet with thanks.
  FeedbackFormModel(SettingsEnv env, FeedbackSender& sender, network::FeedbackOrigin origin,
                    std::function<void()> onSent, QObject* parent = nullptr);

  int kind() const { return int(kind_); }
  void setKind(int kind);
  bool sending() const { return sending_; }
  QString hint() const;
  QVariantList kinds() const;
  QString sentWith() const;
  int maxCharacters() const { return kFeedbackMaxCharacters; }
  // Not sending, and words left once trimmed.
  Q_INVOKABLE bool canSend(const QString& words) const;
  Q_INVOKABLE void send(const QString& words);

 signals:
  void changed();
  // The service took the words: the sheet closes itself with true.
  void sent();

 private:
  QCoro::Task<void> sendNow(QString words);

  SettingsEnv env_;
  FeedbackSender& sender_;
  network::FeedbackOrigin origin_;
  std::function<void()> onSent_;
  network::FeedbackType kind_ = network::FeedbackType::bug;
  bool sending_ = false;
};

// "Sent with your words: Ravok <version> on Windows. No messages and no screenshots are sent."
QString feedbackSentWithLine(const l10n::AppLocalizations& texts, const network::FeedbackOrigin& origin);

// Opens the sheet (a dialog at most 480 wide on wide windows); after a send, when `context` is
// still there, thanks with a toast. Nothing without a sender.
QCoro::Task<void> showFeedbackSheet(SettingsEnv env, FeedbackSender* sender, QPointer<QObject> context);

}  // namespace ravok::settings_screens
