#pragma once
// The command menu's records and its search: what the menu can open (`CommandHit`), the index of
// everything the user can jump to (`CommandIndex`) and the pure `CommandSearch::query`, which turns
// the typed text into grouped results. With nothing typed it lists the most recent conversations;
// with text it matches titles (folded, so that the Turkish dotted and dotless i match plain i),
// prefixes first, at most 8 per group; when no person or chat matches a text that looks like a
// username or a user id, it offers to start a chat with it.
//
// Pure values and functions; any thread. Texts come from the installed table (qtTrId).

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/navigation/route_args.h"

namespace ravok::home {

enum class CommandKind { person, chat, channel, server, startChat };

struct CommandHit {
  CommandKind kind = CommandKind::person;
  QString id;
  QString title;     // the only text search matches
  QString subtitle;  // empty: none
  std::optional<QString> conversationId;
  std::optional<QString> userId;
  std::optional<navigation::ServerRouteArgs> server;
  std::optional<navigation::ChannelRouteArgs> channel;
  std::optional<QDateTime> lastActivity;
  bool operator==(const CommandHit&) const = default;
};

struct CommandIndex {
  QList<CommandHit> people;  // direct-chat persons first, then members
  QList<CommandHit> chats;   // groups
  QList<CommandHit> channels;
  QList<CommandHit> servers;
  bool operator==(const CommandIndex&) const = default;
};

struct CommandGroup {
  QString title;
  QList<CommandHit> hits;
};

class CommandSearch {
 public:
  static constexpr int kGroupLimit = 8;

  explicit CommandSearch(CommandIndex index) : index_(std::move(index)) {}

  // The groups to show, in display order, none empty; empty when nothing is to be shown.
  QList<CommandGroup> query(const QString& typed) const;

  // A username-like text (2 to 32 of A-Z, a-z, digits, "_" and ".") or a user id (a UUID in
  // either case), matched against the whole text: a trailing line feed never passes.
  static bool looksLikeUsername(const QString& text);

 private:
  const CommandIndex index_;
};

}  // namespace ravok::home
