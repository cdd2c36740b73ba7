// The send pipeline: its failure lines, what it refuses before anything is stored, the device-gone
// retry, replies, attachments with their cancellation race, change notes, and forwards that wait
// for the service's answer.

#include <gtest/gtest.h>
#include <QJsonArray>

#include "core/crypto/message_payload.h"
#include "core/network/auth_api.h"
#include "core/storage/message_queries.h"
#include "l10n/app_localizations.h"
#include "send_fixture.h"

namespace ravok::sync {
namespace {

using crypto::test::aliceId;
using crypto::test::bobId;
using ravok::test::await;
using ravok::test::waitUntil;
using Reason = MessageSendFailureReason;
using test::g1;
using test::s1;

TEST(MessageSendResult, EveryReasonHasItsEnglishAndTurkishLine) {
  struct Case {
    Reason reason;
    const char* en;
    const char* tr;
  };
  const Case cases[] = {
      {Reason::notSignedIn, "Not signed in", "Oturum açık değil"},
      {Reason::conversationNotFound, "Conversation not found", "Sohbet bulunamadı"},
      {Reason::groupMembersMissing, "Group members not loaded", "Grup üyeleri yüklenmedi"},
      {Reason::noRecipients, "No recipients", "Alıcı yok"},
      {Reason::messageTooLong, "Message too long", "Mesaj çok uzun"},
      {Reason::attachmentFailed, "That photo could not be sent", "Bu fotoğraf gönderilemedi"},
      {Reason::cancelled, "Upload cancelled", "Yükleme iptal edildi"},
      {Reason::notChangeable, "This message can't be changed", "Bu mesaj değiştirilemez"},
      {Reason::accountDeleted, "This account was deleted.", "Bu hesap silindi."},
      {Reason::noActiveDevice, "They aren't signed in on any device right now.",
       "Şu anda hiçbir cihazda oturum açmış değil."},
      {Reason::unknown, "Couldn't send this message.", "Bu mesaj gönderilemedi."},
  };
  for (const Case& c : cases) {
    // No exception is passed, so the line can come from the reason alone.
    const MessageSendFailure failure = MessageSendFailure::from(c.reason, nullptr);
    EXPECT_EQ(failure.messageIn(l10n::AppLocalizations::lookup("en")), QString::fromUtf8(c.en));
    EXPECT_EQ(failure.messageIn(l10n::AppLocalizations::lookup("tr")), QString::fromUtf8(c.tr));
  }
  // Given a name, the line for a missing device uses it in place of the pronoun, in both
  // languages.
  const MessageSendFailure noDevice = MessageSendFailure::from(Reason::noActiveDevice, nullptr);
  EXPECT_EQ(noDevice.messageIn(l10n::AppLocalizations::lookup("en"), "Deniz"),
            "Deniz isn't signed in on any device right now.");
  EXPECT_EQ(noDevice.messageIn(l10n::AppLocalizations::lookup("tr"), "Deniz"),
            QString::fromUtf8("Deniz şu anda hiçbir cihazda oturum açmış değil."));

  // A transfer failure speaks for itself; a service refusal has its request line; other errors
  // leave the reason's line.
  const MessageSendFailure transfer = MessageSendFailure::from(
      Reason::attachmentFailed, std::make_exception_ptr(test::transferFailure(AttachmentProblem::stagingFull)));
  // The transfer failure is unpacked from the exception into a field of its own, so `error` stays
  // empty. Its line then wins over the general one for attachmentFailed in the table above.
  EXPECT_FALSE(transfer.error);
  EXPECT_EQ(transfer.messageIn(l10n::AppLocalizations::lookup("tr")), "line 5 tr");
  const MessageSendFailure refused = MessageSendFailure::from(
      Reason::unknown, std::make_exception_ptr(network::ApiException("no", 403, QStringLiteral("FORBIDDEN"))));
  // The reason is unknown, yet the line is not the general one: the refusal's own code decides it,
  // and requestLineIn gives the same text.
  EXPECT_EQ(refused.messageIn(l10n::AppLocalizations::lookup("en")), "You can't do that here.");
  EXPECT_EQ(refused.requestLineIn(l10n::AppLocalizations::lookup("en")), "You can't do that here.");
  const MessageSendFailure broken =
      MessageSendFailure::from(Reason::unknown, std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_EQ(broken.messageIn(l10n::AppLocalizations::lookup("en")), "Couldn't send this message.");
  // An error that is no service refusal has no request line, which is why messageIn falls back to
  // the reason's line above.
  EXPECT_EQ(broken.requestLineIn(l10n::AppLocalizations::lookup("en")), std::nullopt);
}

class MessageSendPipelineTest : public test::SendFixture {
 protected:
  // Needs at least one sent frame of that type, because last() must not be called on an empty
  // list.
  QJsonObject lastPayload(const char* type) { return socket.framesOfType(type).last().value("payload").toObject(); }
};

TEST_F(MessageSendPipelineTest, WhatCannotBeAddressedIsRefusedBeforeAnythingIsStored) {
  // One group has a member list that cannot be read, the other names Alice alone. They fail for
  // different reasons: the first has no known members, the second has nobody left to send to.
  alice.sql(
      "INSERT INTO conversations (id, participant_id, conv_type, member_ids_json) VALUES ('empty', 'x', 'group', "
      "'not json'), ('lonely', 'x', 'group', '[\"" +
      aliceId + "\"]');");
  EXPECT_EQ(reason(await(pipeline.send("nowhere", "hi"))), Reason::conversationNotFound);
  EXPECT_EQ(reason(await(pipeline.send("empty", "hi"))), Reason::groupMembersMissing);
  EXPECT_EQ(reason(await(pipeline.send("lonely", "hi"))), Reason::noRecipients);  // only this device
  // Signing out comes last because the earlier sends need a signed-in user to get as far as their
  // own refusals.
  alice.device.signedIn.userId.reset();
  EXPECT_EQ(reason(await(pipeline.send("d1", "hi"))), Reason::notSignedIn);
  EXPECT_EQ(count("messages"), 0);
  EXPECT_EQ(count("outbox"), 0);
}

TEST_F(MessageSendPipelineTest, MessageTooLongAtItsExactBoundary) {
  const qsizetype limit = MessageSendPipeline::kSenderKeyMessageLimit - MessageSendPipeline::kSenderKeyOverhead;
  const QString fits(limit - 5, 'a');  // 2 bytes of prefix, 3 of field tag and length
  // Checks the arithmetic first. If the encoding grew by a byte, this would fail here and not as a
  // puzzling result at the boundary below.
  ASSERT_EQ(crypto::MessagePayload::encodeText(fits, false, {}).size(), limit);
  const QString over = fits + "a";
  // Device lists may have been read before this point, so the count is compared with this value
  // and not with zero.
  const int fetches = lists.fetches;
  EXPECT_EQ(reason(await(pipeline.send(g1, over))), Reason::messageTooLong);
  EXPECT_EQ(reason(await(pipeline.send(s1, over))), Reason::messageTooLong);
  EXPECT_EQ(lists.fetches, fetches);  // refused before any device list is read
  EXPECT_TRUE(succeeded(await(pipeline.send(g1, fits))));
  // The text that was one byte too long for the group and the secret channel passes here.
  EXPECT_TRUE(succeeded(await(pipeline.send("d1", over))));  // direct payloads are not measured
  ASSERT_TRUE(waitUntil([&] { return count("outbox") == 0; }));
  // The two that were sent are the fitting text to the group and the longer one to d1.
  EXPECT_EQ(count("messages", "status = 1"), 2);
}

// Three peers have an empty device list, and the difference lies in why. A peer already known as
// deleted is reported without asking the service, an unknown one is asked about, and if the
// service does not call the account deleted the reason is noActiveDevice.
TEST_F(MessageSendPipelineTest, AccountDeletedVersusNoActiveDevice) {
  alice.sql("INSERT INTO conversations (id, participant_id) VALUES ('d2', 'dave'), ('d3', 'erin'), ('d4', 'finn');");
  lists.devices["dave"] = {};
  lists.devices["erin"] = {};
  lists.devices["finn"] = {};
  faces.deleted.insert("dave");         // known as deleted here
  faces.serviceDeleted.insert("erin");  // the service says so
  EXPECT_EQ(reason(await(pipeline.send("d2", "hi"))), Reason::accountDeleted);
  EXPECT_FALSE(faces.calls.contains("asked:dave"));
  EXPECT_EQ(reason(await(pipeline.send("d3", "hi"))), Reason::accountDeleted);
  EXPECT_TRUE(faces.calls.contains("asked:erin"));
  const MessageSendResult noDevice = await(pipeline.send("d4", "hi"));
  EXPECT_EQ(reason(noDevice), Reason::noActiveDevice);
  EXPECT_EQ(std::get<MessageSendFailure>(noDevice).messageIn(l10n::AppLocalizations::lookup("en"), "Finn"),
            "Finn isn't signed in on any device right now.");
  EXPECT_TRUE(succeeded(await(pipeline.send("d1", "hi"))));
  EXPECT_FALSE(faces.calls.contains("asked:" + bobId));  // a peer with devices is not asked about
  // The one row belongs to the send to d1; the three refused sends stored nothing.
  EXPECT_EQ(count("messages"), 1);
}

TEST_F(MessageSendPipelineTest, ADeviceGoneWhileSealingIsDroppedOnceAndOnlyOnce) {
  lists.devices[bobId] = {7, 9};
  // Device 9 is taken off Bob's list before the failure is returned, so the retry finds just
  // device 7 and can succeed. A null pointer means the bundle is served normally.
  bundles.failure = [&](const QString& user, qint64 device) -> std::exception_ptr {
    if (device != 9) return nullptr;
    lists.devices[bobId] = {7};
    return std::make_exception_ptr(network::DeviceGone(user, device));
  };
  EXPECT_TRUE(succeeded(await(pipeline.send("d1", "hi"))));
  ASSERT_TRUE(waitUntil([&] { return count("outbox") == 0; }));
  const QJsonArray recipients = lastPayload("send_message")["recipients"].toArray();
  ASSERT_EQ(recipients.size(), 1);
  EXPECT_EQ(recipients[0]["device_id"].toInt(), 7);

  // Gone again on the second attempt: the send fails, and nothing of it is stored.
  alice.manager.invalidateDeviceCacheForUser(bobId);
  // This time the list keeps device 10 each time a bundle is asked for, so the retry meets the
  // same gone device. One retry is the limit, and the send has to end there.
  bundles.failure = [&](const QString& user, qint64 device) -> std::exception_ptr {
    lists.devices[bobId] = {7, 10};
    return device == 10 ? std::make_exception_ptr(network::DeviceGone(user, device)) : nullptr;
  };
  lists.devices[bobId] = {7, 10};
  const MessageSendResult again = await(pipeline.send("d1", "once more"));
  ASSERT_EQ(reason(again), Reason::unknown);
  // The failure keeps the original exception, so a caller can still see that a device was gone
  // although the reason is just unknown.
  EXPECT_THROW(std::rethrow_exception(std::get<MessageSendFailure>(again).error), network::DeviceGone);
  EXPECT_EQ(count("messages"), 1);
}

TEST_F(MessageSendPipelineTest, AReplyToAMessageDeletedMeanwhileGoesOutWithoutIt) {
  alice.sql(
      "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status) VALUES "
      "('q1', 'd1', '" +
      bobId + "', 'question', 0, 5, 2), ('q2', 'd1', '" + bobId + "', 'gone', 0, 6, 2);");
  // The id must exist, as the optional is dereferenced unchecked. The closure holds a bare pointer
  // to the id, which is fine because the query is awaited before this returns; the temporary byte
  // arrays passed further down live just that long.
  auto read = [&](const char* id) {
    auto query = [id](storage::Connection& c) { return *storage::messageById(c, id); };
    return await(alice.db.run(std::move(query)));
  };
  // Both messages are read before q2 is deleted, so the copy handed to send() still looks intact.
  // The reply can be dropped only if the store is looked at again while sending.
  const storage::Message q1 = read("q1");
  const storage::Message q2 = read("q2");
  alice.sql("UPDATE messages SET deleted_by = 'author' WHERE id = 'q2';");
  EXPECT_TRUE(succeeded(await(pipeline.send("d1", "answer", q1))));
  EXPECT_EQ(read(newest("d1").toUtf8().constData()).replyTo, "q1");
  EXPECT_TRUE(succeeded(await(pipeline.send("d1", "late answer", q2))));
  const storage::Message late = read(newest("d1").toUtf8().constData());
  EXPECT_EQ(late.content, "late answer");
  EXPECT_EQ(late.replyTo, std::nullopt);
}

TEST_F(MessageSendPipelineTest, AnAttachmentIsStoredFirstAndFailsOrIsWithdrawnAsItsUploadGoes) {
  media.refuseFiles = true;
  const MessageSendResult refused = await(pipeline.sendAttachment("d1", "look", "big.bin", "bytes"));
  EXPECT_EQ(std::get<MessageSendFailure>(refused).transferFailure, test::transferFailure(AttachmentProblem::tooLarge));
  EXPECT_EQ(count("messages"), 0);  // refused before its row
  media.refuseFiles = false;

  // Here the upload starts and then breaks, unlike the refusal above. The message row already
  // exists by then, so it stays and is marked with status 4.
  media.runFailure = std::make_exception_ptr(std::runtime_error("network down"));
  EXPECT_EQ(reason(await(pipeline.sendAttachment("d1", "look", "a.bin", "bytes"))), Reason::attachmentFailed);
  const QString failed = newest("d1");
  EXPECT_EQ(alice.scalar("SELECT status FROM messages WHERE id = '" + failed + "'"), 4);
  EXPECT_TRUE(media.uploads.contains(failed));  // kept for a retry
  media.runFailure = nullptr;
  // The retry carries on with the same message instead of making a new one: the id that failed
  // ends up with status 1.
  EXPECT_TRUE(succeeded(await(pipeline.retryAttachment(failed))));
  ASSERT_TRUE(waitUntil([&] { return count("outbox") == 0; }));
  EXPECT_EQ(alice.scalar("SELECT status FROM messages WHERE id = '" + failed + "'"), 1);
  // One completion for two runs, so the run that failed did not complete its upload.
  EXPECT_EQ(media.completed, QStringList{"up-" + failed});

  // The upload row is gone: the retry fails with that failure's own line.
  const MessageSendResult gone = await(pipeline.retryAttachment(failed));
  EXPECT_EQ(std::get<MessageSendFailure>(gone).messageIn(l10n::AppLocalizations::lookup("en")), "line 8");
}

TEST_F(MessageSendPipelineTest, ACancellationWinsUntilTheMessageIsBeingAddressedAndLosesAfter) {
  // While the upload runs: the message is withdrawn, and the carry step ends as cancelled.
  media.runs.close();
  // Kept as a running task and not awaited: the upload stands at the closed gate, and the
  // cancellation has to arrive meanwhile.
  auto first = pipeline.sendAttachment("d1", "one", "a.bin", "bytes");
  // Waiting until the upload has reached the gate makes the order certain before the cancellation
  // is sent.
  ASSERT_TRUE(waitUntil([&] { return media.runs.waiting() == 1; }));
  const QString one = newest("d1");
  EXPECT_TRUE(await(pipeline.cancelAttachment(one)));
  // The row is gone while the upload is still held. The same count after the gate opens shows that
  // the finishing upload does not bring it back.
  EXPECT_EQ(count("messages"), 0);
  media.runs.open();
  EXPECT_EQ(reason(await(std::move(first))), Reason::cancelled);
  EXPECT_EQ(count("messages"), 0);
  EXPECT_EQ(count("outbox"), 0);

  // While it is being addressed: the cancellation is refused and the message goes out.
  alice.manager.invalidateDeviceCacheForUser(bobId);
  // Bob's cached device list was dropped just above, so addressing the message has to ask for it
  // again and stops at this gate.
  lists.gate.close();
  auto second = pipeline.sendAttachment("d1", "two", "b.bin", "bytes");
  ASSERT_TRUE(waitUntil([&] { return lists.gate.waiting() == 1; }));
  const QString two = newest("d1");
  // By now the message is past the point where it can be withdrawn. The call reports false and
  // leaves the send alone.
  EXPECT_FALSE(await(pipeline.cancelAttachment(two)));
  lists.gate.open();
  EXPECT_TRUE(succeeded(await(std::move(second))));
  ASSERT_TRUE(waitUntil([&] { return count("outbox") == 0; }));
  EXPECT_EQ(alice.scalar("SELECT status FROM messages WHERE id = '" + two + "'"), 1);
  // Just the first upload was cancelled; the refused cancellation did not touch the second one.
  EXPECT_EQ(media.cancelled, QStringList{"up-" + one});
}

TEST_F(MessageSendPipelineTest, ChangesAreCheckedAppliedAtOnceAndQueued) {
  // The stored edit time of "mine" is the start of the year 2100, well ahead of the present, which
  // forces the case of an edit that is not newer than the stored one. The row "queued" has status
  // 0, so it has not been sent yet.
  alice.sql(
      "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status, edited_at) "
      "VALUES ('mine', 'd1', '" +
      aliceId + "', 'typo', 0, 5, 1, 4102444800000), ('theirs', 'd1', '" + bobId +
      "', 'hello', 0, 6, 2, NULL), ('queued', 'd1', '" + aliceId + "', 'wait', 0, 7, 0, NULL);");
  auto read = [&](const char* id) {
    auto query = [id](storage::Connection& c) { return *storage::messageById(c, id); };
    return await(alice.db.run(std::move(query)));
  };
  // Refused in turn: editing someone else's message, editing to blank text, deleting someone
  // else's message, reacting to a message still queued, and a reaction made of two emoji.
  EXPECT_EQ(reason(await(pipeline.sendEdit(read("theirs"), "mine now"))), Reason::notChangeable);
  EXPECT_EQ(reason(await(pipeline.sendEdit(read("mine"), "  "))), Reason::notChangeable);
  EXPECT_EQ(reason(await(pipeline.sendDelete(read("theirs")))), Reason::notChangeable);
  EXPECT_EQ(reason(await(pipeline.sendReaction(read("queued"), "👍", true))), Reason::notChangeable);
  EXPECT_EQ(reason(await(pipeline.sendReaction(read("theirs"), "👍👍", true))), Reason::notChangeable);
  EXPECT_EQ(count("outbox"), 0);

  // An edit whose time is not after the stored edit is applied just after it.
  EXPECT_TRUE(succeeded(await(pipeline.sendEdit(read("mine"), "fixed"))));
  EXPECT_EQ(read("mine").content, "fixed");
  // The stored time 4102444800000 plus one millisecond. With the present time the edit would count
  // as older than the one it replaces.
  EXPECT_EQ(read("mine").editedAt, QDateTime::fromMSecsSinceEpoch(4102444800001));
  EXPECT_TRUE(succeeded(await(pipeline.sendReaction(read("theirs"), "👍", true))));
  // Switching off is taken on a queued message too.
  EXPECT_TRUE(succeeded(await(pipeline.sendReaction(read("queued"), "👍", false))));
  // Two reaction changes were made, but the one that switched off does not count as reacted.
  EXPECT_EQ(count("message_reactions", "reacted = 1"), 1);
  ASSERT_TRUE(waitUntil([&] { return count("outbox") == 0; }));
  // One edit, one reaction on and one reaction off make three notes.
  EXPECT_EQ(socket.framesOfType("send_message").size(), 3);  // the notes went out, with no new message
  EXPECT_EQ(count("messages"), 3);
}

TEST_F(MessageSendPipelineTest, ForwardsIntoChannelsWaitForTheServicesAnswer) {
  const auto clientIdOf = [&](const char* type) { return lastPayload(type)["client_msg_id"].toString(); };
  // The task is left running because it ends only with an answer. Its frame is already out when
  // the call returns, so the next line can read it.
  auto acked = pipeline.forwardTextIntoChannel("ch1", "look");
  const QJsonObject sent = lastPayload("channel_send");
  EXPECT_EQ(sent["forwarded"], true);
  // This answer bears another client id and so does not belong to the forward; the next one
  // carries the id taken from the sent frame.
  socket.channel().deliver("channel_ack", {{"client_msg_id", "someone else's"}, {"message_id", 1}});
  socket.channel().deliver("channel_ack", {{"client_msg_id", sent["client_msg_id"]}, {"message_id", 2}});
  EXPECT_TRUE(succeeded(await(std::move(acked))));

  auto refused = pipeline.forwardChannelAttachment("caption", "ch2", "ch1", "com/abc");
  socket.channel().deliver("error", {{"client_msg_id", clientIdOf("channel_forward")}, {"code", "FORBIDDEN"}});
  EXPECT_EQ(reason(await(std::move(refused))), Reason::unknown);

  auto unanswered = pipeline.forwardTextIntoChannel("ch1", "anyone?");
  // The limit is 20 seconds: after 19999 ms the forward is still pending, and one more millisecond
  // ends it as failed.
  clock.advance(Millis(19999));
  EXPECT_FALSE(unanswered.isReady());
  clock.advance(Millis(1));
  EXPECT_EQ(reason(await(std::move(unanswered))), Reason::unknown);

  // An attachment is uploaded for the channel and completed whatever the answer.
  auto withFile = pipeline.forwardAttachmentIntoChannel("pic", "ch1", "bytes", "srv", chat::v1::Attachment());
  // The third channel_send of this test, after "look" and "anyone?"; the attachment forward above
  // went out as channel_forward and is not counted.
  ASSERT_TRUE(waitUntil([&] { return socket.framesOfType("channel_send").size() == 3; }));
  EXPECT_TRUE(lastPayload("channel_send")["attachment"].isObject());
  socket.channel().deliver("error", {{"client_msg_id", clientIdOf("channel_send")}, {"code", "rate_limited"}});
  EXPECT_EQ(reason(await(std::move(withFile))), Reason::unknown);
  EXPECT_EQ(media.staged, QStringList{"com:ch1"});
  // The service refused the message, yet the upload is completed.
  EXPECT_EQ(media.completed.size(), 1);

  socket.disconnect();
  // Ends without any move of the fake clock, so a closed socket fails the forward at once instead
  // of after the 20 seconds.
  const MessageSendResult offline = await(pipeline.forwardTextIntoChannel("ch1", "x"));
  EXPECT_THROW(std::rethrow_exception(std::get<MessageSendFailure>(offline).error), network::WsStateError);
}

TEST_F(MessageSendPipelineTest, AForwardedAttachmentIsACopyAtTheService) {
  chat::v1::Attachment source;
  source.set_filename("doc.pdf");
  source.set_storagekey("dm/original");
  EXPECT_TRUE(succeeded(await(pipeline.forwardAttachment(g1, source, "fyi"))));
  // The id is copied into the closure, so the query does not depend on a temporary string.
  auto query = [id = newest(g1)](storage::Connection& c) { return *storage::messageById(c, id); };
  const storage::Message row = await(alice.db.run(std::move(query)));
  chat::v1::Attachment stored;
  ASSERT_TRUE(stored.ParseFromArray(row.attachment->constData(), int(row.attachment->size())));
  // The stored attachment points at the copy's key, not at the source's "dm/original", so the
  // forward does not share the stored file of the first message.
  EXPECT_EQ(stored.storagekey(), "dm/copy");
  EXPECT_TRUE(row.forwarded);
  // If the copy cannot be made, the forward fails as an attachment failure and does not fall back
  // to the original key.
  media.copyFails = true;
  EXPECT_EQ(reason(await(pipeline.forwardAttachment(g1, source, "fyi"))), Reason::attachmentFailed);
}

}  // namespace
}  // namespace ravok::sync
