/*
 * Wires the client's callbacks to app objects: the language and the update store are held weakly,
 * so a callback that runs after either is gone still finds a defined answer.
 */
#include "core/network/api_client_module.h"

#include <QPointer>

#include "core/settings/language.h"

namespace ravok::network {
namespace {

std::unique_ptr<HttpClient> build(SessionTokenSource& tokens, SessionCallbacks session, AppUpdateStore& updates,
                                  const settings::EffectiveLanguage* language, std::optional<QString> baseUrl,
                                  Clock* clock) {
  ApiClientOptions options;
  if (language) {
    // Once the language object is destroyed the guard reads null and requests fall back to "en".
    QPointer<const settings::EffectiveLanguage> held(language);
    options.language = [held] { return held ? held->locale() : QStringLiteral("en"); };
  }
  QPointer<AppUpdateStore> store(&updates);
  options.onTooOld = [store](const AppUpdate& update) {
    if (store) store->tooOld(update);
  };
  options.onSuspended = std::move(session.suspended);
  options.baseUrl = std::move(baseUrl);
  options.clock = clock;
  return buildApiDio(tokens, std::move(session.refreshDenied), std::move(options));
}

}  // namespace

// The order of the members matters: the client is built over session_, and api_ keeps a reference
// to *http_.
ApiClientModule::ApiClientModule(storage::TokenStorage& tokens, SessionCallbacks session, AppUpdateStore& updates,
                                 const settings::EffectiveLanguage* language, std::optional<QString> baseUrl,
                                 Clock* clock)
    : session_(tokens),
      http_(build(session_, std::move(session), updates, language, std::move(baseUrl), clock)),
      api_(*http_) {}

}  // namespace ravok::network
