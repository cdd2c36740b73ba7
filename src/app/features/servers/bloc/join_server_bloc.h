#pragma once
// Joining a server by its invite code: the code is looked up, the server's name and member count
// are shown, and only a confirmation redeems it. A code of a server the user is in already goes
// straight to joined, without a redeem. A failed lookup or redeem goes back to the code entry
// with its line (the typed code stays in the field). The line is kept as a function of the text
// table, so that it follows the language it is shown in.
//
// Events run concurrently; the steps keep a second lookup or join from being sent while one runs
// (their controls are busy). States compare by identity. Each dialog or page has its own holder.
//
// Main thread.

#include <QString>
#include <functional>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/state_holder.h"
#include "core/network/server_invite_api.h"
#include "features/servers/text_line.h"

namespace ravok::servers {

// What joining asks of the service.
class InviteLookups {
 public:
  virtual ~InviteLookups() = default;
  // Both normalise the code and throw InvalidInviteCode, sending nothing, when it does not.
  virtual QCoro::Task<network::ServerInvitePreview> preview(QString code) = 0;
  virtual QCoro::Task<network::ServerJoinResult> redeem(QString code) = 0;
};

class ServiceInviteLookups final : public InviteLookups {
 public:
  explicit ServiceInviteLookups(network::ServerInviteApi& api) : api_(api) {}
  QCoro::Task<network::ServerInvitePreview> preview(QString code) override { return api_.preview(std::move(code)); }
  QCoro::Task<network::ServerJoinResult> redeem(QString code) override { return api_.redeem(std::move(code)); }

 private:
  network::ServerInviteApi& api_;
};

// The user's own openable server of that id, read afresh; none when not a member.
using MemberOf = std::function<QCoro::Task<std::optional<network::ServerSummary>>(QString serverId)>;

// The line of a failed lookup or join: a code that does not normalise; too many attempts (429,
// with when to try again); an unknown or stale invite (404); else the request's failure line.
QString joinFailureMessage(const l10n::AppLocalizations& texts, const std::exception_ptr& error);

struct JoinServerEntry {
  TextLine failure;  // none in the first entry and after "Not this one"
};
struct JoinServerChecking {};
struct JoinServerReady {
  QString code;  // as typed, not normalised
  network::ServerInvitePreview preview;
};
struct JoinServerJoining {};
struct JoinServerJoined {
  network::ServerJoinResult result;
};
using JoinServerState =
    std::variant<JoinServerEntry, JoinServerChecking, JoinServerReady, JoinServerJoining, JoinServerJoined>;

struct JoinPreviewRequested {
  QString code;
};
struct JoinConfirmed {};
struct JoinRestarted {};
using JoinServerEvent = std::variant<JoinPreviewRequested, JoinConfirmed, JoinRestarted>;

class JoinServerBloc final : public Bloc<JoinServerState, JoinServerEvent> {
 public:
  JoinServerBloc(InviteLookups& invites, MemberOf memberOf, QObject* parent = nullptr);

  // Busy while a lookup or a join runs (and once joined).
  bool busy() const;

 protected:
  EventMode modeOf(const JoinServerEvent&) const override { return EventMode::Concurrent; }
  QCoro::Task<void> handle(JoinServerEvent event) override;

 private:
  QCoro::Task<void> lookUp(QString code);
  QCoro::Task<void> join();
  QCoro::Task<std::optional<network::ServerSummary>> membership(QString serverId);

  InviteLookups& invites_;
  MemberOf memberOf_;
};

}  // namespace ravok::servers
