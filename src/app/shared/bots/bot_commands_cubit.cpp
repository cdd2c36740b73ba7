/*
 * Reads one bot's profile and publishes its commands as a single state change. The starting phase
 * depends on whether there is a reader; `load` then ends in ready or failed.
 */
#include "shared/bots/bot_commands_cubit.h"

#include <QJsonArray>
#include <QPointer>

#include "core/network/bot_command_records.h"

namespace ravok::bots {

BotCommandsCubit::BotCommandsCubit(QString userId, ProfileReader profiles, QObject* parent)
    : Cubit(QStringLiteral("BotCommandsCubit"),
            BotCommandsState{profiles ? BotCommandsPhase::loading : BotCommandsPhase::unavailable, {}, 0}, parent),
      userId_(std::move(userId)),
      profiles_(std::move(profiles)) {}

QCoro::Task<void> BotCommandsCubit::load() {
  if (!profiles_) co_return;
  QPointer<BotCommandsCubit> self(this);
  // Starting from `failed` means a throw in the read or in the parsing needs no further handling.
  BotCommandsState next{BotCommandsPhase::failed, {}, 0};
  try {
    const network::ProfileDoor profile = co_await profiles_(userId_);
    QJsonArray listed;
    for (const QJsonObject& command : profile.commands) listed.append(command);
    next = BotCommandsState{BotCommandsPhase::ready, network::botCommandsFrom(listed), profile.commandCount};
  } catch (...) {
    // Any failure shows as `failed`.
  }
  // The cubit may be gone once the read returns.
  if (self) setState(std::move(next));
}

}  // namespace ravok::bots
