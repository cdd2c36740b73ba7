#pragma once
// The least a server's members holder is asked for until the members screens bring theirs: the
// server it stands for, the caller's permissions there, and voice moves sent to the service. It
// reads no members; a refused move is logged.
//
// Main thread. A move that ends after the holder closed changes nothing.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/server_permissions.h"
#include "features/servers/member_voice_moves.h"

namespace ravok::servers {

class ServerMembersStandIn final : public QObject, public MemberVoiceMoves {
  Q_OBJECT
 public:
  using SendMove = std::function<QCoro::Task<void>(QString serverId, QString userId, QString channelId)>;
  ServerMembersStandIn(QString serverId, std::optional<network::Permissions> permissions, SendMove send,
                       QObject* parent = nullptr);

  const QString& serverId() const { return serverId_; }
  const std::optional<network::Permissions>& permissions() const { return permissions_; }
  bool isClosed() const { return closed_; }
  void close() { closed_ = true; }

  void requestVoiceMove(const QString& userId, const QString& channelId) override;

 private:
  QString serverId_;
  std::optional<network::Permissions> permissions_;
  SendMove send_;
  bool closed_ = false;
};

}  // namespace ravok::servers
