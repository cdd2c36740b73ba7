/*
 * Builds a role record from a few values for the mention tests; unless told otherwise it has no
 * color, is mentionable and is not the everyone role.
 */
#pragma once
// Server roles for the mention tests.

#include "core/network/server_records.h"

namespace ravok::test {

inline network::Role role(QString id, QString name, std::optional<qint64> color = std::nullopt, qint64 position = 0,
                          bool mentionable = true, bool everyone = false) {
  network::Role r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.color = color;
  r.position = position;
  r.mentionable = mentionable;
  r.isEveryone = everyone;
  return r;
}

}  // namespace ravok::test
