/*
 * Drives the header above a thread and starts calls from a conversation. Its texts and flags are
 * computed on each read from fixed inputs, the translations and the peer ports, so one `changed`
 * signal on a language, presence, peer or pane change is enough to refresh them. The call button
 * and the menu's call entry both go through `call`, which runs `placeCallFromConversation`
 * detached on copies of the environment. That coroutine checks what is known at once, then awaits
 * the stored facts and checks again.
 */
#include "features/conversations/conversation_header_view_model.h"

#include "core/base/task.h"
#include "shared/design/widgets/friend_state_words.h"

namespace ravok::conversations {

// Runs `callRefusal` twice. The first pass needs no waiting, so a refusal such as a call already
// held is found before anything is read; only when it passes are the own id and the conversation
// row awaited and the full facts checked.
QCoro::Task<CallRefusal> placeCallFromConversation(ConversationsEnv env, CallPlacing placing, QPointer<QObject> context,
                                                   QString conversationId, bool video) {
  CallFacts facts;
  facts.frameEncryption = placing.frameEncryption;
  facts.inCall = placing.calls.holdsCall();
  facts.ownUserId = QStringLiteral("-");  // not read yet: the earlier checks come first
  facts.conversation = storage::Conversation{};
  facts.conversation->participantId = QStringLiteral("-");
  CallRefusal refusal = callRefusal(facts);
  if (refusal == CallRefusal::none) {
    facts.ownUserId = co_await placing.ownUserId();
    facts.conversation.reset();
    if (!facts.ownUserId || facts.ownUserId->isEmpty()) {
      refusal = CallRefusal::missingIdentity;
    } else {
      facts.conversation = co_await placing.conversation(conversationId);
      if (facts.conversation) facts.peerBlocked = env.peers.isBlocked(facts.conversation->participantId);
      refusal = callRefusal(facts);
    }
  }
  // The page may have closed during the awaits. Then nothing is shown and no call is placed, even
  // if the checks passed.
  if (!context) co_return refusal;
  if (refusal != CallRefusal::none) {
    env.toast(callRefusalLine(env.texts(), refusal), true);
    co_return refusal;
  }
  const QString name = facts.conversation->participantName.value_or(QString()).trimmed();
  // The row is dereferenced here, so `callRefusal` must not answer none for an absent one. A blank
  // name is passed on as none.
  placing.calls.placeCall(conversationId, facts.conversation->participantId,
                          name.isEmpty() ? std::nullopt : std::optional<QString>(name), video);
  env.pushLater(context, QStringLiteral("/calls/outgoing"));
  co_return CallRefusal::none;
}

ConversationHeaderViewModel::ConversationHeaderViewModel(ConversationsEnv env, CallPlacing placing, HeaderInputs inputs,
                                                         std::function<void()> onGroupInfo, QObject* parent)
    : QObject(parent),
      env_(env),
      placing_(std::move(placing)),
      inputs_(std::move(inputs)),
      onGroupInfo_(std::move(onGroupInfo)) {
  connect(&env_.translations, &l10n::Translations::changed, this, &ConversationHeaderViewModel::changed);
  // The listener captures `this` and lasts only as long as `presenceWatch_`, a member of this
  // object.
  if (!inputs_.isGroup && !inputs_.participantId.isEmpty()) {
    presenceWatch_ = env_.presence.presenceChanges([this](const QString& userId) {
      if (userId == inputs_.participantId) emit changed();
    });
  }
}

std::optional<FriendPresenceState> ConversationHeaderViewModel::peerPresence() const {
  if (inputs_.isGroup || inputs_.participantId.isEmpty()) return std::nullopt;
  return env_.presence.presenceOf(inputs_.participantId);
}

QString ConversationHeaderViewModel::subtitle() const {
  if (inputs_.isGroup) {
    // An unknown count gives no subtitle, whereas a count of 0 is still written out.
    if (!inputs_.memberCount) return {};
    return env_.texts().text("conversationsMemberCount").arg(*inputs_.memberCount);
  }
  const std::optional<FriendPresenceState> state = peerPresence();
  return state ? design::friendStateWord(env_.texts(), *state) : QString();
}

bool ConversationHeaderViewModel::showCalls() const {
  if (inputs_.isGroup || inputs_.participantId.isEmpty()) return false;
  return !env_.peers.isDeleted(inputs_.participantId) && !env_.peers.isBlocked(inputs_.participantId);
}

void ConversationHeaderViewModel::setInfoOpen(bool open) {
  // Unchanged values stop here, so a two-way binding on `infoOpen` does not keep signalling.
  if (infoOpen_ == open) return;
  infoOpen_ = open;
  emit changed();
}

// Dense wins over the rest. A group without a member count has no subtitle line and takes 56; a
// direct chat stays at 64 even without a presence word, so its height does not jump when presence
// comes or goes.
int ConversationHeaderViewModel::headerHeight() const {
  if (inputs_.dense) return 48;
  if (inputs_.isGroup && !inputs_.memberCount) return 56;
  return 64;
}

void ConversationHeaderViewModel::call(bool video) {
  runDetached(QStringLiteral("place call"),
              placeCallFromConversation(env_, placing_, this, inputs_.conversationId, video));
}

void ConversationHeaderViewModel::groupInfo() {
  if (onGroupInfo_) {
    onGroupInfo_();
  } else {
    env_.pushLater(this, QStringLiteral("/group/%1/info").arg(inputs_.conversationId));
  }
}

void ConversationHeaderViewModel::openProfile() {
  if (!inputs_.isGroup && !inputs_.participantId.isEmpty())
    env_.people.showUserProfile(this, inputs_.participantId, true);
}

// The list is made without a parent, and `infoOpen_` is read while building it, so a menu already
// made does not follow later changes of the pane.
design::RowActionList* ConversationHeaderViewModel::menuActions() {
  if (!hasMenu()) return nullptr;
  std::function<void()> info;
  if (inputs_.isGroup) {
    // While the pane is open the entry does nothing.
    info = infoOpen_ ? std::function<void()>([] {}) : onGroupInfo_;
  }
  // The entry may be chosen after the header is gone, so it holds a guarded pointer.
  QPointer<ConversationHeaderViewModel> self(this);
  std::function<void()> voice = [self] {
    if (self) self->call(false);
  };
  return new design::RowActionList(conversationActions(env_, this, inputs_.conversationId, inputs_.isGroup,
                                                       inputs_.participantId, true, std::move(info), std::move(voice)));
}

QString ConversationHeaderViewModel::callTooltip(bool video) const {
  return env_.texts().text(video ? "conversationsVideoCall" : "conversationsCall");
}

}  // namespace ravok::conversations
