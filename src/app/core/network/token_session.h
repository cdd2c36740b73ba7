/*
 * Adapts a TokenStorage to the interface the HTTP client reads its session from. Each call is
 * forwarded, and no token or generation is held here.
 */
#pragma once
// The HTTP client's view of the app's TokenStorage.

#include "core/network/session_tokens.h"
#include "core/storage/token_storage.h"

namespace ravok::network {

class TokenStorageSession final : public SessionTokenSource {
 public:
  // Keeps only a reference, so the storage must outlive this object.
  explicit TokenStorageSession(storage::TokenStorage& storage) : storage_(storage) {}

  storage::TokenStorage& storage() { return storage_; }

  int sessionGeneration() const override { return storage_.sessionGeneration(); }
  QCoro::Task<std::optional<QString>> getAccessToken() override { return storage_.getAccessToken(); }
  QCoro::Task<std::optional<QString>> getRefreshToken() override { return storage_.getRefreshToken(); }
  QCoro::Task<std::optional<QString>> getUserId() override { return storage_.getUserId(); }
  QCoro::Task<bool> saveRefreshedTokens(QString accessToken, QString refreshToken, int generation) override {
    // The generation is passed on unchanged, as the storage is what compares it with the current
    // one.
    return storage_.saveRefreshedTokens(std::move(accessToken), std::move(refreshToken), generation);
  }
  QCoro::Task<void> clearTokens() override { return storage_.clearTokens(); }
  // The storage's address, not this object's: two sessions over one storage then count as the same
  // store and share a refresh.
  const void* storeIdentity() const override { return &storage_; }

 private:
  storage::TokenStorage& storage_;
};

}  // namespace ravok::network
