#pragma once
// What a browser build does about a newer deployed build, and the desktop's inert form of it.
// `TabUpdate` compares the deployed build's version with the running one and announces a newer one
// until the user asks to be reminded later, which hides it for a day; `BuildFilesGone` raises its
// flag once the running build's own files are no longer served, which the app-update watcher
// follows. On the desktop both sources answer nothing: the notice never shows and the flag stays
// down.
//
// Main thread. A failing source counts as one that answered nothing.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

namespace ravok::update {

// The deployed build's version (none when it cannot be known, as on the desktop).
using DeployedVersion = std::function<QCoro::Task<std::optional<QString>>()>;
// The status of one of the running build's files (none when it cannot be asked, as on the desktop).
using BuildFileStatus = std::function<QCoro::Task<std::optional<int>>()>;

DeployedVersion noBuildVersion();
BuildFileStatus noBuildFileStatus();

class TabUpdate final : public QObject {
  Q_OBJECT
 public:
  static constexpr Millis kLaterPause{86400LL * 1000};

  TabUpdate(QString runningVersion, DeployedVersion deployed, Clock& clock, QObject* parent = nullptr);

  // The version the notice announces; none while it is hidden.
  const std::optional<QString>& announced() const { return announced_; }

  QCoro::Task<void> check();
  // Hides the notice for a day, then checks again.
  void later();

 signals:
  void announcedChanged();

 private:
  void refresh();

  QString running_;
  DeployedVersion deployed_;
  Clock& clock_;
  std::optional<QString> announced_;
  std::optional<QString> newest_;
  std::optional<qint64> laterAtMs_;
  TimerHandle timer_;
};

class BuildFilesGone final : public QObject {
  Q_OBJECT
 public:
  explicit BuildFilesGone(BuildFileStatus status, QObject* parent = nullptr);

  bool gone() const { return gone_; }
  // Asks for the file's status: a 404 raises the flag for good.
  QCoro::Task<void> probe();

 signals:
  void goneChanged(bool gone);

 private:
  BuildFileStatus status_;
  bool gone_ = false;
};

}  // namespace ravok::update
