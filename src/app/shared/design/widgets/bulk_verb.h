#pragma once
// One verb of the bulk toolbar (kick, ban) as the page gives it: its label, icon and key, the
// confirmation's title and message for a count, and what it does to the selected rows. Every verb
// is guarded by a destructive confirmation: only a confirmed answer runs it; a cancelled or
// dismissed one runs nothing and leaves the selection as it was. The toolbar neither clears the
// selection nor reports success: the verb's `run` does what follows.
//
// Main thread. A verb destroyed while its confirmation is open runs nothing.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QJSValue>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace ravok::design {

class OverlayPresenter;

class BulkVerb : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString label MEMBER label_ NOTIFY changed)
  Q_PROPERTY(QString icon MEMBER icon_ NOTIFY changed)
  Q_PROPERTY(QString key MEMBER key_ NOTIFY changed)
  // function(count) returning the confirmation's title, and its message.
  Q_PROPERTY(QJSValue titleFor READ titleFor WRITE setTitleFor NOTIFY changed)
  Q_PROPERTY(QJSValue messageFor READ messageFor WRITE setMessageFor NOTIFY changed)
  // function() carrying the verb out on the selected rows.
  Q_PROPERTY(QJSValue run READ run WRITE setRun NOTIFY changed)

 public:
  using QObject::QObject;

  QString label() const { return label_; }
  QJSValue titleFor() const { return titleFor_; }
  void setTitleFor(const QJSValue& f) { titleFor_ = f, emit changed(); }
  QJSValue messageFor() const { return messageFor_; }
  void setMessageFor(const QJSValue& f) { messageFor_ = f, emit changed(); }
  QJSValue run() const { return run_; }
  void setRun(const QJSValue& f) { run_ = f, emit changed(); }

  // Asks `presenter` to confirm for `count` rows, then runs the verb when confirmed. True when it ran.
  QCoro::Task<bool> confirmAndRun(OverlayPresenter& presenter, int count);
  // The same through the app's overlay presenter (nothing without one).
  Q_INVOKABLE void trigger(int count);

 signals:
  void changed();

 private:
  QString textFor(const QJSValue& function, int count) const;

  QString label_;
  QString icon_;
  QString key_;
  QJSValue titleFor_;
  QJSValue messageFor_;
  QJSValue run_;
};

}  // namespace ravok::design
