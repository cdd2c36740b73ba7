#pragma once
// The app's one configured HTTP client as the service registry builds it: over the app's
// TokenStorage, speaking the effective language, filling the update store on "APP_TOO_OLD" and
// reporting a refused refresh and a suspension through the session layer's callbacks.

#include <memory>

#include "core/network/api_client.h"
#include "core/network/app_update.h"
#include "core/network/session_events.h"
#include "core/network/token_session.h"

namespace ravok::settings {
class EffectiveLanguage;
}

namespace ravok::network {

class ApiClientModule {
 public:
  // `language` may be null (every request then says "en"); `baseUrl` defaults to the build's.
  ApiClientModule(storage::TokenStorage& tokens, SessionCallbacks session, AppUpdateStore& updates,
                  const settings::EffectiveLanguage* language, std::optional<QString> baseUrl = std::nullopt,
                  Clock* clock = nullptr);

  ApiClient& api() { return api_; }
  HttpClient& http() { return *http_; }
  SessionTokenSource& session() { return session_; }

 private:
  TokenStorageSession session_;
  std::unique_ptr<HttpClient> http_;
  ApiClient api_;
};

}  // namespace ravok::network
