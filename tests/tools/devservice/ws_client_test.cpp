// The loopback service's socket through the app's own WsManager.

#include <QUuid>

#include "core/network/ws_events.h"
#include "core/network/ws_manager.h"
#include "service_fixture.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using network::WsConnectionState;
using network::WsEvent;
using network::WsManager;

// One signed-in device's socket, recording what it hears.
struct Device {
  // The token callback reads this through a pointer each time it runs, so it has to be filled in
  // before the socket starts.
  Account account;
  std::unique_ptr<WsManager> ws;
  QList<WsEvent> events;
  // Both counters go up by one per signal, so a test waits for a value above zero.
  int refusedAsTooOld = 0;
  int closedAsSuspended = 0;

  std::optional<WsEvent> next(const QString& type) { return takeEvent(events, type); }
};

// Adds sockets to the service and accounts that ServiceTest provides. Tests keep plain pointers
// from online(), valid until TearDown clears the list.
class WsClientTest : public ServiceTest {
 protected:
  // A device whose socket has been started; the fixture owns it and stops it at the end.
  Device* online(const Account& account) {
    auto device = std::make_unique<Device>();
    device->account = account;
    // The callbacks below capture this address. It stays valid when the unique_ptr moves into
    // `devices`, because the Device itself does not move.
    Device* d = device.get();
    WsManager::Dependencies deps;
    deps.clock = &Clock::system();
    deps.baseAddress = service->baseUrl().toString();
    deps.accessToken = [d]() -> QCoro::Task<std::optional<QString>> {
      co_return std::optional<QString>(d->account.access);
    };
    device->ws = std::make_unique<WsManager>(std::move(deps));
    // Connected before start(), so a signal raised while the socket is still connecting is
    // recorded too.
    QObject::connect(device->ws.get(), &WsManager::eventReceived, [d](const WsEvent& e) { d->events.append(e); });
    QObject::connect(device->ws.get(), &WsManager::refusedAsTooOld, [d] { ++d->refusedAsTooOld; });
    QObject::connect(device->ws.get(), &WsManager::closedAsSuspended, [d] { ++d->closedAsSuspended; });
    // Having started does not mean being connected: tests that need a live socket wait with
    // connected(), and the too-old test expects it not to get there.
    ravok::test::await(device->ws->start());
    devices.push_back(std::move(device));
    return d;
  }

  void TearDown() override {
    // Sockets stop while the service and the Device objects their callbacks write to still exist.
    // One test has already stopped its socket, so stop() gets called twice there.
    for (auto& d : devices) ravok::test::await(d->ws->stop());
    devices.clear();
    ServiceTest::TearDown();
  }

  // False once the time limit passes, so a socket that does not connect fails the caller's
  // assertion instead of hanging the test.
  bool connected(Device& d) {
    return ravok::test::waitUntil([&] { return d.ws->state() == WsConnectionState::Connected; }, 5000);
  }

  // Held by unique_ptr so that growth of the vector leaves the pointers returned by online()
  // intact.
  std::vector<std::unique_ptr<Device>> devices;
};

// One conversation in sequence: the acknowledgement needs the message that arrived, and the read
// mark needs its server time.
TEST_F(WsClientTest, TwoDevicesExchangeADirectMessageWithReceipts) {
  auto* alice = online(signUp("alice@example.com", "alice"));
  auto* bob = online(signUp("bob@example.com", "bob"));
  ASSERT_TRUE(connected(*alice));
  ASSERT_TRUE(connected(*bob));

  const QString conversation = direct(alice->account, bob->account);
  const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  network::WsRecipientPayload toBob;
  toBob.userId = bob->account.userId;
  toBob.deviceId = bob->account.deviceId;
  // Nothing here decrypts this; the text only has to arrive as it was sent.
  toBob.ciphertext = QStringLiteral("c2VhbGVk");
  toBob.msgType = 10;
  alice->ws->sendMessage(conversation, messageId, {toBob});

  const auto arrived = bob->next("new_message");
  ASSERT_TRUE(arrived);
  const auto message = network::WsNewMessage::read(*arrived);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->conversationId, conversation);
  EXPECT_EQ(message->messageId, messageId);
  EXPECT_EQ(message->fromUser, alice->account.userId);
  EXPECT_EQ(message->fromDevice, alice->account.deviceId);
  EXPECT_EQ(message->fromUsername, QStringLiteral("alice"));
  EXPECT_EQ(message->ciphertext, "c2VhbGVk");
  EXPECT_EQ(message->msgType, 10);

  bob->ws->sendAck({messageId});
  const auto delivered = alice->next("receipt");
  ASSERT_TRUE(delivered);
  const auto receipt = network::WsReceipt::read(*delivered);
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->status, network::WsReceipt::Status::Delivered);
  EXPECT_EQ(receipt->messageId, messageId);
  // Counted after the receipt has reached alice, by which time the service has handled bob's
  // acknowledgement.
  EXPECT_EQ(service->pendingMessagesFor(bob->account.deviceId), 0);

  // Reading is reported as a server time, not a message id, so the receipt that comes back is a
  // watermark.
  bob->ws->sendRead(conversation, message->serverTs);
  const auto read = network::WsReceipt::read(*alice->next("receipt"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, network::WsReceipt::Status::Read);
  EXPECT_TRUE(read->isWatermark());

  // Bob signs in on a laptop: the next send that leaves it out is a device-set mismatch.
  const Account laptop = loginAs(bob->account);
  // Alice may hear of other accounts' devices first, so the loop passes over those. It also ends
  // when no event is left, which is why the user is checked again after it.
  std::optional<network::WsDeviceChanged> changed;
  while (auto event = alice->next("device_changed")) {
    changed = network::WsDeviceChanged::read(*event);
    if (changed && changed->userId == bob->account.userId) break;
  }
  ASSERT_TRUE(changed && changed->userId == bob->account.userId);
  // List equality includes order: the older device comes first.
  EXPECT_EQ(changed->activeDevices, (QList<qint64>{bob->account.deviceId, laptop.deviceId}));
  alice->ws->sendMessage(conversation, QStringLiteral("m-2"), {toBob});
  const auto mismatch = network::WsDeviceSetMismatch::read(*alice->next("device_set_mismatch"));
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->clientMsgId, QStringLiteral("m-2"));
  ASSERT_EQ(mismatch->users.size(), 1);
  EXPECT_EQ(mismatch->users[0].activeDeviceIds, (QList<qint64>{bob->account.deviceId, laptop.deviceId}));
}

TEST_F(WsClientTest, RefusalsAndClosesReachTheApp) {
  const Account a = signUp("alice@example.com", "alice");
  // Set before the socket starts, so the refusal meets the connection attempt itself.
  service->requireAppVersion("9.0.0");
  auto* old = online(a);
  ASSERT_TRUE(ravok::test::waitUntil([&] { return old->refusedAsTooOld > 0; }, 5000));
  EXPECT_NE(old->ws->state(), WsConnectionState::Connected);
  // Stopped before the requirement is lifted, so this socket cannot connect later and mix with the
  // second one on the same account.
  ravok::test::await(old->ws->stop());
  service->requireAppVersion({});

  auto* current = online(a);
  ASSERT_TRUE(connected(*current));
  // The socket is already connected here, so this tests the closing of a live connection, not a
  // refusal at the door.
  service->suspendAccount(a.userId, "spam");
  ASSERT_TRUE(ravok::test::waitUntil([&] { return current->closedAsSuspended > 0; }, 5000));
}

TEST_F(WsClientTest, ALowPrekeyStockAsksTheDeviceToTopUp) {
  const Account a = signUp("alice@example.com", "alice");
  const Account b = signUp("bob@example.com", "bob");
  auto* alice = online(a);
  ASSERT_TRUE(connected(*alice));
  // Bob's fetch of alice's key bundle is the trigger. Alice is connected beforehand so that the
  // event has a socket to arrive on.
  call("GET", QStringLiteral("/v1/keys/bundle/%1/%2").arg(a.userId).arg(a.deviceId), {}, b.access);
  EXPECT_TRUE(alice->next("prekeys_low"));
}

}  // namespace
}  // namespace ravok::devservice::test
