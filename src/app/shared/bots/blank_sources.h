#pragma once
// The choices one channel offers a command form for its member, role and channel blanks, and how
// they are made from the channel's ready state: members by shown name (folded for search, then
// compared as plain texts), roles in the server's order without @everyone, channels read when a
// channel picker opens (secret channels are never offered). Pure values; main thread.

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ravok::bots {

// One choice for a blank: what the draft keeps (a user, channel or role id, a choice text, or a
// bool for yes/no), what the picker and the filled field show, and its extras.
struct BlankOption {
  QVariant value;
  QString label;
  std::optional<QString> detail;  // "@" and the username, for members
  QString icon;                   // "hash" or "speaker" for channels; empty for none
  bool isBot = false;
  bool operator==(const BlankOption&) const = default;

  // The picker row's key suffix: the value, "yes" and "no" for the two truth values.
  QString keyText() const;
};

struct BlankSources {
  QList<BlankOption> members;
  QList<BlankOption> roles;
  // Read when a channel picker opens; none: no channels to offer.
  std::function<QCoro::Task<QList<BlankOption>>()> loadChannels;
};

// One option per shown name: the username as detail when known and different from the shown name,
// the BOT tag for the bots; sorted by the folded labels.
QList<BlankOption> memberOptions(const QHash<QString, QString>& shownNames, const QHash<QString, QString>& usernames,
                                 const QSet<QString>& botIds);

struct RoleChoice {
  QString id;
  QString name;
  bool isEveryone = false;
};
QList<BlankOption> roleOptions(const QList<RoleChoice>& roles);

// A text channel reads "#" and its name with a hash sign, a voice channel its bare name with a
// speaker.
BlankOption channelOption(const QString& id, const QString& name, bool voice);

}  // namespace ravok::bots
