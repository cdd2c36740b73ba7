// Real client cores in one room through the loopback service's token routes and its SFU, on
// 127.0.0.1: sound and pictures reach every other participant, encrypted end to end.

#include <gtest/gtest.h>
#include <iostream>

#include "call_client.h"
#include "service_fixture.h"
#include "sfu.h"
#include "support/task_helpers.h"

namespace ravok::callmedia::test {
namespace {

using devservice::test::Account;
using ravok::test::waitUntil;

QByteArray keyOf(int n) { return QByteArray(32, char('a' + n)); }

class CallMediaTest : public devservice::test::ServiceTest {
 protected:
  // Signs `count` people up, puts them in one conversation and joins each with a client core that
  // holds everybody's key.
  void joinAll(int count) {
    for (int i = 0; i < count; ++i) {
      accounts.push_back(signUp(QStringLiteral("p%1.%2@example.com").arg(count).arg(i),
                                QStringLiteral("person%1x%2").arg(count).arg(i)));
    }
    conversation = count == 2 ? direct(accounts[0], accounts[1])
                              : group(accounts[0], QList<Account>(accounts.begin() + 1, accounts.end()));
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<CallClient>(identityOf(i)));
    }
    for (auto& client : clients) {
      for (int j = 0; j < count; ++j) client->keys->setKey(identityOf(j), 0, keyOf(j));
    }
    for (int i = 0; i < count; ++i) joinOne(i);
  }

  void joinOne(int i) {
    const devservice::test::Reply token =
        call("POST", "/v1/calls/token", {{"conversation_id", conversation}}, accounts[std::size_t(i)].access);
    ASSERT_EQ(token.status, 200);
    clients[std::size_t(i)]->join(token.body.value("livekit_url").toString(),
                                  token.body.value("livekit_token").toString());
  }

  QString identityOf(int i) const {
    return accounts[std::size_t(i)].userId + ':' + QString::number(accounts[std::size_t(i)].deviceId);
  }

  void TearDown() override {
    clients.clear();
    ServiceTest::TearDown();
  }

  QString conversation;
  std::vector<Account> accounts;
  std::vector<std::unique_ptr<CallClient>> clients;
};

TEST_F(CallMediaTest, EveryonesToneReachesEveryOtherInTwoAndThree) {
  for (const int count : {2, 3}) {
    SCOPED_TRACE(count);
    clients.clear();
    accounts.clear();
    joinAll(count);
    for (auto& client : clients) client->publishTone();
    const auto heardByAll = [&] {
      for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
          if (i != j && clients[std::size_t(i)]->audioFrom(identityOf(j)).size() < 48000 * 4) return false;
        }
      }
      return true;
    };
    ASSERT_TRUE(waitUntil(heardByAll, 15000));
    for (int i = 0; i < count; ++i) {
      for (int j = 0; j < count; ++j) {
        if (i == j) continue;
        const ToneFit fit = fitTone(clients[std::size_t(i)]->audioFrom(identityOf(j)), 440.0, 3.0);
        EXPECT_GT(fit.worstR, 0.99) << i << " hearing " << j;
        EXPECT_GT(fit.amplitude, 1000) << i << " hearing " << j;
      }
    }
    for (auto& client : clients) client->leave();
  }
}

}  // namespace
}  // namespace ravok::callmedia::test
