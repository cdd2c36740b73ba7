// Two app cores, each with its own database, key store and session, against the loopback
// service through the app's account, device, key and user clients: sign-up with e-mail
// verification, sign-in with device keys and the device limit, publishing and topping up prekeys,
// fetching each other's bundles (which pass the full bundle check), passwords and sign-out.

#include "core/network/ws_events.h"
#include "service_fixture.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;

// The tests drive whole app cores against the service, so a check here covers the app's clients
// and the service's answers together.
class DeviceKeysFlowTest : public ServiceTest {
 protected:
  // Registers, takes the code the service has mailed, and verifies with it. With acceptWeekly
  // false the core is left as if it had not learned that its weekly prekeys were accepted.
  std::unique_ptr<SyncCore> signUp(const QString& email, const QString& username, bool acceptWeekly = true) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    const network::RegisterResult registered = await(core->auth->registerAccount(email, "password1", username));
    EXPECT_EQ(registered.expiresInSeconds, 900);
    core->verify(email, service->mailedCode(email), acceptWeekly);
    return core;
  }
};

// Checks the key stock of three devices, then goes through what a sender does: list the devices,
// fetch a bundle each, check it.
TEST_F(DeviceKeysFlowTest, TwoCoresSignUpPublishKeysAndFetchEachOthersBundles) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  // The laptop signs in to the account the first core made, so it has the same user id but is a
  // device of its own with its own keys.
  auto aliceLaptop = std::make_unique<SyncCore>(service->baseUrl());
  aliceLaptop->login("alice@example.com");
  EXPECT_EQ(aliceLaptop->userId(), alice->userId());

  for (SyncCore* core : {alice.get(), bob.get(), aliceLaptop.get()}) {
    const crypto::PrekeyCounts stock = await(core->keyApi->prekeyCounts());
    EXPECT_EQ(stock.classic, 100);
    EXPECT_EQ(stock.postQuantum, 100);
    EXPECT_FALSE(await(core->topUp->topUpIfNeeded())) << "the stock is full and the weekly pair fresh";
  }

  // Alice seals to Bob's devices and her own other device: list them, fetch and check each bundle.
  const QList<network::DeviceEntry> bobs = await(alice->devices->listDevices(bob->userId()));
  ASSERT_EQ(bobs.size(), 1);
  EXPECT_EQ(alice->scalar("SELECT device_id FROM known_devices WHERE user_id = '" + bob->userId() + "'"), bob->deviceId)
      << "a fetched list is a sighting";
  // Fetching is not a plain read: each fetch hands out a one-time prekey, as the second fetch
  // below shows.
  const crypto::KeyBundle bobsBundle = await(alice->keyApi->fetchBundle(bob->userId(), bobs[0].deviceId));
  EXPECT_NO_THROW(crypto::checkBundle(bobsBundle));
  EXPECT_EQ(bobsBundle.identity, await(bob->keys->identity()));
  // Both are optional in a bundle, and the classic one is read on the next line, so the test stops
  // if either is missing.
  ASSERT_TRUE(bobsBundle.oneTimePrekey && bobsBundle.pqOneTimePrekey);
  const quint32 handedOut = bobsBundle.oneTimePrekey->id;
  // Looks in Bob's own database, by the id the service gave to Alice, for the key that belongs to
  // the public half she received.
  const auto stored = await(bob->db->transaction([handedOut](storage::Connection& c) {
    return crypto::DeviceKeyManager::findOneTimePrekey(c, crypto::PrekeyKind::classic, handedOut);
  }));
  ASSERT_TRUE(stored) << "the private half of the handed-out prekey is on Bob's device";
  EXPECT_EQ(stored->publicKey, bobsBundle.oneTimePrekey->publicKey);
  // A second fetch for the same device brings a different one-time prekey, as the first is used
  // up.
  EXPECT_NE(await(alice->keyApi->fetchBundle(bob->userId(), bob->deviceId)).oneTimePrekey->id, handedOut);

  // Alice has two devices by now, and the bundle of each has to pass the check from Bob's side
  // too.
  for (const network::DeviceEntry& device : await(bob->devices->listDevices(alice->userId()))) {
    EXPECT_NO_THROW(crypto::checkBundle(await(bob->keyApi->fetchBundle(alice->userId(), device.deviceId))));
  }
  // Outer spaces and capitals do not matter in the search: "  Alice " finds alice.
  const network::UserProfile found = await(bob->users->findByUsername(QStringLiteral("  Alice ")));
  EXPECT_EQ(found.userId, alice->userId());
  EXPECT_EQ(await(bob->users->getUserById(alice->userId())).username, QStringLiteral("alice"));
  EXPECT_EQ(await(bob->users->getMe()).userId, bob->userId());

  // Signing out removes the laptop; its bundle is gone.
  await(aliceLaptop->devices->deleteDevice(aliceLaptop->deviceId, Millis(5000)));
  // A device that was removed is reported with an exception of its own kind, not with an empty
  // bundle.
  EXPECT_THROW(await(bob->keyApi->fetchBundle(alice->userId(), aliceLaptop->deviceId)), network::DeviceGone);
}

// Fills an account up to its limit, shows that one more sign-in is refused, and then gets in by
// naming a device to drop.
TEST_F(DeviceKeysFlowTest, TheDeviceLimitIsMetByGivingUpADevice) {
  // The option has to be set before the service starts, and the cores are made after that because
  // they take its address when constructed.
  options.deviceLimit = 2;
  startService();
  auto phone = signUp("alice@example.com", "alice");
  auto laptop = std::make_unique<SyncCore>(service->baseUrl());
  laptop->login("alice@example.com");

  auto desktop = std::make_unique<SyncCore>(service->baseUrl());
  // Phone and laptop already make two, so the desktop would be the third.
  EXPECT_EQ(desktop->loginRefusal("alice@example.com"), "DEVICE_LIMIT_REACHED");
  const network::DeviceListing listing = await(phone->devices->listMyDevices());
  EXPECT_EQ(listing.limit, 2);
  ASSERT_EQ(listing.devices.size(), 2);
  // The phone asks, and its own device comes first, marked as the current one.
  EXPECT_TRUE(listing.devices[0].isCurrent);
  EXPECT_EQ(listing.devices[0].platform, "windows");
  EXPECT_EQ(
      phone->scalar("SELECT COUNT(*) FROM known_devices WHERE user_id = '" + phone->userId() + "' AND device_id IN (" +
                    QString::number(phone->deviceId) + ", " + QString::number(laptop->deviceId) + ")"),
      2)
      << "the own list is a sighting";

  // The second argument names the device to give up. The laptop's session ends with it, and the
  // count stays at two: phone and desktop.
  desktop->login("alice@example.com", laptop->deviceId);
  EXPECT_EQ(refusalOf(laptop->users->getMe()), "DEVICE_REVOKED");
  EXPECT_EQ(await(desktop->devices->listMyDevices()).devices.size(), 2);
}

// Covers the two reasons for a top-up seen here: a weekly pair not yet marked as accepted, and a
// low stock of one-time prekeys.
TEST_F(DeviceKeysFlowTest, TopUpTakesAnAlreadyPublishedWeeklyPairAsAcceptedAndRefills) {
  // The verification reply was lost before the weekly pair was marked accepted.
  auto alice = signUp("alice@example.com", "alice", /*acceptWeekly=*/false);
  // There is work to do because of the weekly pair alone. The service already has it, and the
  // top-up settles that without an error.
  EXPECT_TRUE(await(alice->topUp->topUpIfNeeded()));
  const crypto::PrekeyCounts stock = await(alice->keyApi->prekeyCounts());
  EXPECT_EQ(stock.classic, 100);
  EXPECT_EQ(stock.postQuantum, 100);
  EXPECT_FALSE(await(alice->keys->weeklyPrekeysToPublish())) << "the pair now counts as accepted";

  auto bob = signUp("bob@example.com", "bob");
  // Each fetch uses up one one-time prekey, so 81 of them bring the stock from 100 down to 19.
  for (int i = 0; i < 81; ++i) await(bob->keyApi->fetchBundle(alice->userId(), alice->deviceId));
  EXPECT_EQ(await(alice->keyApi->prekeyCounts()).classic, 19);
  EXPECT_TRUE(await(alice->topUp->topUpIfNeeded()));
  // A top-up adds a batch of 100 to what is left, 19 + 100 = 119; it does not fill up to a fixed
  // level.
  EXPECT_EQ(await(alice->keyApi->prekeyCounts()).classic, 119);
  EXPECT_NO_THROW(crypto::checkBundle(await(bob->keyApi->fetchBundle(alice->userId(), alice->deviceId))));
}

// Walks the password from password1 to password2 by a mailed code, and back again by a change.
TEST_F(DeviceKeysFlowTest, PasswordsAreResetAndChangedThroughTheAccountClient) {
  auto alice = signUp("alice@example.com", "alice");
  EXPECT_EQ(await(alice->auth->forgotPassword("alice@example.com")).resendAfterSeconds, 60);
  await(alice->auth->resetPassword(service->mailedCode("alice@example.com"), "alice@example.com", "password2"));
  // The reset has replaced password1, so it no longer passes as the current password.
  EXPECT_EQ(refusalOf(alice->auth->changePassword("password1", "password3")), "PASSWORD_INCORRECT");
  // login() below takes no password, so the account goes back to the one it was registered with.
  await(alice->auth->changePassword("password2", "password1"));
  auto laptop = std::make_unique<SyncCore>(service->baseUrl());
  laptop->login("alice@example.com");
  EXPECT_EQ(laptop->userId(), alice->userId());
}

// Seals `text` on `from` for `to`'s device, sends it over the socket, and opens what `to` receives.
QByteArray relayThrough(SyncCore& from, SyncCore& to, const QString& conversation, const QString& messageId,
                        const QByteArray& text, int expectedType) {
  const QList<crypto::SealTarget> targets{crypto::SealTarget{to.deviceId, to.userId()}};
  // seal() passes the sealed list to this callback along with a database connection. Nothing needs
  // storing here, so the list is handed back unchanged.
  auto keep = [](storage::Connection&, QList<crypto::SealedFor> sealed) { return sealed; };
  const QList<crypto::SealedFor> sealed =
      await(from.chat->seal<QList<crypto::SealedFor>>(targets, crypto::PayloadKind::directMessage, text, keep));
  // The function returns a value, so ASSERT cannot be used. A failed check is recorded, and an
  // empty result then fails the caller's comparison as well.
  EXPECT_EQ(sealed.size(), 1);
  if (sealed.isEmpty()) return {};
  // The callers expect 10 for the message that opens a session and 11 for the ones that follow in
  // it.
  EXPECT_EQ(sealed[0].msgType, expectedType);
  network::WsRecipientPayload recipient;
  recipient.userId = to.userId();
  recipient.deviceId = to.deviceId;
  // The ciphertext travels as base64 text and is turned back into bytes just before it is opened.
  recipient.ciphertext = QString::fromLatin1(sealed[0].ciphertext.toBase64());
  recipient.msgType = sealed[0].msgType;
  from.ws->sendMessage(conversation, messageId, {recipient});

  const auto event = to.next("new_message");
  EXPECT_TRUE(event);
  if (!event) return {};
  const auto message = network::WsNewMessage::read(*event);
  EXPECT_TRUE(message);
  // The sender and message id come from the event the service delivered, not from what this
  // function knows about `from`.
  crypto::Delivery delivery;
  delivery.door = crypto::Door::direct;
  delivery.senderUserId = message->fromUser;
  delivery.senderDeviceId = message->fromDevice;
  delivery.messageType = message->msgType;
  delivery.messageId = message->messageId;
  const QByteArray opened =
      await(to.chat->decryptToBytes(delivery, QByteArray::fromBase64(message->ciphertext.toLatin1())));
  // Acknowledged after opening. The receipt that the sender waits for and the emptied queue at the
  // service both depend on this.
  to.ws->sendAck(QStringList{message->messageId});
  return opened;
}

// Sends three messages back and forth, then checks the receipt, the prekeys used and the queues.
TEST_F(DeviceKeysFlowTest, TwoCoresOpenAnEndToEndSessionOverTheService) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  ASSERT_TRUE(alice->online());
  ASSERT_TRUE(bob->online());
  const QString conversation =
      call("POST", "/v1/conversations", {{"participant_id", bob->userId()}}, alice->accessToken())
          .body["id"]
          .toString();

  // The first message starts the session from Bob's published bundle; the replies ratchet.
  EXPECT_EQ(relayThrough(*alice, *bob, conversation, QStringLiteral("m-1"), "hello bob", 10), "hello bob");
  // Bob's acknowledgement in relayThrough comes back to Alice as a receipt that names the message.
  const auto receipt = network::WsReceipt::read(*alice->next("receipt"));
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->messageId, QStringLiteral("m-1"));
  // Bob answers in the session that m-1 opened, so even his first message has the type of a
  // running session.
  EXPECT_EQ(relayThrough(*bob, *alice, conversation, QStringLiteral("m-2"), "hello alice", 11), "hello alice");
  EXPECT_EQ(relayThrough(*alice, *bob, conversation, QStringLiteral("m-3"), "how are you?", 11), "how are you?");
  EXPECT_EQ(await(bob->keyApi->prekeyCounts()).classic, 99) << "one one-time prekey went into the session";
  // The batched acknowledgements leave nothing waiting at the service.
  EXPECT_TRUE(ravok::test::waitUntil([&] {
    return service->pendingMessagesFor(bob->deviceId) == 0 && service->pendingMessagesFor(alice->deviceId) == 0;
  }));
}

// The same exchange over an encrypted connection, with a recipient who has changed devices in
// between.
TEST_F(DeviceKeysFlowTest, SignUpSignInAndAnEndToEndSessionOverHttpsAndWss) {
  // Has to come before the cores are made, since each takes the service's address when
  // constructed.
  serveOverTls();
  ASSERT_EQ(service->baseUrl().scheme(), "https");
  auto alice = signUp("alice@example.com", "alice");
  auto bobsPhone = signUp("bob@example.com", "bob");
  // Bob signs out of his phone and in on his laptop.
  await(bobsPhone->devices->deleteDevice(bobsPhone->deviceId, Millis(5000)));
  // The phone was removed, so the laptop with its new keys is the device Alice has to seal for,
  // under the same user id.
  auto bob = std::make_unique<SyncCore>(service->baseUrl());
  bob->login("bob@example.com");
  EXPECT_EQ(bob->userId(), bobsPhone->userId());
  ASSERT_TRUE(alice->online());
  ASSERT_TRUE(bob->online());

  // Here the conversation is made through the app's own client and not by a direct request.
  const QString conversation = await(alice->creation->ensureDirectConversation(bob->userId()));
  EXPECT_EQ(relayThrough(*alice, *bob, conversation, QStringLiteral("m-1"), "over TLS", 10), "over TLS");
  EXPECT_EQ(relayThrough(*bob, *alice, conversation, QStringLiteral("m-2"), "both ways", 11), "both ways");
  EXPECT_EQ(relayThrough(*alice, *bob, conversation, QStringLiteral("m-3"), "and on", 11), "and on");
  EXPECT_TRUE(ravok::test::waitUntil([&] { return service->pendingMessagesFor(bob->deviceId) == 0; }));
}

}  // namespace
}  // namespace ravok::devservice::test
