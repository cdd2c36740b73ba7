#pragma once
// Upload and download grants of encrypted attachment blobs, channel attachment grants, and the
// pictures of users, groups and servers. Blob bytes never pass through here: the media layer moves
// them at the addresses the grants name.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/network/api_client.h"

namespace ravok::network {

struct MintedPart {
  qint64 partNumber = 0;  // from 1
  QString url;
};

struct MintedBlob {
  QString storageKey;
  std::optional<QString> uploadUrl;  // an upload in one piece
  std::optional<QString> uploadId;   // an upload in parts
  qint64 partSize = 0;
  QList<MintedPart> parts;
  static MintedBlob fromJson(const QJsonObject& o);
};

struct MintedAttachment {
  QString attachmentId;
  std::optional<QDateTime> expiresAt;  // none when the service gave none
  MintedBlob original;
  std::optional<MintedBlob> thumbnail;
  static MintedAttachment fromJson(const QJsonObject& o);
};

struct UploadedPart {
  qint64 partNumber = 0;
  QString etag;
  QJsonObject toJson() const;
  bool operator==(const UploadedPart&) const = default;
};

struct GrantedBlob {
  QString storageKey;
  QString url;
  static GrantedBlob fromJson(const QJsonObject& o);
};

struct ChannelGrantedBlob {
  QString url;
  QByteArray key;
  static ChannelGrantedBlob fromJson(const QJsonObject& o);
};

struct CopiedAttachment {
  QDateTime expiresAt;
  QString storageKey;
  std::optional<QString> thumbStorageKey;
  static CopiedAttachment fromJson(const QJsonObject& o);
};

class AttachmentApi {
 public:
  explicit AttachmentApi(ApiClient& api) : api_(api) {}

  // `surface` "dm" or "com"; the server id only for "com".
  QCoro::Task<MintedAttachment> mint(QString kind, std::optional<QString> serverId, qint64 size, QString surface,
                                     qint64 thumbSize);
  QCoro::Task<MintedBlob> remintParts(QString attachmentId, QList<qint64> partNumbers);
  QCoro::Task<QDateTime> commit(QString attachmentId, QList<UploadedPart> parts);
  QCoro::Task<void> abandon(QString attachmentId);
  QCoro::Task<QList<GrantedBlob>> grant(QStringList storageKeys);
  QCoro::Task<CopiedAttachment> copy(QString sourceKey, QString sourceThumbKey);

 private:
  ApiClient& api_;
};

class ChannelAttachmentApi {
 public:
  explicit ChannelAttachmentApi(ApiClient& api) : api_(api) {}
  QCoro::Task<QList<ChannelGrantedBlob>> grant(QString channelId, QStringList storageKeys);

 private:
  ApiClient& api_;
};

// Whose picture: a person, a group conversation or a server.
enum class FaceKind { user, group, server };

enum class AvatarFetchStatus { found, notModified, notFound };

struct AvatarFetch {
  AvatarFetchStatus status = AvatarFetchStatus::notFound;
  QByteArray bytes;  // for found
};

class AvatarApi {
 public:
  explicit AvatarApi(ApiClient& api) : api_(api) {}

  // With a stamp, the service answers 304 while the held copy is current.
  QCoro::Task<AvatarFetch> fetchPicture(FaceKind kind, QString id, std::optional<QString> stamp);
  QCoro::Task<void> uploadAvatar(QByteArray jpeg);
  QCoro::Task<void> deleteAvatar();
  // Groups and servers only.
  QCoro::Task<void> uploadIcon(FaceKind kind, QString id, QByteArray jpeg);
  QCoro::Task<void> deleteIcon(FaceKind kind, QString id);

  static QString pathFor(FaceKind kind, const QString& id);
  // Throws std::invalid_argument for a user.
  static QString iconPathFor(FaceKind kind, const QString& id);

 private:
  ApiClient& api_;
};

}  // namespace ravok::network
