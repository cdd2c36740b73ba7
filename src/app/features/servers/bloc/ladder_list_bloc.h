#pragma once
// What the holders of a server's lists that the role ladder guards (its roles, a channel's
// exceptions) do alike. A load shows placeholders only while nothing is on screen: a reload keeps
// the data there. A read that fails is the state's `error` on a first load or a retry, and only a
// new `actionError` while the data shows, which stays. A write marks `saving` and clears the last
// action error; refused, it reads nothing again (the data stays as before the write); through, it
// reads everything again. Every step checks after each wait that the holder still stands. A
// permission change of the server, or of every server after the socket came back, adds the
// holder's nudge event until it closes. The caller's rank comes from the roster, or, for a caller
// missing from it, from the role the route knew.
//
// Main thread. `State` has `status` (loading, ready, error), `error`, `actionError`,
// `actionErrorSerial` and `saving`.

#include <QList>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/state_holder.h"
#include "core/network/server_records.h"
#include "core/sync/voice_presence.h"
#include "features/servers/role_ladder.h"
#include "features/servers/text_line.h"

namespace ravok::servers {

// The rank of the member `me` on the ladder of `roles`; a caller missing from `members` is the
// owner only when the route said so, and otherwise holds no role.
Rank callerRank(const QList<network::ServerMember>& members, const QString& me, bool routeOwner,
                const QList<network::Role>& roles);

template <typename State, typename Event>
class LadderListBloc : public Bloc<State, Event> {
 public:
  LadderListBloc(QString name, State initial, sync::ServerPermissionsNudge& nudge, const QString& serverId,
                 Event nudged, QObject* parent)
      : Bloc<State, Event>(std::move(name), std::move(initial), parent) {
    nudges_ = nudge.about(serverId, [this, nudged] { this->add(nudged); });
  }

  void close() override {
    nudges_ = Subscription();
    Bloc<State, Event>::close();
  }

 protected:
  using Status = decltype(State::status);

  // The holder's full read: it publishes the ready state, or hands its failure to `readFailed`.
  virtual QCoro::Task<void> read() = 0;

  QCoro::Task<void> load() {
    if (this->state().status != Status::ready) {
      State loading = this->state();
      loading.status = Status::loading;
      this->publishState(std::move(loading));
    }
    co_await read();
  }

  void readFailed(std::exception_ptr failure) {
    State next = this->state();
    if (next.status == Status::ready) {
      next.actionError = failureLine(failure);
      ++next.actionErrorSerial;
    } else {
      next.status = Status::error;
      next.error = failureLine(failure);
    }
    this->publishState(std::move(next));
  }

  QCoro::Task<void> write(std::function<QCoro::Task<void>()> request) {
    QPointer<QObject> self(this);
    State saving = this->state();
    saving.saving = true;
    saving.actionError = {};
    this->publishState(std::move(saving));
    std::exception_ptr failure;
    try {
      co_await request();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
      State failed = this->state();
      failed.saving = false;
      failed.actionError = failureLine(failure);
      ++failed.actionErrorSerial;
      this->publishState(std::move(failed));
      co_return;
    }
    co_await read();
    if (!self) co_return;
    State done = this->state();
    done.saving = false;
    this->publishState(std::move(done));
  }

 private:
  Subscription nudges_;
};

}  // namespace ravok::servers
