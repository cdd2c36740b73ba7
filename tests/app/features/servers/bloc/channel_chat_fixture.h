#pragma once
// A text channel's state holder over the fakes of channel_chat_fakes.h, in virtual time, with
// client ids "cid-1", "cid-2", ... in the order they are made. `rows()` writes the thread in one
// line: a server row as its id ("5", "5x" once deleted), an own row without id as its client id in
// brackets ("[cid-1]", "[!cid-1]" once failed), a private answer as "[private]".

#include <gtest/gtest.h>

#include "app/features/servers/channel_chat_fakes.h"
#include "l10n/app_localizations.h"
#include "support/fake_clock.h"
#include "support/fake_sync_faces.h"
#include "support/fake_window_state_source.h"
#include "support/task_helpers.h"

namespace ravok::servers::test {

inline const l10n::AppLocalizations& english() {
  static const auto texts = l10n::AppLocalizations::lookup(QStringLiteral("en"));
  return texts;
}

class ChannelChatFixture : public ::testing::Test {
 protected:
  ChannelChatPorts ports() {
    ChannelChatPorts p(history, socket, tokens);
    p.newId = [this] { return QStringLiteral("cid-%1").arg(++made); };
    p.describer = &describer;
    p.uploads = &uploads;
    p.servers = &servers;
    p.cache = &cache;
    p.faces = &faces;
    p.media = &media;
    p.nudge = &nudge;
    p.commands = &commands;
    p.readPositions = &positions;
    p.unread = &unread;
    p.lifecycle = &window;
    p.onScreen = &screen;
    p.clock = &clock;
    return p;
  }
  void make(std::function<void(ChannelChatPorts&)> adjust = {}) {
    ChannelChatPorts p = ports();
    if (adjust) adjust(p);
    bloc = std::make_unique<ChannelChatBloc>(std::move(p), QStringLiteral("c1"), QStringLiteral("s1"));
    QObject::connect(bloc.get(), &StateHolderBase::stateChanged, [this] { ++emissions; });
  }
  // Made, opened on the history as it is, and ready.
  void open(std::function<void(ChannelChatPorts&)> adjust = {}) {
    if (!bloc) make(std::move(adjust));
    bloc->add(ChannelChatOpened{});
    ASSERT_TRUE(bloc->state().ready());
  }
  const ChannelChatReady& ready() const {
    const ChannelChatReady* r = bloc->state().ready();
    if (!r) throw std::logic_error("not ready");
    return *r;
  }
  QString rows() const {
    QStringList out;
    ready().rows.forEach([&](qsizetype, const RowRef& row) {
      if (row->isPrivate) {
        out << QStringLiteral("[private]");
      } else if (row->id) {
        out << QString::number(*row->id) + (row->isDeleted() ? QStringLiteral("x") : QString());
      } else {
        out << QStringLiteral("[%1%2]").arg(row->failed ? "!" : "", row->clientMsgId.value_or("?"));
      }
    });
    return out.join(u' ');
  }
  // Ids from..to as the line above writes them.
  static QString span(qint64 from, qint64 to) {
    QStringList out;
    for (qint64 id = from; id <= to; ++id) out << QString::number(id);
    return out.join(u' ');
  }
  RowRef row(qint64 id) const {
    const std::optional<qsizetype> at = ready().rows.indexOfId(id);
    if (!at) throw std::logic_error("no such row");
    return ready().rows.at(*at);
  }
  RowRef own(const QString& clientMsgId) const {
    const std::vector<qsizetype> at = ready().rows.indexesOfClientId(clientMsgId);
    if (at.empty()) throw std::logic_error("no such own row");
    return ready().rows.at(at.front());
  }
  QString errorLine() const { return ready().error ? ready().error(english()) : QString(); }

  // Socket frames as the service sends them.
  void live(qint64 id, const QString& from = QStringLiteral("u1"), const QJsonObject& more = {}) {
    history.model.add(messageJson(id, from, {}, more));
    socket.deliver("channel_message", messageJson(id, from, {}, more));
  }
  void ack(const QString& clientMsgId, qint64 id) {
    socket.deliver("channel_ack", QJsonObject{{"client_msg_id", clientMsgId}, {"message_id", id}, {"server_ts", 5}});
  }
  QString sendText(const QString& text, RowRef replyTo = {}) {
    Completer<bool> done;
    bloc->add(ChannelChatSendRequested{text, std::move(replyTo), done});
    if (!done.isCompleted() || !ravok::test::await(done.wait())) return {};
    return socket.last("channel_send").value("client_msg_id").toString();
  }

  ravok::test::FakeClock clock;
  FakeHistory history;
  FakeSocket socket;
  FakeTokens tokens;
  FakeServerReads servers;
  FakeRoleCache cache;
  ravok::test::RecordingFaceDirectory faces;
  FakeMedia media;
  sync::ServerPermissionsNudge nudge;
  FakeCommands commands;
  FakeReadPositions positions;
  sync::CommunityUnreadStore unread;
  ravok::test::FakeWindowStateSource window;
  FakeOnScreen screen;
  FakeDescriber describer;
  FakeUploads uploads;
  int made = 0;
  int emissions = 0;
  std::unique_ptr<ChannelChatBloc> bloc;
};

}  // namespace ravok::servers::test
