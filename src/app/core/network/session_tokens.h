#pragma once
// What the HTTP client needs of the stored session: the tokens, read afresh for every request
// (the client keeps no copy), and the session generation that ties every reply to the session it
// was sent under. TokenStorage provides it in the app; tests use an in-memory one.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ravok::network {

class SessionTokenSource {
 public:
  virtual ~SessionTokenSource() = default;

  // Raised when a new session is saved and when the tokens are cleared.
  virtual int sessionGeneration() const = 0;
  virtual QCoro::Task<std::optional<QString>> getAccessToken() = 0;
  virtual QCoro::Task<std::optional<QString>> getRefreshToken() = 0;
  virtual QCoro::Task<std::optional<QString>> getUserId() = 0;
  // Saves refreshed tokens only while `generation` is still current; true when saved.
  virtual QCoro::Task<bool> saveRefreshedTokens(QString accessToken, QString refreshToken, int generation) = 0;
  // Forgets the session (and raises the generation first).
  virtual QCoro::Task<void> clearTokens() = 0;
  // The store behind this source: refreshes are shared per store and generation.
  virtual const void* storeIdentity() const { return this; }
};

}  // namespace ravok::network
