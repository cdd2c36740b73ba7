#pragma once
// What the call and voice signalling services are built over, as their tests and fuzz target stand
// it in: the signed-in device ("me", device 1) and a missed-call notice that keeps each call it
// was asked to show ("<call>/<conversation>").

#include <QStringList>

#include "core/roommedia/call_signaling_service.h"
#include "core/storage/token_storage.h"

namespace ravok::test {

class SignedInAsMe final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(QStringLiteral("me")); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
};

class MissedCalls final : public roommedia::MissedCallNotice {
 public:
  void unknownCaller(const QString& callId, const QString& conversationId) override {
    shown.append(callId + QLatin1Char('/') + conversationId);
  }
  QStringList shown;
};

}  // namespace ravok::test
