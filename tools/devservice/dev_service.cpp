#include "dev_service.h"

#include <sodium.h>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include "blob_store.h"
#include "http_front.h"
#include "relay.h"
#include "service_core.h"
#include "sfu.h"

namespace ravok::devservice {
namespace {

// A failed read and an empty file both give empty bytes, so only `error` tells them apart. It is
// left untouched on success.
QByteArray readFile(const QString& path, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    return {};
  }
  return file.readAll();
}

// The server's side of TLS from its PEM files; nullopt (with `error`) when they do not make one.
std::optional<QSslConfiguration> serverTls(const QString& certificateFile, const QString& keyFile, QString& error) {
  // The checks after each read look at `error` alone, so it must come in empty; start() clears
  // error_ before anything can get here.
  const QList<QSslCertificate> chain = QSslCertificate::fromData(readFile(certificateFile, error), QSsl::Pem);
  if (!error.isEmpty()) return std::nullopt;
  const QByteArray keyPem = readFile(keyFile, error);
  if (!error.isEmpty()) return std::nullopt;
  // QSslKey needs the algorithm named beforehand and is null when the PEM does not fit it, so EC
  // is tried first and RSA second.
  QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
  if (key.isNull()) key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
  if (chain.isEmpty() || key.isNull()) {
    error = chain.isEmpty() ? QStringLiteral("%1 holds no PEM certificate").arg(certificateFile)
                            : QStringLiteral("%1 holds no EC or RSA private key in PEM").arg(keyFile);
    return std::nullopt;
  }
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificateChain(chain);
  configuration.setPrivateKey(key);
  return configuration;
}

}  // namespace

// Nothing is opened or listened on until start(). The clock is not owned and must outlive the
// service.
DevService::DevService(DevServiceOptions options, Clock& clock, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(clock) {}

DevService::~DevService() { stop(); }

// Calling it while running changes nothing and returns true. On failure it returns false with the
// reason in error_, and the steps after the core is made call stop() first, so a later start()
// begins from nothing.
bool DevService::start() {
  if (isRunning()) return true;
  error_.clear();
  // sodium_init() returns 1 when the library was already set up, as on a second start(), so only a
  // negative result is a failure.
  if (sodium_init() < 0) {
    error_ = QStringLiteral("libsodium could not start");
    return false;
  }
  try {
    // An exception from opening the database or building the core ends here as error_ text; core_
    // is then still null, so there is nothing to take down.
    core_ = std::make_unique<ServiceCore>(options_, clock_, std::make_unique<SqliteDb>(options_.dataFile));
    core_->setMailFails(mailFails_);
  } catch (const std::exception& e) {
    error_ = QString::fromUtf8(e.what());
    return false;
  }
  std::optional<QSslConfiguration> tls;
  // Naming either file asks for TLS. With just one of them named, reading the other fails and
  // start() fails too, rather than falling back to plain HTTP.
  if (!options_.tlsCertificateFile.isEmpty() || !options_.tlsKeyFile.isEmpty()) {
    tls = serverTls(options_.tlsCertificateFile, options_.tlsKeyFile, error_);
    if (!tls) {
      stop();
      return false;
    }
  }
  QString blobFolder = options_.blobFolder;
  // Without a configured folder, blobs live in a temporary one that QTemporaryDir removes when
  // stop() drops it, so they do not survive a restart.
  if (blobFolder.isEmpty()) {
    blobTemporary_ = std::make_unique<QTemporaryDir>();
    blobFolder = blobTemporary_->path();
  }
  blobs_ = std::make_unique<BlobStore>(blobFolder, clock_, tls);
  if (!blobs_->listen()) {
    error_ = QStringLiteral("the blob store cannot listen");
    stop();
    return false;
  }
  core_->setBlobStore(blobs_.get());
  relay_ = std::make_unique<Relay>(*core_);
  // The core is made before the relay, so it gets its way to the relay afterwards. These callbacks
  // use relay_ without a check and may run only while it exists.
  core_->onDeviceRevoked = [this](qint64 deviceId) { relay_->closeDevice(deviceId, QStringLiteral("revoked")); };
  core_->onDevicesChanged = [this](const QString& userId) { relay_->announceDevices(userId); };
  core_->onEvent = [this](const QStringList& users, const QString& type, const QJsonObject& payload, bool kept) {
    relay_->tellUsers(users, type, payload, kept);
  };
  core_->onPresenceShown = [this](const QString& userId) { relay_->retellPresence(userId); };
  core_->onFriendshipChanged = [this](const QString& a, const QString& b, bool ended) {
    relay_->friendshipChanged(a, b, ended);
  };
  core_->onSuspended = [this](const QString& userId) { relay_->closeUser(userId, QStringLiteral("suspended")); };
  core_->letBotGo = [this](const QString& botId) { relay_->letBotGo(botId); };
  core_->onPrekeysLow = [this](qint64 deviceId) {
    relay_->sendToDevice(deviceId, QJsonObject{{"type", "prekeys_low"}, {"payload", QJsonObject{}}});
  };
  sfu_ = std::make_unique<Sfu>(clock_);
  // The SFU shares the service's port, and so its TLS.
  core_->sfu.url = [this, secure = tls.has_value()] {
    // port() is asked on each call because front_ does not exist yet when this is set and port()
    // would still be 0. `secure` is captured as a plain bool since `tls` itself is moved into the
    // front below.
    return QStringLiteral("%1://127.0.0.1:%2").arg(secure ? "wss" : "ws").arg(port());
  };
  core_->sfu.sign = [this](const QString& identity, const QString& room, qint64 expiresAtMs) {
    return sfu_->signToken(identity, room, expiresAtMs);
  };
  core_->sfu.occupancy = [this](const QString& room) { return sfu_->occupancy(room); };
  core_->voice.channelOf = [this](const QString& serverId, const QString& userId) {
    return relay_->voiceChannelOf(serverId, userId);
  };
  core_->voice.move = [this](const QString& userId, const QString& to, const QString& by) {
    relay_->moveVoice(userId, to, by);
  };
  core_->voice.disconnect = [this](const QString& userId, const QString& by) {
    // The channels are noted before the disconnect, while the relay still lists the user in them;
    // evictLater() needs them to find the SFU rooms.
    const QStringList channels = relay_->voiceChannelsOf(userId);
    relay_->disconnectVoice(userId, by);
    evictLater(userId, channels);
  };
  core_->voice.retell = [this](const QString& channelId) {
    relay_->tellVoiceRoster(channelId);
    enforceVoiceMutes(channelId);
  };
  relay_->voicePublishing = [this](const QString& channelId, const QString& userId) {
    const Sfu::Publishing publishing = sfu_->publishingOf(QStringLiteral("voice:") + channelId, userId);
    return std::pair(publishing.sharing, publishing.camera);
  };
  // After the SFU's own turn: its state is whole again by then.
  connect(
      sfu_.get(), &Sfu::publicationsChanged, this,
      [this](const QString& room) {
        // Voice rooms are named "voice:" plus the channel id, so "voice:c1" loses six characters
        // and gives "c1". Changes in other rooms are ignored here.
        if (!room.startsWith(QLatin1String("voice:"))) return;
        const QString channelId = room.mid(6);
        relay_->retellVoiceRosterIfChanged(channelId);
        enforceVoiceMutes(channelId);
      },
      Qt::QueuedConnection);
  core_->voice.closed = [this](const QString& channelId, const QString& serverId, const QStringList& viewers) {
    relay_->voiceChannelClosed(channelId, serverId, viewers);
    sfu_->deleteRoom(QStringLiteral("voice:") + channelId);
  };
  // The front comes last, so the callbacks are all in place before the first request can arrive.
  front_ = std::make_unique<HttpFront>(*core_, *relay_, *sfu_, std::move(tls));
  if (!front_->listenOn(options_.port)) {
    error_ = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(options_.port);
    stop();
    return false;
  }
  return true;
}

// The order matters: the front was built on the other parts and goes first, the blob store
// outlives the core that was given a bare pointer to it, and the temporary folder goes after the
// store that uses it. Calling it when nothing runs does no harm.
void DevService::stop() {
  front_.reset();
  sfu_.reset();
  relay_.reset();
  core_.reset();
  blobs_.reset();
  blobTemporary_.reset();
}

// The front is made last and dropped first, so its presence means the other parts are there as
// well.
bool DevService::isRunning() const { return front_ != nullptr; }

quint16 DevService::port() const { return front_ ? front_->port() : 0; }

QUrl DevService::baseUrl() const {
  const bool tls = !options_.tlsCertificateFile.isEmpty();
  return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(port()));
}

QString DevService::mailedCode(const QString& email) const { return core_ ? core_->mailedCode(email) : QString(); }

// The limit is also kept in options_, from which the next start() builds its core, so it holds
// whether it is set before, during or between runs.
void DevService::setDeviceLimit(int limit) {
  options_.deviceLimit = limit;
  if (core_) core_->setDeviceLimit(limit);
}

// This is not part of the options; start() hands mailFails_ to each new core separately.
void DevService::setMailFails(bool fails) {
  mailFails_ = fails;
  if (core_) core_->setMailFails(fails);
}

QString DevService::userIdOf(const QString& email) const { return core_ ? core_->userIdOf(email) : QString(); }

// The core gets the end time before the sockets close, so it is in place when a client reacts to
// the close. Five seconds become now + 5000 ms, and widening to qint64 first keeps a large count
// from overflowing int.
void DevService::cutSockets(const QString& userId, int seconds) {
  if (!core_) return;
  core_->cutSockets(userId, core_->clock().nowMs() + qint64(seconds) * 1000);
  relay_->closeUser(userId, QStringLiteral("cut"));
}

// Moves the expiry of the access tokens on all the user's devices to now. The rows stay, and
// tokens of other kinds keep their expiry.
void DevService::expireAccessTokens(const QString& userId) {
  if (!core_) return;
  core_->db()
      .prepare(
          "UPDATE tokens SET expires_at = ? WHERE kind = 'access' AND device_id IN (SELECT id FROM devices WHERE "
          "user_id = ?)")
      .bind(1, core_->clock().nowMs())
      .bind(2, userId)
      .run();
}

void DevService::suspendAccount(const QString& userId, const QString& reason) {
  if (core_) core_->suspend(userId, reason);
}

void DevService::liftSuspension(const QString& userId) {
  if (core_) core_->liftSuspension(userId);
}

std::optional<QString> DevService::voipPushTokenOf(qint64 deviceId) const {
  return core_ ? core_->voipPushTokenOf(deviceId) : std::nullopt;
}

void DevService::requireAppVersion(const QString& minimum, const QString& updateUrl) {
  if (core_) core_->requireAppVersion(minimum, updateUrl);
}

void DevService::throttle(const QString& method, const QString& route, int retryAfterSeconds, const QString& code) {
  if (core_) core_->throttle(method, route, retryAfterSeconds, code);
}

void DevService::clearThrottles() {
  if (core_) core_->clearThrottles();
}

// The join counts only unacknowledged deliveries with a row in `messages`; those found in
// `secret_messages` alone appear in keptMessageIdsFor() but not here. COUNT gives a row even when
// nothing matches, so next() needs no check.
int DevService::pendingMessagesFor(qint64 deviceId) const {
  if (!core_) return 0;
  auto q = core_->db().prepare(
      "SELECT COUNT(*) FROM deliveries d JOIN messages m ON m.id = d.message_id WHERE d.device_id = ? AND d.acked = 0");
  q.bind(1, deviceId).next();
  return static_cast<int>(q.integer(0));
}

// Ids come in delivery order. A delivery whose message is gone from both tables is left out.
QStringList DevService::keptMessageIdsFor(qint64 deviceId) const {
  QStringList ids;
  if (!core_) return ids;
  auto q = core_->db().prepare(
      "SELECT d.message_id FROM deliveries d WHERE d.device_id = ? AND d.acked = 0 AND (d.message_id IN "
      "(SELECT id FROM messages) OR d.message_id IN (SELECT message_id FROM secret_messages)) ORDER BY d.seq");
  q.bind(1, deviceId);
  while (q.next()) ids.append(q.text(0));
  return ids;
}

// Empty once the account is deleted, since purgeAccount() drops these rows; channel messages are
// in another table and are not listed.
QStringList DevService::messageIdsFrom(const QString& userId) const {
  QStringList ids;
  if (!core_) return ids;
  auto q = core_->db().prepare("SELECT id FROM messages WHERE sender_user = ? ORDER BY rowid");
  q.bind(1, userId);
  while (q.next()) ids.append(q.text(0));
  return ids;
}

void DevService::refuseNextSends(qint64 deviceId, const QString& code, int count,
                                 std::optional<int> retryAfterSeconds) {
  // ScriptedRefusal takes its fields in another order than the parameters here: the count comes
  // last.
  if (core_) core_->refuseSends(deviceId, ServiceCore::ScriptedRefusal{code, retryAfterSeconds, count});
}

void DevService::setGroupLimits(const GroupLimits& limits) {
  options_.groupLimits = limits;
  if (core_) core_->setGroupLimits(limits);
}

void DevService::setPeopleLimits(const PeopleLimits& limits) {
  options_.peopleLimits = limits;
  if (core_) core_->setPeopleLimits(limits);
}

void DevService::markAsBot(const QString& userId) {
  if (core_) core_->markAsBot(userId);
}

void DevService::tellPermissionsChanged(const QString& serverId) {
  if (relay_) relay_->tellPermissionsChanged(serverId);
}

void DevService::shuffleDeliveries(qint64 deviceId, std::optional<quint32> seed) {
  if (relay_) relay_->shuffleDeliveries(deviceId, seed);
}

// Skips the password and "OWNS_SERVERS" checks, which sit in deleteOwnAccount(). The caller must
// see to it that the user owns no server, because purgeAccount() leaves `servers.owner_id` as it
// is.
void DevService::deleteAccount(const QString& userId) {
  if (core_) core_->deleteAccount(userId);
}

// A bot has one maker and the last call wins. The entry decides which bots deletionFacts() lists
// and which are deleted along with the maker.
void DevService::setBotMaker(const QString& botId, const QString& makerId) {
  if (core_) core_->setBotMaker(botId, makerId);
}

// Entries read "table.column=rows". After a deletion "users.id=1" remains for the bare row; its
// e-mail "deleted:<id>" does not count, as only values equal to the whole id match.
QStringList DevService::holdingsOf(const QString& userId) const {
  return core_ ? core_->holdingsOf(userId) : QStringList();
}

// While on, sendFeedback() answers 429 before it looks at the body. The flag is kept only in the
// core, so setting it before start() has no effect.
void DevService::setFeedbackLimited(bool limited) {
  if (core_) core_->setFeedbackLimited(limited);
}

// One line per entry, oldest first, as type, version, platform and words: "bug 1.4 linux it
// froze".
QStringList DevService::feedbackOf(const QString& userId) const {
  return core_ ? core_->feedbackOf(userId) : QStringList();
}

// A forwarded "hi" is listed as "[fwd] hi", so a test can tell it from one that was typed.
QStringList DevService::channelTexts(const QString& channelId) const {
  QStringList texts;
  if (!core_) return texts;
  auto q = core_->db().prepare("SELECT text, forwarded FROM channel_messages WHERE channel_id = ? ORDER BY id");
  q.bind(1, channelId);
  while (q.next()) texts.append((q.integer(1) != 0 ? QStringLiteral("[fwd] ") : QString()) + q.text(0));
  return texts;
}

}  // namespace ravok::devservice

namespace ravok::devservice {

// Valid only after a successful start(); the reference dies with stop().
BlobStore& DevService::blobStore() { return *blobs_; }

QString DevService::setPicture(const QString& kind, const QString& id, const QByteArray& bytes) {
  return core_ ? core_->setPicture(kind, id, bytes) : QString();
}

void DevService::expireBlob(const QString& storageKey) {
  if (core_) core_->expireBlob(storageKey);
}

QStringList DevService::attachmentLog() const { return core_ ? core_->attachmentLog() : QStringList(); }

// Removes the row directly in the database, so this call sends no event and does not go through
// voice.closed.
void DevService::deleteChannel(const QString& channelId) {
  if (core_) core_->db().prepare("DELETE FROM channels WHERE id = ?").bind(1, channelId).run();
}

// Null while stopped. Each start() makes a new one, so the pointer must not be kept across a
// restart.
Sfu* DevService::sfu() const { return sfu_.get(); }

void DevService::takeDownServer(const QString& serverId, const QString& reason) {
  if (core_) core_->takeDownServer(serverId, reason);
}

// Brings the SFU in line with the server's mute list for everyone now in the channel's room. It
// runs on each voice retell and each change of published tracks, so a muted user who starts a new
// microphone is caught too; a repeated run changes nothing.
void DevService::enforceVoiceMutes(const QString& channelId) {
  const std::optional<ServerModel> server = core_->serverOfChannel(channelId);
  if (!server || !sfu_) return;
  const QString room = QStringLiteral("voice:") + channelId;
  QSet<QString> users;
  // An identity starts with the user id up to the first colon, so "u1:7" gives "u1". The set keeps
  // a user with several identities from being handled more than once.
  for (const QString& identity : sfu_->identitiesIn(room)) users.insert(identity.section(QLatin1Char(':'), 0, 0));
  for (const QString& user : users) {
    auto q = core_->db().prepare("SELECT 1 FROM voice_mutes WHERE server_id = ? AND user_id = ?");
    q.bind(1, server->id()).bind(2, user);
    const bool muted = q.next();
    for (const QString& microphone : sfu_->publishingOf(room, user).microphones) {
      // Only tracks this service silenced are given back: tests set hostilities of their own.
      if (muted && !silencedMicrophones_.contains(microphone)) {
        SfuHostility drop;
        // One in every one is dropped, so nothing of the track gets through while it stays
        // published.
        drop.dropEvery = 1;
        sfu_->setHostility(room, microphone, drop);
        silencedMicrophones_.insert(microphone);
      } else if (!muted && silencedMicrophones_.remove(microphone)) {
        sfu_->setHostility(room, microphone, SfuHostility{});
      }
    }
  }
}

// Two seconds after a disconnect, removes the user's remaining identities from the SFU rooms of
// these channels, unless the relay shows the user back in the channel by then.
void DevService::evictLater(const QString& userId, const QStringList& channels) {
  if (channels.isEmpty()) return;
  // Timers that have already fired are cleared out here, so the list does not grow with each
  // disconnect.
  std::erase_if(evictions_, [](const TimerHandle& eviction) { return !eviction.isActive(); });
  evictions_.push_back(clock_.singleShot(Millis(2000), [this, userId, channels] {
    // stop() leaves pending evictions in place, so the timer can fire when the parts are already
    // gone.
    if (!sfu_ || !relay_) return;
    for (const QString& channelId : channels) {
      if (relay_->voiceChannelsOf(userId).contains(channelId)) continue;  // joined again meanwhile
      const QString room = QStringLiteral("voice:") + channelId;
      for (const QString& identity : sfu_->identitiesIn(room)) {
        if (identity.section(QLatin1Char(':'), 0, 0) == userId) sfu_->removeParticipant(room, identity);
      }
    }
  }));
}

}  // namespace ravok::devservice
