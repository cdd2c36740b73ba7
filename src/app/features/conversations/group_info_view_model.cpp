/*
 * Keeps a group's own user id, stored name and roster in optionals and serves them through getters
 * that compute on read, so the single `changed` signal refreshes the whole body. A press starts a
 * detached coroutine, which may first ask through a form, picker or question, then calls the
 * service and turns a failure into a toast. The coroutines hold a QPointer to the view model,
 * because it can be destroyed while they wait, and test it before they write its state. Adding and
 * removing members end in `runLoad`, so the roster shown is the service's answer and not a local
 * guess.
 */
#include "features/conversations/group_info_view_model.h"

#include <QVariantMap>

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/network/api_exception.h"
#include "shared/design/widgets/friend_state_words.h"

namespace ravok::conversations {

GroupInfoViewModel::GroupInfoViewModel(ConversationsEnv env, GroupInfoService& service, design::FaceDirectory* faces,
                                       QString conversationId, bool inPane, std::function<void()> onClose,
                                       QObject* parent)
    : QObject(parent),
      env_(env),
      service_(service),
      conversationId_(std::move(conversationId)),
      inPane_(inPane),
      onClose_(std::move(onClose)) {
  // Texts are looked up on each read, so a language change just needs a signal that makes the view
  // read again.
  connect(&env_.translations, &l10n::Translations::changed, this, &GroupInfoViewModel::changed);
  // A member's dot follows the presence rule: friends only.
  presenceWatch_ = env_.presence.presenceChanges([this](const QString& userId) {
    // Without a roster no dot is shown, so a presence change has nothing to refresh.
    if (!members_) return;
    for (const network::ConversationMember& m : *members_) {
      if (m.userId == userId) {
        // One signal makes the view read the whole list again, so the search ends at the first
        // match; a change of someone outside the group emits nothing.
        emit changed();
        return;
      }
    }
  });
  if (faces) {
    // The guard covers a report that comes after this object is gone. Without a directory
    // `hasPicture_` stays false and the picture menu offers just setting one.
    QPointer<GroupInfoViewModel> self(this);
    stampWatch_ = faces->watchStamp(design::FaceKind::group, conversationId_, [self](const std::optional<QString>& s) {
      if (!self) return;
      self->hasPicture_ = s.has_value();
      emit self->changed();
    });
  }
  load();
}

// No value means no failure, an empty string means a failure without a line of its own, and other
// text is shown as it is. The empty case is worded here, on read, so it follows the language,
// while a stored line stays in the language it was made in.
QString GroupInfoViewModel::loadError() const {
  if (!loadError_) return {};
  return loadError_->isEmpty() ? env_.texts().text("groupInfoTryLater") : *loadError_;
}

// False until both the own id and the roster are loaded, and also when the own id is not on the
// roster, so no remove action is offered before the role is known.
bool GroupInfoViewModel::isAdmin() const {
  if (!ownId_ || !members_) return false;
  for (const network::ConversationMember& m : *members_) {
    if (m.userId == *ownId_) return m.role == QLatin1String("admin");
  }
  return false;
}

// The general word for a group stands in while no name is known; `runLoad` turns a blank stored
// name into no value so that it ends here too.
QString GroupInfoViewModel::title() const { return groupName_ ? *groupName_ : env_.texts().text("conversationsGroup"); }

QString GroupInfoViewModel::countLine() const {
  return env_.texts().text("conversationsMemberCount").arg(members_ ? members_->size() : 0);
}

QString GroupInfoViewModel::memberName(const network::ConversationMember& m) const {
  return identity::resolveUserName(m.displayName, m.userId, m.username);
}

// Builds the rows anew on each read. With own id "a" as admin and members "a" and "b", row "a" has
// `you` true, presence 0 and is not removable, while "b" gets its presence dot and is removable.
QVariantList GroupInfoViewModel::members() const {
  QVariantList out;
  if (!members_) return out;
  const l10n::AppLocalizations texts = env_.texts();
  const bool admin = isAdmin();
  for (const network::ConversationMember& m : *members_) {
    const bool you = ownId_ && m.userId == *ownId_;
    QString role = m.role;
    // The two known roles are translated; another role goes to the view as the service sent it.
    if (role == QLatin1String("admin")) role = texts.text("groupInfoRoleAdmin");
    if (role == QLatin1String("member")) role = texts.text("groupInfoRoleMember");
    // A blank username counts as none, so the handle stays empty instead of showing a lone "@".
    const QString username = m.username.value_or(QString()).trimmed();
    out.append(QVariantMap{{"userId", m.userId},
                           {"name", memberName(m)},
                           {"you", you},
                           {"youSuffix", you ? texts.text("groupInfoYouSuffix") : QString()},
                           {"handle", m.deleted || username.isEmpty() ? QString() : QLatin1Char('@') + username},
                           {"role", role},
                           {"presence", you ? 0 : design::presenceDotOf(env_.presence.presenceOf(m.userId))},
                           {"removable", admin && !you}});
  }
  return out;
}

void GroupInfoViewModel::setBusy(bool busy) {
  busy_ = busy;
  emit changed();
}

// The line `requestFailureLine` finds for the error wins; the text of `fallbackId` is used when it
// finds none.
void GroupInfoViewModel::toastFailure(const std::exception_ptr& error, const char* fallbackId) {
  const l10n::AppLocalizations texts = env_.texts();
  env_.toast(network::requestFailureLine(texts, error).value_or(texts.text(fallbackId)), true);
}

void GroupInfoViewModel::load() { runDetached(QStringLiteral("group info load"), runLoad()); }

// The old roster and name stay in place while this runs and if it fails, so the getters keep
// giving them. Failures end in `loadError_` and are not passed on to a caller that awaits this.
QCoro::Task<void> GroupInfoViewModel::runLoad() {
  QPointer<GroupInfoViewModel> self(this);
  loading_ = true;
  loadError_.reset();
  emit changed();
  try {
    std::optional<QString> own = co_await service_.ownUserId();
    std::optional<QString> name = co_await service_.storedGroupName(conversationId_);
    QList<network::ConversationMember> members = co_await service_.members(conversationId_);
    if (!self) co_return;
    // The three answers are taken over together: if one of the calls throws, the stored id, name
    // and roster all stay as they were.
    ownId_ = std::move(own);
    const QString trimmed = name.value_or(QString()).trimmed();
    groupName_ = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    members_ = std::move(members);
  } catch (...) {
    if (!self) co_return;
    // An empty string is stored when there is no line, since `failed()` asks just whether a value
    // is present.
    loadError_ = network::requestFailureLine(env_.texts(), std::current_exception()).value_or(QString());
  }
  loading_ = false;
  emit changed();
}

void GroupInfoViewModel::renameGroup() { runDetached(QStringLiteral("group rename"), runRename()); }

QCoro::Task<void> GroupInfoViewModel::runRename() {
  QPointer<GroupInfoViewModel> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  design::NameFormSpec form;
  form.title = texts.text("groupInfoNameTitle");
  form.label = texts.text("groupInfoNameTitle");
  form.saveLabel = texts.text("groupInfoSave");
  form.initialText = title();
  const std::optional<QString> name = co_await env_.overlays.showNameForm(std::move(form));
  if (!name || !self) co_return;
  try {
    co_await service_.rename(conversationId_, *name);
    if (!self) co_return;
    // Set after the service has accepted the name, so a refused rename leaves the old title
    // standing.
    groupName_ = *name;
    emit changed();
  } catch (...) {
    if (self) toastFailure(std::current_exception(), "groupInfoRenameFailed");
  }
}

void GroupInfoViewModel::inviteLink() { runDetached(QStringLiteral("group invite"), runInvite()); }

QCoro::Task<void> GroupInfoViewModel::runInvite() {
  QPointer<GroupInfoViewModel> self(this);
  try {
    const QString url = co_await service_.createInvite(conversationId_);
    service_.copyToClipboard(url);
    if (self) env_.toast(env_.texts().text("groupInfoInviteCopied").arg(url));
  } catch (...) {
    if (self) toastFailure(std::current_exception(), "groupInfoInviteFailed");
  }
}

void GroupInfoViewModel::addMember() { runDetached(QStringLiteral("group add"), runAdd()); }

QCoro::Task<void> GroupInfoViewModel::runAdd() {
  QPointer<GroupInfoViewModel> self(this);
  // Copied before the picker opens and used for both the picker and the filter below, so a reload
  // in between does not change who counts as a member.
  QStringList current;
  for (const network::ConversationMember& m : members_.value_or(QList<network::ConversationMember>())) {
    current << m.userId;
  }
  const QString pickerTitle = env_.texts().text("groupInfoAddMember");
  const std::optional<QStringList> picked = co_await env_.people.pickFriends(current, pickerTitle);
  if (!self || !picked || picked->isEmpty()) co_return;
  // With `current` a, b and a pick of b, c, c, `fresh` ends up as c alone; when nothing is left,
  // the service is not called.
  QStringList fresh;
  for (const QString& id : *picked) {
    if (!current.contains(id) && !fresh.contains(id)) fresh << id;
  }
  if (fresh.isEmpty()) co_return;
  try {
    co_await service_.addMembers(conversationId_, fresh);
  } catch (...) {
    if (!self) co_return;
    // C++ allows no co_await inside a catch block, so the reload stands after the try and serves
    // both outcomes.
    toastFailure(std::current_exception(), "groupInfoAddFailed");
  }
  // Also after a failure: the roster may have changed half-way.
  if (self) co_await runLoad();
}

// Needs the own id, because the service call names the user who leaves; until it is loaded a press
// does nothing.
void GroupInfoViewModel::leave() {
  if (busy_ || !ownId_) return;
  runDetached(QStringLiteral("group leave"), runLeave());
}

QCoro::Task<void> GroupInfoViewModel::runLeave() {
  QPointer<GroupInfoViewModel> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  design::ConfirmSpec confirm;
  confirm.title = texts.text("groupInfoLeaveTitle");
  confirm.message = texts.text("groupInfoLeaveBody");
  confirm.confirmLabel = texts.text("groupInfoLeaveConfirm");
  const bool confirmed = co_await env_.overlays.showConfirm(std::move(confirm));
  // `busy_` is tested again because another leave or removal may have started while the question
  // was open.
  if (!confirmed || !self || busy_) co_return;
  setBusy(true);
  try {
    co_await service_.leave(conversationId_, *ownId_);
    // Closing may destroy this view model, so `self` is tested once more before the busy flag is
    // cleared.
    if (self && onClose_) onClose_();
  } catch (...) {
    if (self) toastFailure(std::current_exception(), "groupInfoLeaveFailed");
  }
  if (self) setBusy(false);
}

// Takes the name for the question from the roster; an id that is not on it does nothing.
void GroupInfoViewModel::removeMember(const QString& userId) {
  if (busy_ || !members_) return;
  for (const network::ConversationMember& m : *members_) {
    if (m.userId == userId) {
      runDetached(QStringLiteral("group remove"), runRemove(userId, memberName(m)));
      return;
    }
  }
}

// Takes its strings by value: the coroutine goes on after `removeMember` has returned, when the
// caller's reference may no longer be valid.
QCoro::Task<void> GroupInfoViewModel::runRemove(QString userId, QString name) {
  QPointer<GroupInfoViewModel> self(this);
  const l10n::AppLocalizations texts = env_.texts();
  design::ConfirmSpec confirm;
  confirm.title = texts.text("groupInfoRemoveTitle").arg(name);
  confirm.message = texts.text("groupInfoRemoveBody");
  confirm.confirmLabel = texts.text("groupInfoRemoveConfirm");
  const bool confirmed = co_await env_.overlays.showConfirm(std::move(confirm));
  if (!confirmed || !self || busy_) co_return;
  setBusy(true);
  try {
    co_await service_.removeMember(conversationId_, userId);
    // Awaited while still busy, so no second removal starts against the old roster. The catch
    // below is for the removal itself, as `runLoad` handles its own failures.
    if (self) co_await runLoad();
  } catch (...) {
    if (self) toastFailure(std::current_exception(), "groupInfoRemoveFailed");
  }
  if (self) setBusy(false);
}

// Tests `busy_` but does not set it, so a running picture change does not block leaving or
// removing a member.
void GroupInfoViewModel::setPicture() {
  if (busy_) return;
  runDetached(QStringLiteral("group picture"), runSetPicture());
}

QCoro::Task<void> GroupInfoViewModel::runSetPicture() {
  QPointer<GroupInfoViewModel> self(this);
  const bool uploaded = co_await env_.people.setGroupPicture(conversationId_);
  if (uploaded && self) env_.toast(env_.texts().text("groupInfoPictureUpdated"));
}

void GroupInfoViewModel::removePicture() {
  if (busy_) return;
  runDetached(QStringLiteral("group picture removal"), runRemovePicture());
}

// Leaves `hasPicture_` alone: the stamp watch set up in the constructor updates it, and with it
// the menu.
QCoro::Task<void> GroupInfoViewModel::runRemovePicture() {
  QPointer<GroupInfoViewModel> self(this);
  try {
    co_await service_.removePicture(conversationId_);
    if (self) env_.toast(env_.texts().text("groupInfoPictureRemoved"));
  } catch (...) {
    if (self) toastFailure(std::current_exception(), "groupInfoPictureRemoveFailed");
  }
}

design::RowActionList* GroupInfoViewModel::pictureMenu() {
  const l10n::AppLocalizations texts = env_.texts();
  QPointer<GroupInfoViewModel> self(this);
  design::RowAction set;
  set.label = texts.text(hasPicture_ ? "groupInfoReplacePicture" : "groupInfoSetPicture");
  set.key = QStringLiteral("set");
  // The menu can outlive the view model, so its actions hold a guarded pointer.
  set.onSelected = [self] {
    if (self) self->setPicture();
  };
  QList<design::RowAction> actions{set};
  if (hasPicture_) {
    design::RowAction remove;
    remove.label = texts.text("groupInfoRemovePicture");
    remove.key = QStringLiteral("remove");
    remove.onSelected = [self] {
      if (self) self->removePicture();
    };
    actions.append(remove);
  }
  return new design::RowActionList(actions);
}

design::RowActionList* GroupInfoViewModel::memberMenu(const QString& userId) {
  if (!isAdmin() || (ownId_ && userId == *ownId_)) return nullptr;
  QPointer<GroupInfoViewModel> self(this);
  design::RowAction remove;
  remove.label = env_.texts().text("groupInfoRemoveMember");
  remove.icon = QStringLiteral("person_remove_outlined");
  remove.key = QStringLiteral("group-member-remove");
  remove.destructive = true;
  // The id is copied into the action and looked up again when it is chosen, so a member who has
  // left the roster by then is ignored.
  remove.onSelected = [self, userId] {
    if (self) self->removeMember(userId);
  };
  return new design::RowActionList(QList<design::RowAction>{remove});
}

}  // namespace ravok::conversations
