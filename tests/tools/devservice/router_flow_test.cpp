// The message router between real cores through the loopback service: messages and receipts
// across offline spells, conversations that appear through their events alone, a block that
// reaches the user's other device, friends' presence and voice rosters.

#include <QJsonArray>
#include <QRandomGenerator>

#include "core/storage/message_queries.h"

#include "service_fixture.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

// Runs several SyncCore clients against one loopback service and checks what each ends up holding
// in its own database or state, and what the service still keeps for each device. signUp and
// secondDevice return a core that is routed but not started, so a test picks with start() and
// stop() when that device is online. Delivery is asynchronous, so tests poll with waitUntil before
// they read a store. The free functions further down read whole conversations, so that the last
// test can compare three devices row by row.
class RouterFlowTest : public ServiceTest {
 protected:
  // The steps build on each other: registering makes the service mail a code, and verify() needs
  // that code before the core can be routed. The caller owns the core and still has to call
  // start().
  std::unique_ptr<SyncCore> signUp(const QString& email, const QString& username) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    await(core->auth->registerAccount(email, "password1", username));
    core->verify(email, service->mailedCode(email));
    core->route();
    return core;
  }
  // Logs a fresh core into an existing account, so signUp must have run for this email first. No
  // code is needed here, and the new core has a device id of its own.
  std::unique_ptr<SyncCore> secondDevice(const QString& email) {
    auto core = std::make_unique<SyncCore>(service->baseUrl());
    core->login(email);
    core->route();
    return core;
  }
  // Gives an empty string while the message is not in the store, which lets waitUntil call it
  // before the message arrives. A stored message with empty content looks the same.
  static QString text(SyncCore& core, const QString& id) {
    auto query = [id](storage::Connection& c) {
      return c.selectFirst(
          "SELECT content FROM messages WHERE id = ?", [](const storage::Row& r) { return r.value<QString>(0); }, id);
    };
    return await(core.db->run(std::move(query))).value_or(QString());
  }
  static qint64 count(SyncCore& core, const QString& sql) { return core.scalar(sql); }
  // The request has to exist before it can be accepted: a asks by b's id, then b accepts by a's
  // id. Neither core needs to be started for this.
  void befriend(SyncCore& a, SyncCore& b) {
    await(a.friendApi->sendRequestById(b.userId()));
    await(b.friendApi->accept(a.userId()));
  }
};

TEST_F(RouterFlowTest, AMessageAndItsReceiptsCrossOfflineSpellsOnBothEnds) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  // Bob has not started yet, so both the conversation and the message below are made while he is
  // offline.
  const QString conversation = await(alice->creation->ensureDirectConversation(bob->userId()));
  ASSERT_TRUE(alice->start());
  const QString id = alice->sendText(conversation, "while you were out");
  // Waits until the message has left Alice's outbox. If she stopped earlier, it could still be
  // sitting on her device and Bob would wait for nothing.
  ASSERT_TRUE(alice->outboxDrained());
  alice->stop();

  // Bob learns of the conversation and the message from the events alone, stores and acknowledges.
  ASSERT_TRUE(bob->start());
  ASSERT_TRUE(waitUntil([&] { return text(*bob, id) == "while you were out"; }, 10000));
  // Storing the text is not enough: the service keeps a message for a device until it is
  // acknowledged, so an empty list shows that Bob's acknowledgement got through.
  ASSERT_TRUE(waitUntil([&] { return service->keptMessageIdsFor(bob->deviceId).isEmpty(); }, 5000));
  // The conversation's event and its first message both refer to the same conversation, and
  // together they must leave one row, not two.
  EXPECT_EQ(count(*bob, "SELECT COUNT(*) FROM conversations WHERE conv_type = 'direct'"), 1);
  // The read mark is a time, taken from the message's created_at as Bob's own store has it, so the
  // mark reaches exactly up to this message.
  const qint64 sentAt = count(*bob, QStringLiteral("SELECT created_at FROM messages WHERE id = '%1'").arg(id));
  bob->ws->sendRead(conversation, sentAt);
  // Makes sure the read mark has gone out before Alice starts, so that both receipts come from her
  // time offline.
  ASSERT_TRUE(await(bob->ws->confirmSent()));

  // Alice comes back: first "delivered", then "read".
  ASSERT_TRUE(alice->start());
  // Each call to next takes one receipt, so the order of these two lines is the order of arrival
  // being tested.
  const auto delivered = alice->next("receipt");
  const auto read = alice->next("receipt");
  ASSERT_TRUE(delivered && read);
  EXPECT_EQ(delivered->payload->value("status").toString(), "delivered");
  EXPECT_EQ(read->payload->value("status").toString(), "read");
  // Seeing the receipt does not prove that the store was updated, so the status is polled. It is
  // expected to end at 3 once "read" has been applied.
  EXPECT_TRUE(waitUntil([&] { return alice->statusOf(id) == 3; }, 5000));
  EXPECT_TRUE(alice->routerIdle());
}

TEST_F(RouterFlowTest, ConversationsAppearThroughTheirEventsAlone) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto carol = signUp("carol@example.com", "carol");
  auto dave = signUp("dave@example.com", "dave");
  // Carol is never started, and Alice works through plain calls until she starts further down.
  // What Bob and Dave store must therefore come to them from the service.
  ASSERT_TRUE(bob->start());
  ASSERT_TRUE(dave->start());
  const QString direct = await(alice->creation->ensureDirectConversation(bob->userId()));
  const QString group = await(alice->creation->createGroupConversation({bob->userId(), carol->userId()}, "Trio"));
  // Reads one column as text. The column name is spliced in because SQL cannot bind names, while
  // the id is bound. A NULL column and a missing row both give an empty string, so it can be
  // polled before the conversation exists.
  const auto row = [&](SyncCore& core, const QString& column, const QString& id) {
    auto query = [column, id](storage::Connection& c) {
      return c.selectFirst(
          QStringLiteral("SELECT COALESCE(%1, '') FROM conversations WHERE id = ?").arg(column),
          [](const storage::Row& r) { return r.value<QString>(0); }, id);
    };
    return await(core.db->run(std::move(query))).value_or(QString());
  };
  ASSERT_TRUE(waitUntil([&] { return row(*bob, "group_name", group) == "Trio"; }, 10000));
  EXPECT_EQ(row(*bob, "participant_id", direct), alice->userId());
  EXPECT_EQ(row(*bob, "participant_name", direct), "alice");
  // Both lists are sorted before comparing, since the order of the stored member ids is not part
  // of what is checked.
  QStringList members = sync::groupMemberIdsFromJson(row(*bob, "member_ids_json", group));
  QStringList expected{alice->userId(), bob->userId(), carol->userId()};
  members.sort();
  expected.sort();
  EXPECT_EQ(members, expected);
  EXPECT_EQ(row(*bob, "group_admin_id", group), alice->userId());

  // Dave is added: he joins the group the event names; Bob's list grows. A new name reaches both.
  await(alice->conversations->addMember(group, dave->userId()));
  ASSERT_TRUE(waitUntil([&] { return row(*dave, "conv_type", group) == "group"; }, 10000));
  ASSERT_TRUE(waitUntil([&] { return row(*bob, "member_ids_json", group).contains(dave->userId()); }, 5000));
  EXPECT_TRUE(waitUntil([&] { return row(*dave, "group_name", group) == "Trio"; }, 5000));
  await(alice->conversations->updateGroupName(group, "Four"));
  EXPECT_TRUE(waitUntil([&] { return row(*dave, "group_name", group) == "Four"; }, 5000));
  EXPECT_TRUE(waitUntil([&] { return row(*bob, "group_name", group) == "Four"; }, 5000));

  // A message of the group opens on Dave's device, whose membership came through the events.
  alice->route();
  ASSERT_TRUE(alice->start());
  const QString id = alice->sendText(group, "welcome, dave");
  EXPECT_TRUE(waitUntil([&] { return text(*dave, id) == "welcome, dave"; }, 10000));
  EXPECT_TRUE(waitUntil([&] { return service->keptMessageIdsFor(dave->deviceId).isEmpty(); }, 5000));

  // Bob leaves: the group stays on his device without him.
  await(bob->conversations->removeMember(group, bob->userId()));
  EXPECT_TRUE(waitUntil([&] { return !row(*bob, "member_ids_json", group).contains(bob->userId()); }, 5000));
  // A missing row would also have passed the check above, because row() gives an empty string for
  // it. Reading the type shows that the group is still there.
  EXPECT_EQ(row(*bob, "conv_type", group), "group");
  EXPECT_TRUE(bob->routerIdle() && dave->routerIdle());
}

TEST_F(RouterFlowTest, ABlockReachesTheUsersOtherDevice) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto laptop = secondDevice("alice@example.com");
  // Only the laptop is started. Alice's first core blocks by a direct call, so the laptop can
  // learn of it only through the service.
  ASSERT_TRUE(laptop->start());
  await(alice->blocks->block(bob->userId(), QStringLiteral("bob")));
  EXPECT_TRUE(waitUntil([&] { return laptop->blocks->isBlocked(bob->userId()); }, 10000));
  // The unblock follows once the laptop has been seen to hold the block, so the next wait watches
  // a real change back.
  await(alice->blocks->unblock(bob->userId()));
  EXPECT_TRUE(waitUntil([&] { return !laptop->blocks->isBlocked(bob->userId()); }, 10000));
  EXPECT_TRUE(laptop->routerIdle());
}

TEST_F(RouterFlowTest, AFriendsDotFollowsTheirWindow) {
  auto alice = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  befriend(*alice, *bob);
  using F = sync::FriendPresenceState;
  ASSERT_TRUE(alice->start());
  // Set before start(), so that Bob comes online with a window that is already hidden.
  bob->window.set(AppWindowState::hidden);
  ASSERT_TRUE(bob->start());
  // An inverted wait: it passes only if the whole 300 ms go by with Bob still offline for Alice. A
  // device that starts hidden does not light the dot.
  EXPECT_FALSE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) != F::offline; }, 300));
  bob->window.set(AppWindowState::focused);
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::online; }, 5000));
  // The same hidden window now means away and not offline, because this time it was focused
  // before.
  bob->window.set(AppWindowState::hidden);
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::away; }, 5000));
  bob->window.set(AppWindowState::visibleUnfocused);
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::online; }, 5000));
  bob->stop();
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::offline; }, 5000));
  // Alice reconnects while Bob is online: she is told his state at once.
  ASSERT_TRUE(bob->start());
  alice->stop();
  ASSERT_TRUE(alice->start());
  EXPECT_TRUE(waitUntil([&] { return alice->friendPresence.stateOf(bob->userId()) == F::online; }, 5000));
}

// What a store holds of a conversation that every device must agree on.
QStringList history(SyncCore& core, const QString& conversationId) {
  // Gives one line per message, ordered by id so that arrival order cannot show, followed by the
  // reaction tallies. The edit time is reduced to whether there is one, because the editing device
  // holds a slightly different time; editTimes covers that part.
  auto query = [conversationId](storage::Connection& c) {
    std::vector<QString> rows = c.select(
        "SELECT id, content, edited_at IS NOT NULL, COALESCE(deleted_by, ''), COALESCE(reply_to, ''), "
        "COALESCE(quote_author_id, ''), COALESCE(quote_text, ''), quote_deleted FROM messages "
        "WHERE conversation_id = ? ORDER BY id",
        [](const storage::Row& r) {
          QStringList cells;
          // The 8 must match the number of columns selected above. A column added to the query but
          // not counted here would silently drop out of the comparison.
          for (int i = 0; i < 8; ++i) cells << r.value<QString>(i);
          return cells.join(QLatin1Char('|'));
        },
        conversationId);
    // Counts only rows with reacted = 1, so a reaction that was taken back reads the same as one
    // that was never made.
    const std::vector<QString> tallies = c.select(
        "SELECT r.message_id, r.emoji, COUNT(*) FROM message_reactions r JOIN messages m ON m.id = r.message_id "
        "WHERE m.conversation_id = ? AND r.reacted = 1 GROUP BY r.message_id, r.emoji ORDER BY r.message_id, r.emoji",
        [](const storage::Row& r) {
          // Passing all three values to one arg() call replaces the markers in a single pass, so a
          // percent sign inside a value cannot be taken for a marker.
          return QStringLiteral("tally %1 %2 %3").arg(r.value<QString>(0), r.value<QString>(1), r.value<QString>(2));
        },
        conversationId);
    QStringList out(rows.begin(), rows.end());
    out += QStringList(tallies.begin(), tallies.end());
    return out;
  };
  return await(core.db->run(std::move(query)));
}

// The edit time of each edited message of the conversation.
QHash<QString, qint64> editTimes(SyncCore& core, const QString& conversationId) {
  auto query = [conversationId](storage::Connection& c) {
    return c.select(
        "SELECT id, edited_at FROM messages WHERE conversation_id = ? AND edited_at IS NOT NULL",
        [](const storage::Row& r) { return std::pair(r.value<QString>(0), r.value<qint64>(1)); }, conversationId);
  };
  // Messages that were never edited have no entry, so callers can use contains() to tell the cases
  // apart.
  QHash<QString, qint64> out;
  for (const auto& [id, at] : await(core.db->run(std::move(query)))) out.insert(id, at);
  return out;
}

// Callers below dereference the result directly. That holds because they pass only ids just read
// from the same device's store.
std::optional<storage::Message> messageOf(SyncCore& core, const QString& id) {
  auto query = [id](storage::Connection& c) { return storage::messageById(c, id); };
  return await(core.db->run(std::move(query)));
}

TEST_F(RouterFlowTest, ThreeDevicesThatReceiveInTheirOwnShuffledOrdersHoldTheSameHistory) {
  // Server times that move, so that notes of one message are ordered by them.
  service->stop();
  // The service is replaced before anyone signs up, since each core takes its base URL when it is
  // built and accounts are registered with the running service.
  service = std::make_unique<DevService>(options, Clock::system());
  ASSERT_TRUE(service->start());
  auto phone = signUp("alice@example.com", "alice");
  auto bob = signUp("bob@example.com", "bob");
  auto laptop = secondDevice("alice@example.com");
  const QString group = await(phone->conversations->createGroup("Three", {bob->userId()})).id;
  // This order is relied on twice: turn % 3 picks the device, and the times array at the end uses
  // the same indexes.
  SyncCore* devices[] = {phone.get(), laptop.get(), bob.get()};
  // One seed drives the random picks and the shuffles. It is printed with any failure through
  // SCOPED_TRACE, and setting RAVOK_SEED to it repeats the same draws.
  const quint32 seed = qEnvironmentVariableIsSet("RAVOK_SEED") ? qEnvironmentVariable("RAVOK_SEED").toUInt()
                                                               : QRandomGenerator::global()->generate();
  SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
  QRandomGenerator random(seed);
  for (SyncCore* d : devices) service->shuffleDeliveries(d->deviceId, random.generate());

  const auto messagesOf = [&](SyncCore& d) {
    return d.scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation_id = '%1'").arg(group));
  };
  // Settled means that the service keeps nothing for any device and no handler is still running.
  // Without the second half, a history could be read while a handler is still writing.
  const auto settled = [&] {
    for (SyncCore* d : devices) {
      if (!service->keptMessageIdsFor(d->deviceId).isEmpty() || d->router->handlersRunning() > 0) return false;
    }
    return true;
  };
  // Plain messages first, everyone online.
  for (SyncCore* d : devices) ASSERT_TRUE(d->start());
  // Waits until Bob knows the group before anyone writes to it, so the first round starts with all
  // three devices in place.
  ASSERT_TRUE(
      waitUntil([&] { return messagesOf(*bob) == 0 && bob->scalar("SELECT COUNT(*) FROM conversations") == 1; }));
  for (int round = 0; round < 3; ++round) {
    for (SyncCore* d : devices) d->sendText(group, QStringLiteral("hello %1 from %2").arg(round).arg(d->deviceId));
  }
  // Three rounds by three devices make 9 messages, and every store must hold all 9, including
  // those sent by the same user's other device.
  ASSERT_TRUE(waitUntil([&] { return messagesOf(*phone) == 9 && messagesOf(*laptop) == 9 && messagesOf(*bob) == 9; }));
  for (SyncCore* d : devices) d->stop();

  // Then each device alone, the others away: replies, edits, deletes and reactions pile up for
  // the others, who take them in their own shuffled orders.
  const QString emojis[] = {"👍", "🎉", "😂"};
  // Maps an edited message to the device that edited it last. Phone and laptop belong to one user
  // and can edit the same message, and insert() then overwrites the earlier device.
  QHash<QString, SyncCore*> editedOn;
  // Six turns give each device two: phone, laptop, bob, and the same again.
  for (int turn = 0; turn < 6; ++turn) {
    SyncCore& d = *devices[turn % 3];
    ASSERT_TRUE(d.start());
    // The device first takes in what the others left for it, so that its picks below are made from
    // an up-to-date store.
    ASSERT_TRUE(waitUntil([&] { return service->keptMessageIdsFor(d.deviceId).isEmpty() && d.routerIdle(); }));
    // The bound values follow the order of the question marks: the user id for the sender
    // comparison, then the group. Because senders are compared by user, Alice's messages count as
    // her own on both of her devices.
    auto rows = [group, me = d.userId()](storage::Connection& c) {
      return c.select(
          "SELECT id, sender_id = ?, deleted_by IS NOT NULL FROM messages WHERE conversation_id = ? ORDER BY id",
          [](const storage::Row& r) { return std::tuple(r.value<QString>(0), r.value<bool>(1), r.value<bool>(2)); }, me,
          group);
    };
    QStringList own, all;
    for (const auto& [id, mine, deleted] : await(d.db->run(std::move(rows)))) {
      if (deleted) continue;
      all << id;
      if (mine) own << id;
    }
    ASSERT_FALSE(all.isEmpty());
    // bounded() excludes its upper limit, so the index stays inside the list, but the list must
    // not be empty. The assertion above covers all, and own is checked before use.
    const auto pick = [&](const QStringList& ids) { return ids.at(random.bounded(int(ids.size()))); };
    const auto ok = [](const sync::MessageSendResult& result) { return !sync::failureReasonOf(result); };
    EXPECT_TRUE(ok(await(d.pipeline->send(group, QStringLiteral("reply %1").arg(turn), messageOf(d, pick(all))))));
    if (!own.isEmpty()) {
      const QString edited = pick(own);
      EXPECT_TRUE(ok(await(d.pipeline->sendEdit(*messageOf(d, edited), QStringLiteral("edited %1").arg(turn)))));
      editedOn.insert(edited, &d);
    }
    for (int i = 0; i < 2; ++i) {
      const QString emoji = emojis[random.bounded(3)];
      const QString target = pick(all);
      EXPECT_TRUE(ok(await(d.pipeline->sendReaction(*messageOf(d, target), emoji, true))));
      // About one reaction in three is taken back at once, so that the add and the removal can
      // reach the others in either order.
      if (random.bounded(3) == 0) {
        EXPECT_TRUE(ok(await(d.pipeline->sendReaction(*messageOf(d, target), emoji, false))));
      }
    }
    // Deletes start with the second pass, when each device has had a turn. own is ordered by id,
    // so first() is the lowest id, and it may be the very message edited a moment ago in this
    // turn.
    if (turn >= 3 && own.size() > 1) {
      EXPECT_TRUE(ok(await(d.pipeline->sendDelete(*messageOf(d, own.first())))));
    }
    ASSERT_TRUE(d.outboxDrained());
    d.stop();
  }

  for (SyncCore* d : devices) ASSERT_TRUE(d->start());
  ASSERT_TRUE(waitUntil(settled, 20000));
  const QStringList reference = history(*phone, group);
  // Nine greetings and six replies make at least 15 lines. Deleted messages keep their rows, and
  // tallies can only add lines.
  EXPECT_GE(reference.size(), 9 + 6);
  const auto lines = [](const QStringList& rows) { return rows.join(QLatin1Char('\n')).toStdString(); };
  EXPECT_EQ(lines(history(*laptop, group)), lines(reference));
  EXPECT_EQ(lines(history(*bob, group)), lines(reference));
  // Edit times: the devices that received an edit hold the service's stamp; the editing device
  // keeps its own estimate of the service's time (it never hears its note back), a few
  // milliseconds off.
  const QHash<QString, qint64> times[] = {editTimes(*phone, group), editTimes(*laptop, group), editTimes(*bob, group)};
  for (auto it = editedOn.cbegin(); it != editedOn.cend(); ++it) {
    std::optional<qint64> received;
    if (!times[0].contains(it.key())) continue;  // deleted since (the histories agree on that)
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(times[i].contains(it.key()));
      const qint64 at = times[i].value(it.key());
      // The last editor is skipped here, so received holds the time from the first of the two
      // other devices and the second must match it exactly.
      if (devices[i] == it.value()) continue;
      if (received) {
        EXPECT_EQ(at, *received) << it.key().toStdString();
      }
      received = at;
    }
    for (int i = 0; i < 3; ++i) {
      if (devices[i] == it.value()) {
        // received is set by now, because two of the three devices are not the editor. The
        // editor's own estimate may differ by up to 2,000 ms.
        EXPECT_NEAR(double(times[i].value(it.key())), double(*received), 2000.0);
      }
    }
  }
}

}  // namespace
}  // namespace ravok::devservice::test
