/*
 * Holds two watchers that ask an injected source and signal only when their answer changes.
 * TabUpdate keeps the version found apart from the one announced, and refresh() derives the second
 * from the first and the reminder pause; BuildFilesGone moves one way, from false to true.
 */
#include "core/update/tab_update.h"

#include <QPointer>

namespace ravok::update {

DeployedVersion noBuildVersion() {
  return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

BuildFileStatus noBuildFileStatus() {
  return []() -> QCoro::Task<std::optional<int>> { co_return std::nullopt; };
}

TabUpdate::TabUpdate(QString runningVersion, DeployedVersion deployed, Clock& clock, QObject* parent)
    : QObject(parent), running_(std::move(runningVersion)), deployed_(std::move(deployed)), clock_(clock) {}

QCoro::Task<void> TabUpdate::check() {
  QPointer<TabUpdate> self(this);
  std::optional<QString> version;
  try {
    version = co_await deployed_();
  } catch (...) {
    co_return;
  }
  if (!self || !version) co_return;
  // Versions are compared for equality only, without ordering. A match clears newest_, so
  // refresh() withdraws a notice that was showing.
  newest_ = *version == running_ ? std::nullopt : version;
  refresh();
}

void TabUpdate::later() {
  laterAtMs_ = clock_.nowMs();
  refresh();
  timer_ = clock_.singleShot(kLaterPause, [this] { check(); });
}

void TabUpdate::refresh() {
  // The pause ends exactly at its length: 86,399,999 ms after later() the notice is still hidden,
  // at 86,400,000 ms it may show.
  const bool paused = laterAtMs_ && clock_.nowMs() - *laterAtMs_ < kLaterPause.count();
  std::optional<QString> next = paused ? std::nullopt : newest_;
  if (next == announced_) return;
  announced_ = std::move(next);
  emit announcedChanged();
}

BuildFilesGone::BuildFilesGone(BuildFileStatus status, QObject* parent) : QObject(parent), status_(std::move(status)) {}

QCoro::Task<void> BuildFilesGone::probe() {
  QPointer<BuildFilesGone> self(this);
  std::optional<int> status;
  try {
    status = co_await status_();
  } catch (...) {
    co_return;
  }
  // A missing status compares unequal to 404 and ends here too. gone_ is tested after the wait, so
  // overlapping probes signal once.
  if (!self || gone_ || status != 404) co_return;
  gone_ = true;
  emit goneChanged(true);
}

}  // namespace ravok::update
