/*
 * Keeps the tray choices in memory and mirrors them to the secure store. load() reads the three
 * keys one after another and adopts them only if no setter has run meanwhile; the setters change
 * the field, signal, then store. loaded_ and loading_ are what keep a late read from overwriting a
 * fresh choice.
 */
#include "core/tray/tray_prefs.h"

#include <QPointer>
#include <optional>

#include "core/storage/secure_store.h"
#include "core/storage/store_keys.h"

namespace ravok::tray {
namespace {

QCoro::Task<std::optional<QString>> readOrNothing(storage::SecureStore& store, QString key) {
  try {
    co_return co_await store.read(std::move(key));
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace

TrayPrefs::TrayPrefs(storage::SecureStore& store, QObject* parent) : QObject(parent), store_(store) {}

QCoro::Task<void> TrayPrefs::load() {
  if (loaded_ || loading_) co_return;
  loading_ = true;
  // The object can be destroyed during each read below, so the guard is tested after every
  // co_await before a member is touched.
  QPointer<TrayPrefs> self(this);
  const std::optional<QString> keep = co_await readOrNothing(store_, storage::shell_keys::trayKeepsRunning);
  if (!self) co_return;
  const std::optional<QString> start = co_await readOrNothing(store_, storage::shell_keys::trayStartsWithWindows);
  if (!self) co_return;
  const std::optional<QString> noticed = co_await readOrNothing(store_, storage::shell_keys::trayCloseNoticed);
  if (!self) co_return;
  loading_ = false;
  // Taken before the loaded_ test, so a choice made during the reads does not discard it. It can
  // only raise the flag, so a noteCloseNoticed() that ran meanwhile stands.
  if (noticed == QStringLiteral("true")) closeNoticed_ = true;
  // A choice made while the keys were read is newer than what they held.
  if (loaded_) co_return;
  loaded_ = true;
  // An absent value compares unequal to "false", so a missing key or failed read turns the choice
  // on.
  const bool keepOn = keep != QStringLiteral("false");
  const bool startOn = start != QStringLiteral("false");
  if (keepOn != keepsRunning_) {
    keepsRunning_ = keepOn;
    emit keepsRunningChanged(keepOn);
  }
  if (startOn != startsWithWindows_) {
    startsWithWindows_ = startOn;
    emit startsWithWindowsChanged(startOn);
  }
}

QCoro::Task<void> TrayPrefs::setKeepsRunning(bool on) {
  // Set before the signal and the write, so a load() waiting on the store sees it and leaves the
  // choice alone.
  loaded_ = true;
  if (on != keepsRunning_) {
    keepsRunning_ = on;
    emit keepsRunningChanged(on);
  }
  // Written even when the value did not change, so a choice equal to the default is stored too.
  co_await write(storage::shell_keys::trayKeepsRunning, on);
}

QCoro::Task<void> TrayPrefs::setStartsWithWindows(bool on) {
  loaded_ = true;
  if (on != startsWithWindows_) {
    startsWithWindows_ = on;
    emit startsWithWindowsChanged(on);
  }
  co_await write(storage::shell_keys::trayStartsWithWindows, on);
}

QCoro::Task<void> TrayPrefs::noteCloseNoticed() {
  closeNoticed_ = true;
  co_await write(storage::shell_keys::trayCloseNoticed, true);
}

QCoro::Task<void> TrayPrefs::write(QString key, bool on) {
  try {
    co_await store_.write(std::move(key), on ? QStringLiteral("true") : QStringLiteral("false"));
  } catch (...) {
    // The choice holds for this run; the stored value stays as it was.
  }
}

}  // namespace ravok::tray
