#pragma once
// A fake account service whose every call is recorded and can be held until the test lets it go,
// and fail with a chosen error.

#include <QStringList>
#include <exception>
#include <optional>

#include "core/base/completer.h"
#include "core/network/api_exception.h"
#include "features/account/account_ports.h"

namespace ravok::account::test {

// A refusal of the service with `code` and `details`.
inline std::exception_ptr refusal(const QString& code, QJsonObject details = {}) {
  return std::make_exception_ptr(network::ApiException(QStringLiteral("refused"), 400, code, std::move(details)));
}
// A request that got no answer.
inline std::exception_ptr unreachable() {
  return std::make_exception_ptr(network::ApiException(QStringLiteral("connection refused")));
}

class FakeAccountService final : public AccountService {
 public:
  QStringList calls;
  std::optional<Completer<void>> hold;  // armed: the next call waits for release()
  std::exception_ptr failNext;          // the next call fails with it
  network::RegisterResult registered{900, 60};
  network::AuthAdmitResult admitted{QStringLiteral("u1"), 7, QStringLiteral("at"), QStringLiteral("rt"),
                                    QStringLiteral("ada")};

  void arm() { hold.emplace(); }
  void release() {
    if (hold) std::exchange(hold, std::nullopt)->complete();
  }

  QCoro::Task<network::AuthAdmitResult> admitLogin(QString email, QString password,
                                                   std::optional<qint64> revoke) override {
    calls << QStringLiteral("login %1 %2 %3").arg(email, password).arg(revoke ? *revoke : -1);
    co_await pass();
    co_return network::AuthAdmitResult(admitted);
  }
  QCoro::Task<network::AuthAdmitResult> admitVerify(QString code, QString email) override {
    calls << QStringLiteral("verify %1 %2").arg(code, email);
    co_await pass();
    co_return network::AuthAdmitResult(admitted);
  }
  QCoro::Task<network::RegisterResult> registerAccount(QString email, QString password, QString username) override {
    calls << QStringLiteral("register %1 %2 %3").arg(email, password, username);
    co_await pass();
    co_return network::RegisterResult(registered);
  }
  QCoro::Task<network::ForgotResult> forgotPassword(QString email) override {
    calls << QStringLiteral("forgot %1").arg(email);
    co_await pass();
    co_return network::ForgotResult(registered);
  }
  QCoro::Task<void> resetPassword(QString code, QString email, QString password) override {
    calls << QStringLiteral("reset %1 %2 %3").arg(code, email, password);
    co_await pass();
  }
  QCoro::Task<void> changePassword(QString current, QString next) override {
    calls << QStringLiteral("change %1 %2").arg(current, next);
    co_await pass();
  }

 private:
  QCoro::Task<void> pass() {
    if (hold) {
      const Completer<void> waiting = *hold;
      co_await waiting.wait();
    }
    if (failNext) std::rethrow_exception(std::exchange(failNext, nullptr));
  }
};

// The session owner's answer, held until the test gives it.
struct FakeSessionEntry {
  QStringList admitted;
  std::optional<Completer<bool>> answer;
  SessionEntry entry() {
    return [this](network::AuthAdmitResult result) -> QCoro::Task<bool> {
      admitted << result.userId;
      answer.emplace();
      return answer->wait();
    };
  }
};

}  // namespace ravok::account::test
