#pragma once
// What the server tests of the loopback service share: signed-in cores with their sockets open,
// joining by invite, and asking as a core's clients do what a member may do and see. Main thread;
// waits on the event loop.

#include <QJsonArray>
#include <QUuid>

#include "core/network/server_api.h"
#include "service_fixture.h"
#include "signed_up_core.h"
#include "support/task_helpers.h"
#include "sync_core.h"

namespace ravok::devservice::test {

class ServersTest : public ServiceTest {
 protected:
  // A new account's core, signed in with its socket open.
  std::unique_ptr<SyncCore> member(const QString& name) {
    auto core = signedUpCore(*service, name + QStringLiteral("@example.com"), name);
    EXPECT_TRUE(core->start());
    return core;
  }
  void join(SyncCore& core, const QString& serverId) {
    const QString code = service->inviteCode(serverId);
    EXPECT_TRUE(ravok::test::await(core.invites->redeem(code)).joined);
  }

  // The answer to a send or command of `clientId`: "ack" (for a command "command_ack"), or the
  // refusal's code; empty when none came.
  static QString outcome(SyncCore& core, const QString& clientId, int timeoutMs = 5000) {
    QString found;
    ravok::test::waitUntil(
        [&] {
          for (qsizetype i = 0; i < core.events.size(); ++i) {
            const network::WsEvent& e = core.events[i];
            if (!e.payload) continue;
            const bool mine = e.payload->value("client_msg_id").toString() == clientId ||
                              e.payload->value("client_cmd_id").toString() == clientId;
            if (!mine) continue;
            if (e.type == QLatin1String("channel_ack")) {
              found = QStringLiteral("ack");
            } else if (e.type == QLatin1String("command_ack")) {
              found = QStringLiteral("command_ack");
            } else if (e.type == QLatin1String("error")) {
              found = e.payload->value("code").toString();
            } else {
              continue;
            }
            core.events.removeAt(i);
            return true;
          }
          return false;
        },
        timeoutMs);
    return found;
  }
  // Sends a text into a channel as the app does; "ack" or the refusal's code.
  static QString post(SyncCore& core, const QString& channelId, const QString& text = QStringLiteral("hello")) {
    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    core.ws->sendChannelMessage(channelId, clientId, text);
    return outcome(core, clientId);
  }
  // Waits for an event of `type` whose payload holds `value` under `key`, and takes it.
  static std::optional<QJsonObject> heard(SyncCore& core, const QString& type, const QString& key,
                                          const QJsonValue& value, int timeoutMs = 5000) {
    std::optional<QJsonObject> found;
    ravok::test::waitUntil(
        [&] {
          for (qsizetype i = 0; i < core.events.size(); ++i) {
            const network::WsEvent& e = core.events[i];
            if (e.type != type || !e.payload || e.payload->value(key) != value) continue;
            found = core.events.takeAt(i).payload;
            return true;
          }
          return false;
        },
        timeoutMs);
    return found;
  }

  static std::optional<network::Permissions> serverPermissions(SyncCore& core, const QString& serverId) {
    for (const network::ServerSummary& s : ravok::test::await(core.servers->listServers())) {
      if (s.id == serverId) return s.permissions;
    }
    return std::nullopt;
  }
  // The channel as the core's list has it; none when it is not listed.
  static std::optional<network::ChannelSummary> listed(SyncCore& core, const QString& serverId,
                                                       const QString& channelId) {
    for (const network::ChannelSummary& c : ravok::test::await(core.servers->listChannels(serverId))) {
      if (c.id == channelId) return c;
    }
    return std::nullopt;
  }
  static network::Role makeRole(SyncCore& by, const QString& serverId, const QString& name,
                                network::Permissions permissions) {
    return ravok::test::await(by.servers->createRole(serverId, name, std::nullopt, permissions, false, false));
  }
  static network::Role everyoneOf(SyncCore& core, const QString& serverId) {
    for (const network::Role& r : ravok::test::await(core.servers->listRoles(serverId))) {
      if (r.isEveryone) return r;
    }
    return {};
  }
  static network::Permissions all() {
    network::Permissions out;
    for (network::Permission p : network::kAllPermissions) out = out.with(p);
    return out;
  }
};

}  // namespace ravok::devservice::test
