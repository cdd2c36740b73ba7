/*
 * Holds a session in memory that tests can set and inspect directly. Signing in and clearing both
 * raise the generation, which ties a refresh to the session it began in, and the counters show
 * whether tokens were saved or cleared.
 */
#pragma once
// An in-memory session for the HTTP client tests, with the generation rules of the real store.

#include <QString>
#include <optional>

#include "core/network/session_tokens.h"

namespace ravok::test {

class FakeSessionTokens final : public network::SessionTokenSource {
 public:
  std::optional<QString> access;
  std::optional<QString> refresh;
  std::optional<QString> userId;
  int generation = 0;
  int clears = 0;
  int savedRefreshes = 0;

  void signIn(QString a, QString r, QString user = QStringLiteral("u1")) {
    ++generation;
    access = std::move(a);
    refresh = std::move(r);
    userId = std::move(user);
  }

  int sessionGeneration() const override { return generation; }
  QCoro::Task<std::optional<QString>> getAccessToken() override { co_return std::optional<QString>(access); }
  QCoro::Task<std::optional<QString>> getRefreshToken() override { co_return std::optional<QString>(refresh); }
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<bool> saveRefreshedTokens(QString a, QString r, int gen) override {
    // A refresh begun at generation 1 and finished after clearTokens raised it to 2 gets false, so
    // the cleared session stays empty. A successful save leaves the generation unchanged.
    if (gen != generation) co_return false;
    access = a;
    refresh = r;
    ++savedRefreshes;
    co_return true;
  }
  QCoro::Task<void> clearTokens() override {
    ++generation;
    ++clears;
    access.reset();
    refresh.reset();
    userId.reset();
    co_return;
  }
};

}  // namespace ravok::test
