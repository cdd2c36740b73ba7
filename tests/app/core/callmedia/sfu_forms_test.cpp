// Real client cores against the loopback SFU in the forms a LiveKit server uses: offers without a
// mid-to-track map (tracks named by msid alone), offers with RTX, RED first and ulpfec, a server
// that asks a client to resume; and candidates named by their section's mid.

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

class SfuFormsTest : public devservice::test::ServiceTest {
 protected:
  // Two people in a direct conversation, each with a client core that holds both keys, the first
  // `joining` of them joined; the first sends 440 Hz, the second 660 Hz.
  void joinBoth(int joining = 2, const QString& tag = QStringLiteral("form")) {
    // Every form here has LiveKit's data channels.
    devservice::SfuOfferForm form = sfu().offerForm();
    form.dataChannels = true;
    sfu().setOfferForm(form);
    for (int i = 0; i < 2; ++i) {
      accounts.push_back(
          signUp(QStringLiteral("%1%2@example.com").arg(tag).arg(i), QStringLiteral("%1x%2").arg(tag).arg(i)));
    }
    conversation = direct(accounts[0], accounts[1]);
    for (int i = 0; i < 2; ++i) clients.push_back(std::make_unique<CallClient>(identityOf(i), i == 0 ? 440.0 : 660.0));
    for (auto& client : clients) {
      for (int j = 0; j < 2; ++j) client->keys->setKey(identityOf(j), 0, QByteArray(32, char('k' + j)));
    }
    for (int i = 0; i < joining; ++i) joinOne(i);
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
  QString room() const { return QStringLiteral("call:") + conversation; }
  CallClient& client(int i) { return *clients[std::size_t(i)]; }
  devservice::Sfu& sfu() { return *service->sfu(); }
  // Each hears the other's tone cleanly.
  void expectBothHearEachOther(const char* when) {
    for (int i = 0; i < 2; ++i) {
      const int j = 1 - i;
      const ToneFit fit =
          cleanToneWithin([&] { return client(i).audioFrom(identityOf(j)); }, j == 0 ? 440.0 : 660.0, 2.0);
      std::cout << when << ": " << i << " hears " << j << " with r " << fit.worstR << ", amplitude " << fit.amplitude
                << " (" << client(i).audioCountFrom(identityOf(j)) / 480 << " frames)\n";
      EXPECT_GT(fit.worstR, 0.99) << when << ": " << i << " hearing " << j;
    }
  }
  void TearDown() override {
    clients.clear();
    ServiceTest::TearDown();
  }

  QString conversation;
  std::vector<Account> accounts;
  std::vector<std::unique_ptr<CallClient>> clients;
};

TEST_F(SfuFormsTest, TracksNamedByMsidAloneAreHeardAndCandidatesNameTheirSectionsMid) {
  devservice::SfuOfferForm form;
  form.midMap = false;
  sfu().setOfferForm(form);
  joinBoth();
  client(0).publishTone();
  client(1).publishTone();
  expectBothHearEachOther("offers without a mid map");
  // Every candidate either side trickled named a section of its connection by that section's mid.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(sfu().strayCandidates(room(), identityOf(i)), 0) << i;
}

TEST_F(SfuFormsTest, OffersWithRtxRedAndUlpfecAreAnsweredWithTheCodecItself) {
  devservice::SfuOfferForm form;
  form.redundancy = true;
  sfu().setOfferForm(form);
  joinBoth();
  client(0).publishTone();
  client(0).publishCamera(320, 180, 15);
  client(1).publishTone();
  expectBothHearEachOther("offers with RTX, RED and ulpfec");
  ASSERT_TRUE(waitUntil([&] { return client(1).videoFramesFrom(identityOf(0)) >= 10; }, 15000))
      << client(1).videoFramesFrom(identityOf(0)) << " pictures";
}

TEST_F(SfuFormsTest, AClientAskedToResumeResumesAndTellsItsStateInASyncState) {
  joinBoth();
  client(0).publishTone();
  client(1).publishTone();
  expectBothHearEachOther("before the resume");
  const int reconnectedBefore = client(0).count<media::room_events::Reconnected>();
  sfu().askToResume(room(), identityOf(0));
  ASSERT_TRUE(waitUntil([&] { return client(0).count<media::room_events::Reconnected>() > reconnectedBefore; }, 15000));
  ASSERT_TRUE(waitUntil([&] { return sfu().syncReport(room(), identityOf(0)).count == 1; }, 5000));
  const devservice::SfuSyncReport sync = sfu().syncReport(room(), identityOf(0));
  EXPECT_EQ(sync.subscribed, QStringList{sfu().trackSidOf(room(), identityOf(1), QStringLiteral("audio"))});
  EXPECT_EQ(sync.published, QStringList{sfu().trackSidOf(room(), identityOf(0), QStringLiteral("audio"))});
  EXPECT_FALSE(sync.answerMids.isEmpty());
  EXPECT_EQ(sfu().identitiesIn(room()).size(), 2);
  // The session goes on: both hear each other with what came after the resume.
  const qsizetype heardBy1 = client(1).audioCountFrom(identityOf(0));
  const qsizetype heardBy0 = client(0).audioCountFrom(identityOf(1));
  ASSERT_TRUE(waitUntil(
      [&] {
        return client(1).audioCountFrom(identityOf(0)) > heardBy1 + 96000 &&
               client(0).audioCountFrom(identityOf(1)) > heardBy0 + 96000;
      },
      15000));
  expectBothHearEachOther("after the resume");
}

}  // namespace
}  // namespace ravok::callmedia::test
