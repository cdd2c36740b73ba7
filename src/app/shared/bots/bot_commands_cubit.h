#pragma once
// One bot's commands as its profile lists them, for a bot's card and a server's bot page: read once
// when the view appears (no reload; a failed read stays failed until the view is made again).
// Without a profile reader (no UserApi registered) the list is `unavailable` and never loads.
//
// Main thread. `load` never throws; nothing is emitted once the holder is closed.

#include <QList>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/state_holder.h"
#include "core/network/user_api.h"
#include "core/values/bot_command.h"

namespace ravok::bots {

enum class BotCommandsPhase { loading, ready, failed, unavailable };

struct BotCommandsState {
  BotCommandsPhase phase = BotCommandsPhase::loading;
  QList<BotCommand> commands;
  qint64 commandCount = 0;
  bool operator==(const BotCommandsState&) const = default;
  // A profile may list fewer commands than the bot has.
  qint64 count() const { return std::max<qint64>(commandCount, commands.size()); }
};

class BotCommandsCubit : public Cubit<BotCommandsState> {
  Q_OBJECT
 public:
  // GET /v1/users/{id}/profile.
  using ProfileReader = std::function<QCoro::Task<network::ProfileDoor>(QString userId)>;

  BotCommandsCubit(QString userId, ProfileReader profiles, QObject* parent = nullptr);

  QCoro::Task<void> load();

 private:
  QString userId_;
  ProfileReader profiles_;
};

}  // namespace ravok::bots
