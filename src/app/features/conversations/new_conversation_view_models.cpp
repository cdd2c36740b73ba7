/*
 * Holds the logic behind the new-conversation forms: finding the user to chat with, making a
 * direct conversation, and the two-step group form. Input is checked first, then a detached
 * coroutine calls `making_` while `busy_` blocks further presses. A result leaves through the
 * callback given at construction or, without one, through `closeRequested`. Error lines are stored
 * as functions of the texts, so they are worded when read and follow a language change.
 */
#include "features/conversations/new_conversation_view_models.h"

#include <QRegularExpression>
#include <QVariantMap>

#include "core/base/task.h"
#include "core/network/api_exception.h"
#include "core/sync/conversation_creation.h"

namespace ravok::conversations {
namespace {

// The returned function keeps the pointer and not a copy of the id, so `id` must live as long as
// the function does; the callers here pass string literals.
std::function<QString(const l10n::AppLocalizations&)> textOf(const char* id) {
  return [id](const l10n::AppLocalizations& texts) { return texts.text(id); };
}

}  // namespace

// Takes up to two pages off before the chat goes on. From home, start chat, new chat it leaves
// home and then pushes the chat; from home, new chat the second `canPop` is false and home stays.
// With nothing to pop it goes home first, so the chat has a page beneath it.
void openCreatedConversation(const ConversationsNavigation& navigation, const QString& conversationId) {
  if (navigation.canPop()) {
    navigation.pop();
    if (navigation.canPop()) navigation.pop();
  } else {
    navigation.go(QStringLiteral("/home"));
  }
  navigation.push(QStringLiteral("/chat/") + conversationId);
}

// --- start chat ---

StartChatViewModel::StartChatViewModel(ConversationsEnv env, ConversationMaking& making, bool inDialog,
                                       std::function<void(QString)> onSubmit, std::function<void()> onCancel,
                                       QObject* parent)
    : QObject(parent),
      env_(env),
      making_(making),
      inDialog_(inDialog),
      onSubmit_(std::move(onSubmit)),
      onCancel_(std::move(onCancel)) {
  connect(&env_.translations, &l10n::Translations::changed, this, &StartChatViewModel::changed);
}

// Accepts hex digits in groups of 8, 4, 4, 4 and 12 with dashes between them, in either case and
// with spaces around; the same 32 digits without dashes do not match and are taken for a username.
bool StartChatViewModel::isValidParticipantUuid(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return pattern.match(text.trimmed()).hasMatch();
}

void StartChatViewModel::submit(const QString& text) {
  if (busy_) return;
  const QString input = text.trimmed();
  if (input.isEmpty()) {
    errorLine_ = textOf("startChatEnterUsername");
    emit changed();
    return;
  }
  errorLine_ = nullptr;
  // An id needs no look-up and goes on at once, in lower case, so "AB" and "ab" spellings give the
  // same id. The signal comes before `handOn`, which may close the form.
  if (isValidParticipantUuid(input)) {
    emit changed();
    handOn(input.toLower());
    return;
  }
  busy_ = true;
  emit changed();
  runDetached(QStringLiteral("start chat look-up"), lookUp(input));
}

// Gathers the outcome in locals and writes it to the form in one place, after the test that the
// form still exists.
QCoro::Task<void> StartChatViewModel::lookUp(QString username) {
  QPointer<StartChatViewModel> self(this);
  const char* error = nullptr;
  std::optional<QString> found;
  try {
    const network::UserProfile user = co_await making_.findByUsername(username);
    if (user.isBot) {
      error = "startChatNoBots";
    } else {
      co_await making_.rememberUser(user);
      // Set after `rememberUser` has finished, so a failure there counts as a failed look-up and
      // the user is not handed on.
      found = user.userId;
    }
  } catch (const network::ApiException& e) {
    // A 404 that carries a code means there is no such user; a 404 without one, like other
    // statuses, is shown as a failed look-up.
    error = e.code() && e.statusCode() == 404 ? "startChatNoSuchUser" : "startChatLookupFailed";
  } catch (...) {
    error = "startChatLookupFailed";
  }
  if (!self) co_return;
  busy_ = false;
  errorLine_ = error ? textOf(error) : std::function<QString(const l10n::AppLocalizations&)>();
  emit changed();
  // Comes last, with `busy_` already cleared, because handing on may close the form and destroy
  // this object.
  if (found) handOn(*found);
}

void StartChatViewModel::handOn(const QString& userId) {
  if (onSubmit_) {
    onSubmit_(userId);
  } else {
    emit closeRequested(userId);
  }
}

// Does nothing during a look-up. Without a callback it closes with an invalid QVariant, which
// `showStartChat` reads as no user chosen.
void StartChatViewModel::cancel() {
  if (busy_) return;
  if (onCancel_) {
    onCancel_();
  } else {
    emit closeRequested(QVariant());
  }
}

// --- new chat ---

QCoro::Task<std::variant<QString, QString>> runNewChat(ConversationsEnv env, ConversationMaking& making,
                                                       QString participantId) {
  // Failures are turned into a line here, so the caller gets a value in both cases.
  try {
    QString id = co_await making.ensureDirectConversation(participantId);
    // The index must be named, because with two QString alternatives the type alone does not say
    // which one is meant.
    co_return std::variant<QString, QString>(std::in_place_index<0>, id);
  } catch (...) {
    const l10n::AppLocalizations texts = env.texts();
    const QString line =
        network::requestFailureLine(texts, std::current_exception()).value_or(texts.text("newChatFailed"));
    co_return std::variant<QString, QString>(std::in_place_index<1>, line);
  }
}

// --- group creation ---

CreateGroupViewModel::CreateGroupViewModel(ConversationsEnv env, ConversationMaking& making, bool asDialog,
                                           std::function<void(QString)> onCreated, QObject* parent)
    : QObject(parent), env_(env), making_(making), asDialog_(asDialog), onCreated_(std::move(onCreated)) {
  connect(&env_.translations, &l10n::Translations::changed, this, &CreateGroupViewModel::changed);
  QPointer<CreateGroupViewModel> self(this);
  // The picker reports its choice through this callback; the guard covers a report after the form
  // is gone.
  picker_ = env_.people.friendsPickerBody(this, [self](const QStringList& ids) {
    if (self) self->setPicked(ids);
  });
}

// Null when the picker's body has no "viewModel" property that holds a QObject.
QObject* CreateGroupViewModel::picker() const {
  return picker_.properties.value(QStringLiteral("viewModel")).value<QObject*>();
}

QString CreateGroupViewModel::title() const {
  const l10n::AppLocalizations texts = env_.texts();
  if (asDialog_) return texts.text("conversationsNewGroup");
  return texts.text(step_ == 0 ? "createGroupMembers" : "groupInfoNameTitle");
}

void CreateGroupViewModel::setName(const QString& name) {
  if (name_ == name) return;
  name_ = name;
  emit changed();
}

void CreateGroupViewModel::setPicked(const QStringList& userIds) {
  if (userIds == picked_) return;
  picked_ = userIds;
  emit changed();
}

// Counts distinct people: a pick of a, a is one and stays on the first step with an error, while
// a, b moves on. `picked_` itself keeps its duplicates.
void CreateGroupViewModel::next() {
  if (busy_) return;
  errorLine_ = nullptr;
  QStringList distinct = picked_;
  distinct.removeDuplicates();
  if (distinct.size() >= 2) {
    step_ = 1;
  } else {
    errorLine_ = textOf("createGroupPickTwo");
  }
  emit changed();
}

// The name and the picked people are kept, so going back loses no input.
void CreateGroupViewModel::back() {
  if (busy_) return;
  step_ = 0;
  errorLine_ = nullptr;
  emit changed();
}

void CreateGroupViewModel::create() {
  if (busy_) return;
  if (name_.trimmed().isEmpty()) {
    errorLine_ = textOf("createGroupNameRequired");
    emit changed();
    return;
  }
  submit();
}

// Does not look at the name or the number of people itself; a refusal by `createGroupConversation`
// comes back as a GroupFormException and becomes the error line.
void CreateGroupViewModel::submit() {
  if (busy_) return;
  errorLine_ = nullptr;
  busy_ = true;
  emit changed();
  runDetached(QStringLiteral("group creation"), runSubmit());
}

QCoro::Task<void> CreateGroupViewModel::runSubmit() {
  QPointer<CreateGroupViewModel> self(this);
  std::function<QString(const l10n::AppLocalizations&)> line;
  try {
    const QString id = co_await making_.createGroupConversation(picked_, name_);
    // Busy stays set: the form is leaving.
    if (!self) co_return;
    if (onCreated_) {
      onCreated_(id);
    } else {
      emit closeRequested(id);
    }
    co_return;
  } catch (const sync::GroupFormException& e) {
    // Refusals other than too few members are shown as the line about the name.
    line = textOf(e.refusal() == sync::GroupFormRefusal::tooFewMembers ? "createGroupPickTwo"
                                                                       : "createGroupGroupNameRequired");
  } catch (...) {
    // Keeps the exception and not a finished text, so the line can be worded again after a
    // language change.
    line = [error = std::current_exception()](const l10n::AppLocalizations& texts) {
      return network::requestFailureLine(texts, error).value_or(texts.text("createGroupFailed"));
    };
  }
  if (!self) co_return;
  // Reached after a failure alone, as success returns above; clearing the flag lets the user
  // correct the form and try again.
  busy_ = false;
  errorLine_ = line;
  emit changed();
}

}  // namespace ravok::conversations
