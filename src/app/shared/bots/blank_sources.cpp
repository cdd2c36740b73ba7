/*
 * Turns ready channel data into the options a command form offers. Members come out of two hashes
 * and a set and need sorting, while roles keep the order they are given in. The id is the value
 * that is kept in each case; the label is only for show.
 */
#include "shared/bots/blank_sources.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "shared/text/text_helpers.h"

namespace ravok::bots {

QString BlankOption::keyText() const {
  // The type is checked first because QVariant would turn a bool into "true" or "false".
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
  return value.toString();
}

QList<BlankOption> memberOptions(const QHash<QString, QString>& shownNames, const QHash<QString, QString>& usernames,
                                 const QSet<QString>& botIds) {
  // Each label is folded once and kept beside its option, so the sort does not fold again at every
  // comparison.
  QList<std::pair<QString, BlankOption>> keyed;
  for (auto it = shownNames.constBegin(); it != shownNames.constEnd(); ++it) {
    BlankOption option;
    option.value = it.key();
    option.label = it.value();
    const QString username = usernames.value(it.key());
    // The comparison is exact: username "ada" under the shown name "Ada" still gives the detail
    // "@ada", while "ada" under "ada" gives none.
    if (!username.isEmpty() && username != it.value()) option.detail = QLatin1Char('@') + username;
    option.isBot = botIds.contains(it.key());
    keyed.append({text::foldForSearch(option.label), option});
  }
  // Ties keep a fixed order (by id), whatever the hash's order.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    // Ids are hash keys and so unique, which leaves no two entries equal.
    return a.second.value.toString() < b.second.value.toString();
  });
  QList<BlankOption> out;
  for (auto& [key, option] : keyed) out.append(std::move(option));
  return out;
}

QList<BlankOption> roleOptions(const QList<RoleChoice>& roles) {
  QList<BlankOption> out;
  for (const RoleChoice& role : roles) {
    if (!role.isEveryone) out.append(BlankOption{role.id, role.name, std::nullopt, QString(), false});
  }
  return out;
}

BlankOption channelOption(const QString& id, const QString& name, bool voice) {
  return BlankOption{id, voice ? name : QLatin1Char('#') + name, std::nullopt,
                     voice ? QStringLiteral("speaker") : QStringLiteral("hash"), false};
}

}  // namespace ravok::bots
