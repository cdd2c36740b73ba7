#pragma once
// Access to SFU rooms: a token for a one-to-one call (by conversation) or for a voice channel.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"

namespace ravok::network {

struct ICEServer {
  QStringList urls;
  std::optional<QString> username;
  std::optional<QString> credential;
  static ICEServer fromJson(const QJsonObject& o);
};

struct CallTokenResponse {
  QString livekitUrl;
  QString livekitToken;
  QList<ICEServer> iceServers;
  static CallTokenResponse fromJson(const QJsonObject& o);
};

class VoiceChannelFullException : public std::runtime_error {
 public:
  VoiceChannelFullException() : std::runtime_error("VoiceChannelFullException") {}
};

class VoiceChannelGoneException : public std::runtime_error {
 public:
  VoiceChannelGoneException() : std::runtime_error("VoiceChannelGoneException") {}
};

class CallsApi {
 public:
  explicit CallsApi(ApiClient& api) : api_(api) {}

  QCoro::Task<CallTokenResponse> getToken(QString conversationId);
  QCoro::Task<void> decline(QString callId, QString callerUserId, QString conversationId);

 private:
  ApiClient& api_;
};

class VoiceChannelApi {
 public:
  explicit VoiceChannelApi(ApiClient& api) : api_(api) {}

  // A coded 409 is a full channel, a coded 404 a channel that is gone.
  QCoro::Task<CallTokenResponse> getToken(QString channelId);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
