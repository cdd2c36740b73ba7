#pragma once
// The suspension page's state: the reason the service gave (trimmed; shown as plain text only),
// the sign-out button's signing-out mark, and the re-check that asks the service whether the
// suspension still holds: every period while the page exists and whenever the app comes back to
// the foreground, never two at once.
//
// Main thread. A re-check's failure is dropped: the page stays and the next tick or return tries
// again. A re-check still running when the page goes finishes without touching it.

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/base/clock.h"
#include "core/network/session_events.h"

namespace ravok::gates {

struct SuspendedPageHooks {
  std::function<QCoro::Task<void>()> recheck;
  std::function<void()> signOut;
  std::function<void()> writeToSupport;
};

class SuspendedPageViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The suspension gate makes the page's view model")
  Q_PROPERTY(QString reason READ reason CONSTANT)
  Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
  Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)

 public:
  static constexpr Millis kRecheckPeriod{60'000};

  SuspendedPageViewModel(const network::AccountSuspension& suspension, SuspendedPageHooks hooks, QString supportAddress,
                         Clock& clock, Millis period = kRecheckPeriod, QObject* parent = nullptr);
  ~SuspendedPageViewModel() override;

  QString reason() const { return reason_; }
  bool signingOut() const { return signingOut_; }
  QString supportAddress() const { return supportAddress_; }
  void setSigningOut(bool signingOut);

  // The page is gone: no more ticks.
  void stop() { timer_.cancel(); }

  Q_INVOKABLE void signOut();
  Q_INVOKABLE void writeToSupport();

 public slots:
  // The app came back to the foreground.
  void onResumed() { check(); }
  // Runs the re-check unless one is running.
  void check();

 signals:
  void signingOutChanged();

 private:
  QString reason_;
  SuspendedPageHooks hooks_;
  QString supportAddress_;
  bool signingOut_ = false;
  std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
  TimerHandle timer_;
};

}  // namespace ravok::gates
