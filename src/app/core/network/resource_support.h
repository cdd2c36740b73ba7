#pragma once
// Small helpers the resource clients share.

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "core/base/json_read.h"
#include "core/network/api_client.h"

namespace ravok::network {

// The reply must be a JSON object.
inline QJsonObject replyObject(const ApiReply& reply) { return json::object(reply.data()); }

// An empty reply counts as the empty object; anything else must be one.
inline QJsonObject replyObjectOrEmpty(const ApiReply& reply) {
  const QJsonValue data = reply.data();
  if (data.isNull()) return {};
  return json::object(data);
}

inline QJsonArray jsonArray(const QStringList& items) { return QJsonArray::fromStringList(items); }

template <typename T>
QJsonArray jsonArray(const QList<T>& items) {
  QJsonArray out;
  for (const T& i : items) out.append(i);
  return out;
}

// A shorter name for the escaped id of a REST path.
inline QString seg(const QString& id) { return pathSegment(id); }

}  // namespace ravok::network
