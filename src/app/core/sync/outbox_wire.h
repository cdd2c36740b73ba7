#pragma once
// The two records an outbox row keeps as its ciphertext column (UTF-8 JSON text), the one place
// they are written and read. A direct record holds every target device's sealed bytes and the
// plaintext payload (to seal it again for a changed device set); a sender-key record holds the
// sender-key message and the plain hand-out of its key (to hand it to devices found later). Both
// stay in the local store: what leaves it is the frames built from them, which carry neither
// plaintext.
//
// Pure functions; any thread. A record that does not read back fails with OutboxWireError.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <variant>

#include "core/keys/sender_key_manager.h"
#include "core/network/ws_messages.h"

namespace ravok::sync {

class OutboxWireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DirectWire {
  QList<network::WsRecipientPayload> recipients;
  std::optional<QByteArray> payload;
  QStringList addressedTo;
  bool change = false;
  bool operator==(const DirectWire&) const = default;
};

struct SenderKeyWire {
  bool secret = false;
  QString ciphertext;  // base64 of the sender-key message
  QString keyHandOut;  // base64 of the plain hand-out
  QList<crypto::WsSenderKeyTarget> targets;
  bool change = false;

  crypto::MessageScopeKind scopeKind() const {
    return secret ? crypto::MessageScopeKind::secret : crypto::MessageScopeKind::group;
  }
  QByteArray encode() const;
  // The "sender_key" object of a record.
  static SenderKeyWire decode(const QJsonObject& senderKey, bool change);
  bool operator==(const SenderKeyWire&) const = default;
};

using OutboxWire = std::variant<DirectWire, SenderKeyWire>;

// {"recipients", "payload", "addressed_to"[, "change": true]} in this order.
QString directWireJson(const QStringList& addressedTo, const std::optional<QByteArray>& payload,
                       const QList<network::WsRecipientPayload>& recipients, bool change);
// "outbox payload" for bytes that are not a JSON object, "outbox recipients" for an object with
// neither record; a missing or mistyped field fails too.
OutboxWire decodeOutboxWire(const QByteArray& bytes);
bool isChangeNote(const OutboxWire& wire);

// The frames the service accepts for a sender-key record: the socket layer's split by user.
QList<network::SenderKeyFrame> framesOf(const QString& messageId, const QString& scopeId, const SenderKeyWire& wire);

}  // namespace ravok::sync
