#pragma once
// Blocking and unblocking people: the verb person menus offer ("Block" asks first, "Unblock" does
// not), the block itself (which also ends a ringing or running call with that person), the lift,
// and `BlockedBuilder`, which follows one person's block state for the views that change with it
// (the chat's banner, a profile's verbs), calling its builder with the entry on every change.
//
// The local list changes only after the service took the change: a refused block or unblock
// shows its failure toast (while the asking view is there) and changes nothing.
//
// Main thread. A view's context is a QPointer: a flow that ends after its view went shows no toast.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/sync/block_list.h"
#include "features/people/people_env.h"
#include "features/people/people_services.h"
#include "shared/design/widgets/row_actions.h"

namespace ravok::people {

inline sync::BlockList* blockListOrNull(const PeopleServices& services) { return services.blocks; }

// "Unblock" (not destructive, "row-unblock") for a blocked person, else "Block" (destructive,
// "row-block") that confirms first; none without a block list. Chosen when the menu is built.
std::optional<design::RowAction> blockRowAction(const PeopleEnv& env, const PeopleServices& services,
                                                QPointer<QObject> context, const QString& name, const QString& userId,
                                                const std::optional<QString>& username);

// "Block {name}?"; true when the person was blocked.
QCoro::Task<bool> confirmAndBlock(PeopleEnv env, PeopleServices services, QPointer<QObject> context, QString name,
                                  QString userId, std::optional<QString> username);
// Without asking; `list` or else the registered one. True on success.
QCoro::Task<bool> blockPerson(PeopleEnv env, PeopleServices services, QPointer<QObject> context, sync::BlockList* list,
                              QString userId, std::optional<QString> username);
QCoro::Task<bool> unblockPerson(PeopleEnv env, PeopleServices services, QPointer<QObject> context, QString userId,
                                sync::BlockList* list = nullptr);

// Ends the call with `userId` when there is one: a ringing-out call is cancelled, a ringing-in one
// declined, a connecting or running one hung up. Anyone else's call, and no call, stay as they are.
void endCallWith(CallEnding* call, const QString& userId);

// One person's block state: `build` is called with the entry (none when not blocked) at once and on
// every change of it, as `changed` is signalled. Without a list or with an empty id it is called
// once with none and never again.
class BlockedBuilder final : public QObject {
  Q_OBJECT
 public:
  using Build = std::function<void(const std::optional<sync::BlockedPerson>&)>;
  BlockedBuilder(sync::BlockList* list, QString userId, QObject* parent = nullptr)
      : BlockedBuilder(list, userId, {}, parent) {}
  BlockedBuilder(sync::BlockList* list, QString userId, Build build, QObject* parent = nullptr);

  const std::optional<sync::BlockedPerson>& person() const { return person_; }
  bool blocked() const { return person_.has_value(); }
  const QString& userId() const { return userId_; }
  // Follows another person (none for an empty id).
  void setUserId(const QString& userId);

 signals:
  void changed();

 private:
  std::optional<sync::BlockedPerson> entryNow() const;
  // Builds and signals when the entry changed, or always with `tell`.
  void read(bool tell);

  sync::BlockList* list_;
  QString userId_;
  Build build_;
  std::optional<sync::BlockedPerson> person_;
  Subscription changes_;
};

}  // namespace ravok::people
