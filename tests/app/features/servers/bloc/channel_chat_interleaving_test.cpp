// A text channel's state holder under seeded random interleavings of what reaches it: other
// people's live messages, the user's sends with their acknowledgements and echoes in any order,
// page replies in any order (some failing), older and newer pages, jumps, and the socket going
// away (what was on its way is lost) and coming back. Against the service's history kept by the
// fake: once everything has arrived and the slice is paged out both ways, the server rows are
// that history in id order, each message once, and the only rows without id are the user's
// sends whose acknowledgement the socket lost. (Such a row keeps its place after the server row
// it followed; messages that came later stand after it.)

#include <random>

#include "app/features/servers/bloc/channel_chat_fixture.h"

namespace ravok::servers::test {
namespace {

class ChannelChatInterleavingTest : public ChannelChatFixture {
 protected:
  // A frame on its way to this device.
  struct Frame {
    QString type;
    QJsonObject payload;
  };

  void SetUp() override {
    // The service stores every sent message at once and answers it later.
    socket.onSent = [this](const QJsonObject& frame) {
      if (frame.value("type").toString() != QLatin1String("channel_send")) return;
      const QJsonObject payload = frame.value("payload").toObject();
      const qint64 id = ++lastId;
      const QJsonObject stored = messageJson(id, QStringLiteral("me"), payload.value("text").toString());
      history.model.add(stored);
      onTheirWay.push_back(
          Frame{"channel_ack", {{"client_msg_id", payload.value("client_msg_id")}, {"message_id", id}}});
      onTheirWay.push_back(Frame{"channel_message", stored});
    };
  }

  void posted() {
    const qint64 id = ++lastId;
    history.model.add(messageJson(id));
    if (socket.connected) onTheirWay.push_back(Frame{"channel_message", messageJson(id)});
  }
  void deliverOne(std::mt19937& random) {
    if (onTheirWay.empty()) return;
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, onTheirWay.size() - 1)(random);
    const Frame frame = onTheirWay[at];
    onTheirWay.erase(onTheirWay.begin() + qsizetype(at));
    socket.deliver(frame.type, frame.payload);
  }
  void replyOne(std::mt19937& random, bool fail) {
    if (history.pending.empty()) return;
    history.release(std::uniform_int_distribution<std::size_t>(0, history.pending.size() - 1)(random), fail);
  }
  // The socket went away: what was on its way is lost.
  void disconnect() {
    socket.connected = false;
    for (const Frame& frame : onTheirWay) {
      if (frame.type == QLatin1String("channel_ack")) lost.insert(frame.payload.value("client_msg_id").toString());
    }
    onTheirWay.clear();
  }
  void reconnect() {
    disconnect();
    socket.connected = true;
    nudge.reconnected();
  }
  void drain() {
    for (int guard = 0; guard < 10'000 && !history.pending.empty(); ++guard) history.release();
  }

  // One run: opened over some history, then `steps` random events, then everything settles.
  void run(quint32 seed, int steps) {
    std::mt19937 random(seed);
    bloc.reset();
    history.pending.clear();
    history.calls.clear();
    history.model.messages.clear();
    history.model.addRange(1, std::uniform_int_distribution<int>(0, 140)(random));
    lastId = history.model.messages.isEmpty() ? 0 : history.model.messages.lastKey();
    history.hold = true;
    onTheirWay.clear();
    socket.sent.clear();
    socket.connected = true;
    made = 0;
    lost.clear();
    make([](ChannelChatPorts& p) {
      p.servers = nullptr;
      p.commands = nullptr;
      p.faces = nullptr;
      p.media = nullptr;
      p.readPositions = nullptr;
      p.unread = nullptr;
    });
    bloc->add(ChannelChatOpened{});
    std::uniform_int_distribution<int> pick(0, 99);
    for (int step = 0; step < steps; ++step) {
      const int roll = pick(random);
      if (roll < 18) {
        posted();
      } else if (roll < 32) {
        if (socket.connected) bloc->add(ChannelChatSendRequested{QStringLiteral("s%1").arg(step), {}, {}});
      } else if (roll < 56) {
        deliverOne(random);
      } else if (roll < 76) {
        replyOne(random, false);
      } else if (roll < 79) {
        replyOne(random, true);
      } else if (roll < 84) {
        bloc->add(ChannelChatOlderRequested{});
      } else if (roll < 88) {
        bloc->add(ChannelChatNewerRequested{});
      } else if (roll < 93) {
        if (!history.model.messages.isEmpty()) {
          const qint64 id = std::uniform_int_distribution<qint64>(1, history.model.messages.lastKey() + 5)(random);
          bloc->add(ChannelChatRevealRequested{id});
        }
      } else if (roll < 97) {
        disconnect();
      } else {
        reconnect();
      }
    }
    // Everything on its way arrives; the socket comes back once more, and the slice is paged out.
    while (!onTheirWay.empty()) deliverOne(random);
    drain();
    reconnect();
    drain();
    if (!bloc->state().ready()) {
      reconnect();
      drain();
    }
    ASSERT_TRUE(bloc->state().ready()) << "seed " << seed;
    for (int guard = 0; guard < 100 && ready().hasNewer; ++guard) {
      bloc->add(ChannelChatNewerRequested{});
      drain();
    }
    for (int guard = 0; guard < 100 && ready().hasMore; ++guard) {
      bloc->add(ChannelChatOlderRequested{});
      drain();
    }
    check(seed);
  }

  void check(quint32 seed) {
    QList<qint64> ids;
    QStringList unacknowledged;
    ready().rows.forEach([&](qsizetype, const RowRef& row) {
      if (row->id) {
        ids << *row->id;
      } else {
        unacknowledged << row->clientMsgId.value_or(QStringLiteral("?"));
      }
    });
    EXPECT_EQ(ids, history.model.messages.keys()) << "seed " << seed;
    // Only a send whose acknowledgement the socket lost stays without id.
    for (const QString& clientId : unacknowledged) {
      EXPECT_TRUE(lost.contains(clientId)) << "seed " << seed << ": " << clientId.toStdString();
    }
    EXPECT_FALSE(ready().hasNewer || ready().hasMore) << "seed " << seed;
  }

  std::vector<Frame> onTheirWay;
  QSet<QString> lost;  // client ids whose acknowledgement the socket lost
  qint64 lastId = 0;
};

TEST_F(ChannelChatInterleavingTest, AThousandInterleavingsEndAsTheServicesHistory) {
  for (quint32 seed = 1; seed <= 1000 && !HasFailure(); ++seed) run(seed, 60);
}

}  // namespace
}  // namespace ravok::servers::test
