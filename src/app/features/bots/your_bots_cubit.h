#pragma once
// The "Your bots" area's state: the signed-in maker's bots, the maker's limit and revoked flag, the
// phase of the last load, and a freshly made secret key text shown once. Every change goes through
// the maker's bot client and the state follows the service's replies, never ahead of them; each
// emission is computed from the state current at that moment, so overlapping operations keep each
// other's results (a bot made here survives an update of another bot that finishes later).
//
// Secret keys are made here alone: 32 random bytes, of which only the verifier leaves the device;
// the bytes are wiped once the verifier and the text are built. The key text lives only in
// `shownKey`, in memory, and is written to no store, file or log (`ShownSecretKey`'s text form
// names the bot only).
//
// Main thread. `load` never throws (a failure is kept in the state); the changes throw the call's
// error, after a reload when its code is "MAKER_REVOKED" or "BOT_LIMIT_REACHED". Nothing is emitted
// once the holder is closed.

#include <QDebug>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/state_holder.h"
#include "core/crypto/bot_secret_key.h"
#include "core/network/bot_api.h"
#include "core/network/user_api.h"
#include "l10n/app_localizations.h"

namespace ravok::bots {

enum class YourBotsPhase { loading, ready, failed };

struct ShownSecretKey {
  QString botId;
  QString text;  // the whole key text; never logged
  bool operator==(const ShownSecretKey&) const = default;
  // "ShownSecretKey(<bot id>)".
  QString toString() const { return QStringLiteral("ShownSecretKey(%1)").arg(botId); }
};
QDebug operator<<(QDebug debug, const ShownSecretKey& key);

struct YourBotsState {
  YourBotsPhase phase = YourBotsPhase::loading;
  qint64 limit = 0;
  bool revoked = false;
  QList<network::MakerBot> bots;
  std::exception_ptr failure;
  std::optional<ShownSecretKey> shownKey;

  bool atLimit() const { return bots.size() >= limit; }
  bool canMake() const { return !revoked && bots.size() < limit; }
  // The shown key's text when it belongs to the bot.
  std::optional<QString> keyFor(const QString& botId) const;
  bool operator==(const YourBotsState& other) const;
};

// What the holder needs of the maker's bot client (BotApi in the app; a fake in tests).
class MakerBotsPort {
 public:
  virtual ~MakerBotsPort() = default;
  virtual QCoro::Task<network::MakerBots> mine() = 0;
  virtual QCoro::Task<network::MakerBot> create(QString displayName, QString secretVerifier, QString username) = 0;
  virtual QCoro::Task<network::MakerBot> update(QString id, network::BotUpdate change) = 0;
  virtual QCoro::Task<void> setPicture(QString id, QByteArray jpeg) = 0;
  virtual QCoro::Task<network::MakerBot> newSecretKey(QString id, QString secretVerifier) = 0;
  virtual QCoro::Task<void> remove(QString id) = 0;
};

class ApiMakerBots final : public MakerBotsPort {
 public:
  explicit ApiMakerBots(network::BotApi& api) : api_(api) {}
  QCoro::Task<network::MakerBots> mine() override { return api_.mine(); }
  QCoro::Task<network::MakerBot> create(QString displayName, QString verifier, QString username) override {
    return api_.create(std::move(displayName), std::move(verifier), std::move(username));
  }
  QCoro::Task<network::MakerBot> update(QString id, network::BotUpdate change) override {
    return api_.update(std::move(id), std::move(change));
  }
  QCoro::Task<void> setPicture(QString id, QByteArray jpeg) override {
    return api_.setPicture(std::move(id), std::move(jpeg));
  }
  QCoro::Task<network::MakerBot> newSecretKey(QString id, QString verifier) override {
    return api_.newSecretKey(std::move(id), std::move(verifier));
  }
  QCoro::Task<void> remove(QString id) override { return api_.remove(std::move(id)); }

 private:
  network::BotApi& api_;
};

class YourBotsCubit : public Cubit<YourBotsState> {
  Q_OBJECT
 public:
  struct Services {
    MakerBotsPort* api = nullptr;
    // MakerApprovalStore::heard.
    std::function<void(const network::MakerApproval&)> heard;
    // The face directory's stamping of many users in one call (none without a directory).
    std::function<void(const QList<network::MakerBot>&)> stamp;
    // 32 random bytes; the cryptographic source unless a test gives its own.
    std::function<QByteArray()> secretBytes;
  };

  explicit YourBotsCubit(Services services, QObject* parent = nullptr);

  QCoro::Task<void> load();
  QCoro::Task<network::MakerBot> create(QString displayName, QString username);
  QCoro::Task<void> update(QString botId, network::BotUpdate change);
  QCoro::Task<void> setPicture(QString botId, QByteArray jpeg);
  QCoro::Task<void> newSecretKey(QString botId);
  QCoro::Task<void> remove(QString botId);
  void forgetKey(const QString& botId);

 private:
  // A fresh secret of 32 bytes (wiped when the key goes).
  crypto::BotSecretKey makeKey() const;
  void reloadIfStale(const std::exception_ptr& error);
  void emitWith(const std::function<void(YourBotsState&)>& change);
  void stamp(const QList<network::MakerBot>& bots);

  Services services_;
};

// The line shown to the maker for a failed call: the limit, the switched-off line, a taken name
// (when `username` is given), else the general line of the error.
QString makerRefusalLine(const l10n::AppLocalizations& texts, const std::exception_ptr& error,
                         std::optional<qint64> limit = std::nullopt, std::optional<QString> username = std::nullopt);

}  // namespace ravok::bots
