#include "core/settings/settings_service.h"

namespace ravok::settings {

QCoro::Task<std::optional<QString>> SettingsService::readStored(QString key) {
  try {
    co_return co_await store_.read(std::move(key));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> SettingsService::storeText(QString key, std::optional<QString> text) {
  try {
    if (text) {
      co_await store_.write(std::move(key), std::move(*text));
    } else {
      co_await store_.remove(std::move(key));
    }
  } catch (const std::exception&) {
    // The value in memory keeps the change for the rest of the run.
  }
}

QCoro::Task<void> SettingsService::nothing() { co_return; }

}  // namespace ravok::settings
