#pragma once
// What the server screens open in the people screens: a member's profile (with the server's
// context when the card knows it), the report sheets and the block verb. The composition fills
// them; an entry whose door is empty, or whose reports are not offered, stays hidden.
//
// Main thread. A context is the asking view: what follows a dialog happens only while it lives.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/navigation/route_args.h"
#include "core/storage/tables.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::servers {

struct ServerPeopleDoors {
  std::function<void(QObject* context, navigation::UserProfileArgs args)> showUserProfile;
  // Whether "Report" entries show at all.
  std::function<bool()> reportOffered;
  std::function<void(QObject* context, bool isBot, std::optional<QString> displayName, QString userId,
                     std::optional<QString> username)>
      reportUser;
  std::function<void(QObject* context, QString serverName, QString serverId)> reportServer;
  std::function<void(QObject* context, QString channelId, QString messageId, QString senderId, bool senderIsBot,
                     std::optional<QString> displayName, std::optional<QString> username)>
      reportChannelMessage;
  // A secret channel's stored message, its author's name by `names`.
  std::function<void(QObject* context, storage::Message message,
                     std::function<std::optional<QString>(const QString&)> names)>
      reportStoredMessage;
  // "Block" or "Unblock" named `name`; none without a block list.
  std::function<std::optional<design::RowAction>(QObject* context, QString name, QString userId,
                                                 std::optional<QString> username)>
      blockAction;

  bool offersReports() const { return reportOffered && reportOffered(); }
};

}  // namespace ravok::servers
