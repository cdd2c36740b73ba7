#pragma once
// The app-facing side of self-update: one observable SelfUpdateState that the update prompt and the
// update-required page follow, moved by the updater's events ("ready", "failed", and "started",
// "dismissed") and the user's answers (install, install from the prompt, later, closing a failed
// prompt). A build without an updater (the Linux build: it has no installer runner) keeps the
// initial state, with available false.
//
// Main thread only. start()'s failure is its caller's to ignore; the state then keeps what it had.

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/update/windows_self_updater.h"

namespace ravok::update {

struct SelfUpdateState {
  bool available = false;
  bool ready = false;
  std::optional<QString> version;
  bool updating = false;
  bool failed = false;
  bool fromPrompt = false;

  struct Changes {
    // Each with an initializer, so that a designated list may leave it out.
    std::optional<bool> available = std::nullopt;
    std::optional<bool> ready = std::nullopt;
    std::optional<QString> version = std::nullopt;
    std::optional<bool> updating = std::nullopt;
    std::optional<bool> failed = std::nullopt;
    std::optional<bool> fromPrompt = std::nullopt;
  };
  // A copy with the given fields replaced (so the version cannot be set back to none here).
  SelfUpdateState copyWith(const Changes& changes) const;

  bool operator==(const SelfUpdateState&) const = default;
  // "SelfUpdateState(available: …, ready: …, version: …, updating: …, failed: …, fromPrompt: …)".
  QString toString() const;
};

class SelfUpdate final : public QObject {
  Q_OBJECT
 public:
  // `runner` may be null: this build has no updater.
  SelfUpdate(std::unique_ptr<SelfUpdateRunner> runner, QUrl downloadAddress, QObject* parent = nullptr);
  ~SelfUpdate() override;

  // This platform's updater: none on Linux, where no installer runs.
  static std::unique_ptr<SelfUpdateRunner> forThisPlatform(lifecycle::WindowManager& window);

  const SelfUpdateState& state() const { return state_; }
  const QUrl& downloadAddress() const { return downloadAddress_; }
  bool hasRunner() const { return bool(runner_); }

  // Starts the updater with this holder's event handler, then takes over what it already knows.
  QCoro::Task<void> start();
  // The update-required page's button, and the prompt's.
  QCoro::Task<void> install();
  QCoro::Task<void> installFromPrompt();
  QCoro::Task<void> later();
  QCoro::Task<void> closeFailedPrompt();

  // The updater's report.
  void fromRunner(const QString& event, const QString& detail);

 signals:
  void stateChanged();

 private:
  QCoro::Task<void> installAsked(bool fromPrompt);
  void set(SelfUpdateState next);

  std::unique_ptr<SelfUpdateRunner> runner_;
  QUrl downloadAddress_;
  SelfUpdateState state_;
};

// Runs `loader` and passes its result or failure on unchanged; the browser build's hook for deleted
// build files has nothing to do here.
template <typename Loader>
auto loadingBuildFile(const QString& name, Loader loader) -> decltype(loader()) {
  (void)name;
  return loader();
}

}  // namespace ravok::update
