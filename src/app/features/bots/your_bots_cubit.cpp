/*
 * Awaits calls to the maker's bot service and folds the replies into one held state. The
 * operations keep a QPointer to the holder and test it after an await, since the holder may be
 * destroyed while a call runs. A failed load ends up in the state, while a failed change goes to
 * its caller and leaves the list as it was. Where a key is made, it exists before the call, but
 * its text enters the state only after the service has accepted the verifier.
 */
#include "features/bots/your_bots_cubit.h"

#include <QPointer>

#include "core/base/json_read.h"
#include "core/network/api_exception.h"

namespace ravok::bots {

namespace {

const QString kLimitReached = QStringLiteral("BOT_LIMIT_REACHED");
const QString kRevoked = QStringLiteral("MAKER_REVOKED");

// Swaps in the reply by user id, keeping the order. A reply for a bot no longer in the list
// changes nothing, so an update that finishes after a removal doesn't bring the bot back.
QList<network::MakerBot> replaced(QList<network::MakerBot> bots, const network::MakerBot& reply) {
  for (network::MakerBot& bot : bots) {
    if (bot.userId == reply.userId) bot = reply;
  }
  return bots;
}

}  // namespace

QDebug operator<<(QDebug debug, const ShownSecretKey& key) {
  QDebugStateSaver saver(debug);
  debug.noquote() << key.toString();
  return debug;
}

std::optional<QString> YourBotsState::keyFor(const QString& botId) const {
  if (shownKey && shownKey->botId == botId) return shownKey->text;
  return std::nullopt;
}

// Exception pointers compare by identity, so two loads that fail in the same way still give
// unequal states.
bool YourBotsState::operator==(const YourBotsState& other) const {
  return phase == other.phase && limit == other.limit && revoked == other.revoked && bots == other.bots &&
         failure == other.failure && shownKey == other.shownKey;
}

YourBotsCubit::YourBotsCubit(Services services, QObject* parent)
    : Cubit(QStringLiteral("YourBotsCubit"), YourBotsState{}, parent), services_(std::move(services)) {}

crypto::BotSecretKey YourBotsCubit::makeKey() const {
  if (!services_.secretBytes) return crypto::BotSecretKey::generate();
  QByteArray bytes = services_.secretBytes();
  return crypto::BotSecretKey(crypto::SecretBytes::takeFrom(bytes));
}

// The old failure is cleared before `change` runs, so a failure stays only until the next
// emission, and `load` can still set a new one.
void YourBotsCubit::emitWith(const std::function<void(YourBotsState&)>& change) {
  if (isClosed()) return;
  YourBotsState next = state();
  next.failure = nullptr;
  change(next);
  setState(std::move(next));
}

void YourBotsCubit::stamp(const QList<network::MakerBot>& bots) {
  if (services_.stamp && !bots.isEmpty()) services_.stamp(bots);
}

// Both codes suggest that the held limit or revoked flag is out of date. The reload is launched,
// not awaited, so the caller gets its error without waiting for it.
void YourBotsCubit::reloadIfStale(const std::exception_ptr& error) {
  const std::optional<network::ApiException> refusal = network::apiExceptionOf(error);
  if (!refusal || (refusal->code() != kRevoked && refusal->code() != kLimitReached)) return;
  launch(QStringLiteral("load"), load());
}

QCoro::Task<void> YourBotsCubit::load() {
  QPointer<YourBotsCubit> self(this);
  // Only the phase changes here: the bots, the limit and a shown key stay in the state during the
  // load, and also after a failed one.
  emitWith([](YourBotsState& s) { s.phase = YourBotsPhase::loading; });
  std::optional<network::MakerBots> reply;
  std::exception_ptr failure;
  try {
    reply = co_await services_.api->mine();
  } catch (...) {
    failure = std::current_exception();
  }
  // `self` is tested first because `isClosed` would read a destroyed object.
  if (!self || isClosed()) co_return;
  if (!reply) {
    emitWith([&failure](YourBotsState& s) {
      s.phase = YourBotsPhase::failed;
      s.failure = failure;
    });
    co_return;
  }
  // The approval and the stamps go out before the emission, so they are already delivered when
  // listeners see the new list.
  if (services_.heard) services_.heard(network::MakerApproval{reply->limit, reply->revoked});
  stamp(reply->bots);
  emitWith([&reply](YourBotsState& s) {
    s.phase = YourBotsPhase::ready;
    s.limit = reply->limit;
    s.revoked = reply->revoked;
    s.bots = reply->bots;
  });
}

QCoro::Task<network::MakerBot> YourBotsCubit::create(QString displayName, QString username) {
  QPointer<YourBotsCubit> self(this);
  std::optional<crypto::BotSecretKey> key(makeKey());
  const QString verifier = key->verifierBase64();
  std::optional<network::MakerBot> bot;
  std::exception_ptr failure;
  try {
    bot = co_await services_.api->create(displayName, verifier, username);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!bot) {
    key.reset();
    if (self) reloadIfStale(failure);
    std::rethrow_exception(failure);
  }
  ShownSecretKey shown{bot->userId, key->textFor(bot->userId)};
  key.reset();  // the secret's bytes go here
  // With the holder gone, the caller still gets the bot, but the key text is dropped with this
  // coroutine.
  if (self) {
    stamp({*bot});
    emitWith([&](YourBotsState& s) {
      // With a limit of 3 and two bots held, this append makes three: `atLimit` turns true and
      // `canMake` false.
      s.bots.append(*bot);
      s.shownKey = std::move(shown);
    });
  }
  co_return network::MakerBot(*bot);
}

QCoro::Task<void> YourBotsCubit::update(QString botId, network::BotUpdate change) {
  QPointer<YourBotsCubit> self(this);
  std::optional<network::MakerBot> bot;
  std::exception_ptr failure;
  try {
    bot = co_await services_.api->update(botId, std::move(change));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!bot) {
    if (self) reloadIfStale(failure);
    std::rethrow_exception(failure);
  }
  if (!self) co_return;
  stamp({*bot});
  emitWith([&bot](YourBotsState& s) { s.bots = replaced(s.bots, *bot); });
}

QCoro::Task<void> YourBotsCubit::setPicture(QString botId, QByteArray jpeg) {
  QPointer<YourBotsCubit> self(this);
  std::exception_ptr failure;
  try {
    co_await services_.api->setPicture(botId, std::move(jpeg));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (self) reloadIfStale(failure);
    std::rethrow_exception(failure);
  }
  if (!self) co_return;
  // The upload returns no bot record, so the list is read again. The phase is left alone, so a
  // ready list doesn't go back to loading.
  std::optional<network::MakerBots> reply;
  try {
    reply = co_await services_.api->mine();
  } catch (...) {
    co_return;  // the picture is saved; the list catches up at the next load
  }
  if (!self) co_return;
  stamp(reply->bots);
  emitWith([&reply](YourBotsState& s) {
    s.limit = reply->limit;
    s.revoked = reply->revoked;
    s.bots = reply->bots;
  });
}

QCoro::Task<void> YourBotsCubit::newSecretKey(QString botId) {
  QPointer<YourBotsCubit> self(this);
  std::optional<crypto::BotSecretKey> key(makeKey());
  const QString verifier = key->verifierBase64();
  std::optional<network::MakerBot> bot;
  std::exception_ptr failure;
  try {
    bot = co_await services_.api->newSecretKey(botId, verifier);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!bot) {
    key.reset();
    if (self) reloadIfStale(failure);
    std::rethrow_exception(failure);
  }
  ShownSecretKey shown{bot->userId, key->textFor(bot->userId)};
  key.reset();
  if (!self) co_return;
  // There is one slot for a shown key, so this text replaces an earlier one, even another bot's.
  emitWith([&](YourBotsState& s) {
    s.bots = replaced(s.bots, *bot);
    s.shownKey = std::move(shown);
  });
}

QCoro::Task<void> YourBotsCubit::remove(QString botId) {
  QPointer<YourBotsCubit> self(this);
  // An error leaves through this await, so the bot and its key text are dropped only after the
  // service has removed it.
  co_await services_.api->remove(botId);
  if (!self) co_return;
  emitWith([&botId](YourBotsState& s) {
    s.bots.removeIf([&botId](const network::MakerBot& bot) { return bot.userId == botId; });
    if (s.shownKey && s.shownKey->botId == botId) s.shownKey.reset();
  });
}

void YourBotsCubit::forgetKey(const QString& botId) {
  // The id is compared so that a call for one bot can't clear a key shown for another. Returning
  // early also avoids an emission that would clear the failure.
  if (isClosed() || !state().shownKey || state().shownKey->botId != botId) return;
  emitWith([](YourBotsState& s) { s.shownKey.reset(); });
}

QString makerRefusalLine(const l10n::AppLocalizations& texts, const std::exception_ptr& error,
                         std::optional<qint64> limit, std::optional<QString> username) {
  const std::optional<network::ApiException> refusal = network::apiExceptionOf(error);
  // Without a refusal the code is empty and matches none of the cases below, so `refusal` is set
  // wherever its details are read.
  const QString code = refusal ? refusal->code().value_or(QString()) : QString();
  if (code == kLimitReached) {
    const QJsonValue given = refusal->details().value(QLatin1String("limit"));
    // The service's own number wins over the caller's: 5 in the details and 3 passed in gives 5,
    // no number in the details gives 3, and neither gives 0.
    const qint64 n = given.isDouble() ? json::toInteger(given) : limit.value_or(0);
    return texts.count("botLimitReached", int(n));
  }
  if (code == kRevoked) return texts.text("botMakerRevoked");
  if (code == QLatin1String("USERNAME_TAKEN") && username) return texts.text("botUsernameTaken").arg(*username);
  return network::apiFailureLine(texts, error);
}

}  // namespace ravok::bots
