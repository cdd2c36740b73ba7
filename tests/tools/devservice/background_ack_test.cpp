// The background push handler's road against the loopback service: an acknowledgement sent over a
// socket of its own marks that delivery acknowledged and tells the sender "delivered"; an empty id
// opens nothing; a refused socket is reported as false; the wake connection opens and closes.

#include <QTcpServer>
#include <QTcpSocket>

#include "core/network/ws_manager.h"
#include "core/sync/background_acks.h"
#include "service_fixture.h"
#include "signed_up_core.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

class BackgroundAckTest : public ServiceTest {
 protected:
  QString base() const { return service->baseUrl().toString(); }
};

TEST_F(BackgroundAckTest, AnAcknowledgementOverItsOwnSocketMarksTheDeliveryAndTellsTheSender) {
  auto alice = signedUpCore(*service, "alice@example.com", "alice");
  auto bob = signedUpCore(*service, "bob@example.com", "bob");  // its app is not running: no socket of its own
  ASSERT_TRUE(alice->start());
  const QString direct = await(alice->creation->ensureDirectConversation(bob->userId()));
  const QString sent = alice->sendText(direct, "while you sleep");
  ASSERT_TRUE(waitUntil([&] { return service->keptMessageIdsFor(bob->deviceId).contains(sent); }));

  sync::BackgroundAckSender sender(sync::webSocketAckTransport(base(), bob->accessToken()));
  EXPECT_TRUE(await(sender.sendDeliveredAck(sent)));
  EXPECT_FALSE(service->keptMessageIdsFor(bob->deviceId).contains(sent));
  const std::optional<network::WsEvent> receipt = alice->next("receipt");
  ASSERT_TRUE(receipt && receipt->payload);
  EXPECT_EQ(receipt->payload->value("status").toString(), "delivered");
  EXPECT_EQ(receipt->payload->value("message_id").toString(), sent);
}

TEST_F(BackgroundAckTest, AnEmptyIdOpensNothingAndARefusedSocketIsFalse) {
  int frames = 0;
  sync::BackgroundAckSender counting([&frames](QString) -> QCoro::Task<void> {
    ++frames;
    co_return;
  });
  EXPECT_FALSE(await(counting.sendDeliveredAck(QString())));
  EXPECT_EQ(frames, 0);

  sync::BackgroundAckSender refused(sync::webSocketAckTransport(base(), "not-a-token"));
  EXPECT_FALSE(await(refused.sendDeliveredAck("m1")));
  EXPECT_THROW(await(sync::backgroundWakeConnect(base(), "not-a-token")), std::exception);
}

TEST_F(BackgroundAckTest, TheWakeConnectionOpensAPlainSocketAndClosesIt) {
  auto bob = signedUpCore(*service, "bob@example.com", "bob");
  EXPECT_NO_THROW(await(sync::backgroundWakeConnect(base(), bob->accessToken())));
  const QUrl ack = sync::backgroundSocketUrl("https://api.example.com/base/", "t+1", true);
  EXPECT_EQ(ack.scheme(), "wss");
  EXPECT_EQ(ack.path(), "/v1/ws");
  EXPECT_EQ(ack.query(QUrl::FullyDecoded), "token=t+1&purpose=ack");
  EXPECT_EQ(sync::backgroundSocketUrl("http://127.0.0.1:8080", "t", false).toString(),
            "ws://127.0.0.1:8080/v1/ws?token=t");
}

// A push handler must not hang on a service that takes the connection and never answers.
TEST(BackgroundAckSocket, AnUpgradeThatIsNeverAnsweredFailsAtTheHandshakeLimit) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QList<QTcpSocket*> taken;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { taken << silent.nextPendingConnection(); });
  ravok::test::FakeClock clock;
  sync::BackgroundAckSender sender(
      sync::webSocketAckTransport(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), "t", clock));
  auto sending = sender.sendDeliveredAck("m1");
  ASSERT_TRUE(waitUntil([&] { return !taken.isEmpty(); }));
  clock.advance(network::WsManager::kHandshakeTimeout);
  EXPECT_FALSE(await(std::move(sending)));
}

}  // namespace
}  // namespace ravok::devservice::test
