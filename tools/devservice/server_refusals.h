#pragma once
// The refusals the server routes share, and their checks of a caller's permissions and of an
// ordered list of ids. Service thread.

#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include "permission_model.h"
#include "service_core.h"

namespace ravok::devservice {

inline ApiError forbidden() { return ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not allowed here")}; }
inline ApiError ladderRefused() {
  return ApiError{403, QStringLiteral("LADDER_REFUSED"), QStringLiteral("they rank at or above you")};
}
inline ApiError memberGone() {
  return ApiError{404, QStringLiteral("MEMBER_NOT_FOUND"), QStringLiteral("not a member of this server")};
}
inline ApiError channelGone() {
  return ApiError{404, QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("no such channel")};
}

// 403 unless every permission of `needed` is held.
inline void require(PermissionMask held, PermissionMask needed) {
  if ((held & needed) != needed) throw forbidden();
}

// The ids of `field`, which must name each of `expected` exactly once and nothing else; none when
// they do not (a 400 when the field is no list).
inline std::optional<QStringList> sameIdsOnce(const QJsonObject& body, const QString& field,
                                              const QStringList& expected) {
  const QJsonValue list = body.value(field);
  if (!list.isArray()) throw body::invalid(field, QStringLiteral("required list"));
  QStringList ids;
  for (const QJsonValue& id : list.toArray()) ids << id.toString();
  const QSet<QString> named(ids.begin(), ids.end());
  if (ids.size() != expected.size() || named.size() != ids.size() ||
      named != QSet<QString>(expected.begin(), expected.end())) {
    return std::nullopt;
  }
  return ids;
}

}  // namespace ravok::devservice
