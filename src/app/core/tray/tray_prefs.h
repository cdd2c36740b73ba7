#pragma once
// The tray choices, kept in the secure store as the texts "true" and "false": keep running
// (closing the window hides it to the tray; on unless the stored text is exactly "false"), start
// with the desktop session (likewise), and close noticed (the still-running notice was shown; on
// only for exactly "true").
//
// load() runs once; a setter that runs first (or while it reads) wins over the stored value. A failed
// read counts as an absent value, a failed write is swallowed (the choice holds for this run).
// Main thread only.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace ravok::storage {
class SecureStore;
}

namespace ravok::tray {

class TrayPrefs final : public QObject {
  Q_OBJECT
 public:
  explicit TrayPrefs(storage::SecureStore& store, QObject* parent = nullptr);

  bool keepsRunning() const { return keepsRunning_; }
  bool startsWithWindows() const { return startsWithWindows_; }
  bool closeNoticed() const { return closeNoticed_; }
  bool loaded() const { return loaded_; }

  QCoro::Task<void> load();
  QCoro::Task<void> setKeepsRunning(bool on);
  QCoro::Task<void> setStartsWithWindows(bool on);
  QCoro::Task<void> noteCloseNoticed();

 signals:
  void keepsRunningChanged(bool on);
  void startsWithWindowsChanged(bool on);

 private:
  QCoro::Task<void> write(QString key, bool on);

  storage::SecureStore& store_;
  bool keepsRunning_ = true;
  bool startsWithWindows_ = true;
  bool closeNoticed_ = false;
  bool loaded_ = false;
  bool loading_ = false;
};

}  // namespace ravok::tray
