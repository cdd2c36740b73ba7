/*
 * Joins three flows for one conversation: thread states enter through apply(), reads of the store
 * and the service through hydrate(), and the user's sends, edits and files leave as events through
 * the dispatch port. States and reads may arrive in either order, so messages and facts about
 * people are kept apart and pushed separately to the thread model. The changed() signal refreshes
 * both QML and the composer model. Coroutines that touch members after an await first check a
 * guarded pointer to the model.
 */
#include "features/chat/chat_view_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <utility>

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/sync/system_notice.h"
#include "features/chat/thread_model.h"
#include "shared/threads/file_intake.h"

namespace ravok::chats {

namespace {

// The stored member ids of a group: a JSON list's strings; anything else gives none.
QStringList memberIdsOf(const storage::Conversation& row) {
  const QString text = row.memberIdsJson.value_or(QString());
  if (text.trimmed().isEmpty()) return {};
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return {};
  QStringList ids;
  for (const QJsonValue& value : document.array()) {
    // Entries of another type are skipped, so ["a", 5, "b"] gives a and b. An empty result makes
    // hydrate() ask the service for the group's members.
    if (value.isString()) ids << value.toString();
  }
  return ids;
}

QList<composer::ThreadItem> itemsOf(const std::vector<storage::Message>& messages) {
  QList<composer::ThreadItem> items;
  items.reserve(static_cast<qsizetype>(messages.size()));
  for (const storage::Message& message : messages) items << composer::ThreadItem(message);
  return items;
}

// The holder's answer to a send or an edit, handed to the session's completion.
QCoro::Task<void> answerWhenHandled(Completer<bool> accepted, composer::SendCompletion done) {
  const bool ok = co_await accepted.wait();
  done.complete(ok);
}

}  // namespace

const composer::MessageChangeRules& ChatComposer::changeRules() const { return view_.changeRules(); }
bool ChatComposer::cannotSend() const { return view_.peerDeleted() || view_.peerBlocked(); }
std::optional<QString> ChatComposer::selfUserId() const { return view_.ownId(); }
bool ChatComposer::moderates() const { return view_.moderates(); }

void ChatComposer::sendMessage(QString text, std::optional<storage::Message> replyTo, composer::SendCompletion done) {
  // One copy of the completer travels in the event and another is awaited, so the session's
  // completion waits for the holder's answer and not just for the dispatch.
  Completer<bool> accepted;
  view_.dispatch(SendMessage{std::move(text), std::move(replyTo), accepted});
  runDetached(QStringLiteral("ChatComposer.send"), answerWhenHandled(accepted, std::move(done)));
}

void ChatComposer::editMessage(storage::Message message, QString text, composer::SendCompletion done) {
  Completer<bool> accepted;
  view_.dispatch(EditMessage{std::move(message), std::move(text), accepted});
  runDetached(QStringLiteral("ChatComposer.edit"), answerWhenHandled(accepted, std::move(done)));
}

ChatViewModel::ChatViewModel(ChatViewPorts ports, const l10n::AppLocalizations& texts, QString conversationId,
                             std::optional<conversations::ConversationFacts> facts, bool wide,
                             design::OverlayPresenter* presenter, QObject* parent)
    : QObject(parent),
      ports_(std::move(ports)),
      texts_(texts),
      conversationId_(std::move(conversationId)),
      givenFacts_(facts.has_value()),
      wide_(wide),
      composer_(*this) {
  // Facts known to the opener fill the names before any read, so the hint can show at once;
  // hydrate() later replaces them from the stored row.
  if (facts) {
    isGroup_ = facts->isGroup;
    if (!facts->isGroup) peerName_ = facts->title;
    composerName_ = facts->composerName;
    participantId_ = facts->participantId;
  }
  composer::ComposerSessionOptions options;
  options.outbox = ports_.outbox;
  // The session works through composer_, which is declared before it and so is destroyed after it.
  session_ = std::make_unique<composer::ComposerSession>(
      composer_, ports_.drafts, [] {}, conversationId_, options);
  connect(session_.get(), &composer::ComposerSession::changed, this, [this] {
    // The session's signal also fires for other reasons; the page's changed() follows only when
    // the pending count, on which composerEnabled() rests, is a new one.
    if (session_->pending() != pending_) {
      pending_ = session_->pending();
      emit changed();
    }
  });
  // The signal tells only of later changes, so a count that already stood is read once here.
  pending_ = session_->pending();
  design::ComposerCallbacks callbacks;
  // The session sends only into a loaded thread. Enter pressed before the thread's first state (a
  // chat just opened, on a busy machine) is kept and carried out when that state arrives; the
  // words stay in the field until then.
  callbacks.onSend = [this] {
    if (messages_) {
      session_->send();
    } else {
      // A flag and not a counter: pressing Enter three times before the first state still leads to
      // one send. apply() clears it before sending, so a nested state cannot send again.
      sendWhenReady_ = true;
    }
  };
  callbacks.onTyped = [this] { session_->typed(); };
  callbacks.onAttach = [this] { attachFile(); };
  callbacks.onEscape = [this] {
    if (session_->editing()) session_->endEdit();
  };
  // While an edit is open this answers false without asking the session, so the running edit is
  // not replaced.
  callbacks.onEditLast = [this] { return !session_->editing() && session_->editLast(); };
  composerModel_ = std::make_unique<design::DesignComposerModel>(session_->controller(), callbacks, presenter);
  composerModel_->setDense(wide_);
  composerModel_->setEnterSends(true);
  composerModel_->setShowEmoji(true);
  composerModel_->setAttach(QStringLiteral("attach-button"), texts_.text("chatAttach"));
  connect(this, &ChatViewModel::changed, this, &ChatViewModel::pushComposer);
  // Both connections are needed: the hints come with the page's changed(), but the edit in
  // progress and the hold reason change with the session alone.
  connect(session_.get(), &composer::ComposerSession::changed, this, &ChatViewModel::pushComposer);
  pushComposer();
  peerWatch_ = ports_.peers.changes([this] {
    pushPeople();
    emit changed();
  });
}

ChatViewModel::~ChatViewModel() {
  // Cut first, so that no state enters apply() while the session is being disposed. QObject's own
  // disconnecting would come only after the members are destroyed.
  disconnect(blocConnection_);
  session_->dispose();
}

void ChatViewModel::attach(ChatBloc& bloc) {
  if (const ChatReady* ready = bloc.state().ready()) session_->threadChanged(itemsOf(ready->messages));
  bloc.add(LoadMessages{});
  QPointer<ChatBloc> holder(&bloc);
  blocConnection_ = connect(&bloc, &StateHolderBase::stateChanged, this, [this, holder] {
    if (holder) apply(holder->state());
  });
  // The connection is made after LoadMessages was added, so a state reached before it would be
  // missed without this call.
  apply(bloc.state());
  start();
}

void ChatViewModel::start() { runDetached(QStringLiteral("ChatViewModel.hydrate"), hydrate()); }

void ChatViewModel::apply(const ChatState& state) {
  const ChatReady* ready = state.ready();
  // States without a loaded thread change nothing, so messages already shown stay.
  if (!ready) return;
  const bool wasReady = messages_.has_value();
  const bool newList = !lastMessages_ || *lastMessages_ != ready->messages;
  if (newList) session_->threadChanged(itemsOf(ready->messages));
  // One toast per refusal: the same refusal carried by the next state is not shown again.
  if (ready->failure && (!wasReady || ready->failure != lastFailure_)) {
    ports_.toasts.toast(ready->failure->messageIn(texts_, peerName_), true);
  }
  // Stored even when there is none: the same refusal in two states running is shown once, but one
  // that goes away and returns is shown again.
  lastFailure_ = ready->failure;
  if (ready->reveal) {
    if (!ready->reveal->found) {
      ports_.toasts.toast(texts_.text("chatMessageNotOnDevice"), false);
    } else {
      const auto& messages = ready->messages;
      for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].id == ready->reveal->messageId) {
          // Messages are stored oldest first while the list counts from the newest: of 10
          // messages, index 7 becomes 10 - 7 - 1 = 2, and the last becomes 0.
          emit revealAt(static_cast<int>(messages.size() - i - 1), ready->reveal->messageId);
          break;
        }
      }
    }
  }
  // Compared before messages_ is overwritten. An edited message leaves the count alone, so it
  // reaches the thread model without a changed().
  const bool sizeChanged = !wasReady || messages_->size() != ready->messages.size();
  messages_ = ready->messages;
  lastMessages_ = ready->messages;
  if (thread_ && newList) thread_->setMessages(ready->messages, ready->reactions, ready->readReceipts);
  if (!wasReady || sizeChanged) emit changed();
  // Runs after messages_ is set, because the senders are taken from there.
  if (newList) runDetached(QStringLiteral("ChatViewModel.askAboutSenders"), askAboutUnlabelledSenders());
  // Last: the send may bring the holder's next state back into this function.
  if (std::exchange(sendWhenReady_, false)) session_->send();
}

void ChatViewModel::setThread(ThreadModel* thread) {
  thread_ = thread;
  // A thread model handed in after the first state gets the held messages now; apply() would feed
  // it only with the next differing list.
  if (thread_ && messages_) thread_->setMessages(*messages_, {}, true);
  pushPeople();
  emit threadChanged();
}

void ChatViewModel::setLanguage(const QString& locale) {
  const QString language = l10n::isSupported(locale) ? locale : QStringLiteral("en");
  // Compares the resolved languages, so going from one unsupported locale to another, both read as
  // English, updates nothing.
  if (l10n::AppLocalizations::lookup(language).localeName() == texts_.localeName()) return;
  texts_ = l10n::AppLocalizations::lookup(language);
  // The attach label is set here because pushComposer() does not cover it.
  composerModel_->setAttach(QStringLiteral("attach-button"), texts_.text("chatAttach"));
  pushComposer();
  emit changed();
}

void ChatViewModel::pushComposer() {
  if (!composerModel_) return;
  composerModel_->setHint(hint(), {shortHint()});
  composerModel_->setEnabled(composerEnabled());
  // Empty text may be sent only while editing a stored message with an attachment. The variant is
  // tested before std::get, which would throw for another kind of item.
  composerModel_->setSendsEmpty(session_->editing() && std::holds_alternative<storage::Message>(*session_->editing()) &&
                                std::get<storage::Message>(*session_->editing()).attachment.has_value());
  composerModel_->setHoldLine(composer::handedBackLine(texts_, session_->holdReason()));
}

bool ChatViewModel::peerDeleted() const { return ports_.peers.deleted(peerId()); }
void ChatViewModel::setBlockedBanner(design::OverlayContent banner) {
  banner_ = std::move(banner);
  emit bannerChanged();
}

bool ChatViewModel::peerBlocked() const { return ports_.peers.blocked(peerId()); }

// Empty for a group, and for a direct conversation whose participant is not known; peerDeleted()
// and peerBlocked() then ask with an empty id.
QString ChatViewModel::peerId() const { return isGroup_ ? QString() : participantId_.value_or(QString()); }

// The field closes when the count reaches the limit: one below it still allows a send.
bool ChatViewModel::composerEnabled() const { return pending_ < composer::ComposerSession::kOutboxLimit; }

QString ChatViewModel::hint() const {
  if (composerName_) return texts_.text("chatComposerHintNamed").arg(*composerName_);
  // Blank until facts are given or read, so the general hint does not flash up before a name is
  // known.
  return hydrated_ || givenFacts_ ? texts_.text("chatComposerHint") : QString();
}

QString ChatViewModel::shortHint() const {
  return composerName_ || hydrated_ || givenFacts_ ? texts_.text("chatComposerHint") : QString();
}

std::optional<QString> ChatViewModel::nameOf(const QString& userId) const {
  const auto label = labels_.constFind(userId);
  if (label != labels_.constEnd()) return *label;
  // Outside groups this answers for every unlabelled id, the user's own included, so callers must
  // tell own messages apart first.
  if (!isGroup_) return peerName_;
  return std::nullopt;
}

void ChatViewModel::scrolled(double offsetFromNewest) {
  // Strictly above: an offset of 320 hides the button and 321 shows it. The signal goes out only
  // when the answer flips, not on each scroll.
  const bool show = offsetFromNewest > kJumpThreshold;
  if (show == showJump_) return;
  showJump_ = show;
  emit showJumpChanged();
}

void ChatViewModel::pushPeople() {
  // Nothing is lost without a thread model, as setThread() pushes again. The whole set is replaced
  // each time, so call this after changing any part of it.
  if (!thread_) return;
  ThreadPeople people;
  people.ownId = ownId_.value_or(QString());
  people.group = isGroup_;
  people.peerName = peerName_.value_or(QString());
  people.senderLabels = labels_;
  people.deletedSenders = deletedSenders_;
  people.labelsPending = labelsPending_;
  people.peerDeleted = peerDeleted();
  thread_->setPeople(std::move(people));
}

QCoro::Task<void> ChatViewModel::hydrate() {
  QPointer<ChatViewModel> self(this);
  const QString id = conversationId_;
  // The id and this reference are taken out of the model because three reads run before the first
  // check that it still exists; naming a member between them would touch a destroyed object.
  ChatPageReads& reads = ports_.reads;
  std::optional<QString> own;
  std::optional<storage::Conversation> row;
  bool predates = false;
  try {
    // The reads share one try: when one throws, the later ones are skipped and keep their empty
    // defaults.
    own = co_await reads.ownUserId();
    row = co_await reads.conversation(id);
    predates = co_await reads.predatesDevice(id);
  } catch (...) {
    // Read failures leave the page as its input facts made it.
  }
  if (!self) co_return;
  const std::optional<conversations::ConversationFacts> facts =
      row ? std::optional(conversations::ConversationFacts::ofRow(*row)) : std::nullopt;
  const bool group = facts && facts->isGroup;
  QStringList memberIds;
  QHash<QString, QString> labels;
  ownId_ = own;  // the labels leave the own id out
  if (group) {
    memberIds = memberIdsOf(*row);
    labels = co_await cachedLabels(memberIds);
    if (!self) co_return;
  }
  const bool fetchMembers = group && memberIds.isEmpty();
  bool moderates = false;
  if (own) {
    // Has its own try, so a failure here costs only the moderation rights and not the facts
    // already read.
    try {
      moderates = co_await reads.moderates(id, *own);
    } catch (...) {
      moderates = false;
    }
    if (!self) co_return;
  }
  // Apart from ownId_, the fields are set together after the last await before the push, so no
  // listener sees half of them.
  predatesDevice_ = predates;
  isGroup_ = group;
  moderates_ = moderates;
  peerName_ = facts && !facts->isGroup ? std::optional(facts->title) : std::nullopt;
  composerName_ = facts ? facts->composerName : std::nullopt;
  if (facts) participantId_ = facts->participantId;
  labels_ = labels;
  labelsPending_ = fetchMembers;
  hydrated_ = true;
  pushPeople();
  emit changed();
  // Comes after the page is marked hydrated, so a slow service delays only the sender names.
  if (fetchMembers) co_await fetchSenderLabels();
}

QCoro::Task<void> ChatViewModel::fetchSenderLabels() {
  QPointer<ChatViewModel> self(this);
  std::optional<QCoro::Task<QStringList>> fetch = ports_.reads.fetchMembers(conversationId_);
  QHash<QString, QString> labels;
  // Without a fetch the function still runs on with no labels, because labelsPending_ has to be
  // cleared.
  if (fetch) {
    try {
      const QStringList members = co_await std::move(*fetch);
      if (!self) co_return;
      labels = co_await cachedLabels(members);
    } catch (...) {
      labels.clear();  // a group without labels shows no sender names
    }
  }
  // Needed besides the check inside the try: the model may have gone during the second await, or
  // before a throw.
  if (!self) co_return;
  labels_ = labels;
  labelsPending_ = false;
  pushPeople();
  emit changed();
  // Can do its work only now, since it returns early while labels are pending.
  co_await askAboutUnlabelledSenders();
}

QCoro::Task<QHash<QString, QString>> ChatViewModel::cachedLabels(QStringList ids) {
  QStringList wanted;
  for (const QString& id : ids) {
    // For the ids "", own, a, a only one a is asked for.
    if (id.isEmpty() || id == ownId_ || wanted.contains(id)) continue;
    wanted << id;
  }
  QHash<QString, QString> labels;
  if (wanted.isEmpty()) co_return labels;
  QHash<QString, storage::FaceNames> names;
  try {
    names = co_await ports_.reads.userNames(wanted);
  } catch (...) {
    co_return labels;
  }
  for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
    // A user with neither name gets no label and so stays open to askAboutUnlabelledSenders().
    // From the await on, only locals are used here, which is why there is no check of the model.
    if (!it->username && !it->displayName) continue;
    labels.insert(it.key(), identity::resolveUserName(it->displayName, it.key(), it->username));
  }
  co_return labels;
}

QCoro::Task<void> ChatViewModel::askAboutUnlabelledSenders() {
  // Returns early for direct conversations, before the first messages, and while the member fetch
  // may still bring labels.
  if (!isGroup_ || labelsPending_ || !messages_) co_return;
  QStringList unknown;
  for (const storage::Message& message : *messages_) {
    const QString& sender = message.senderId;
    if (sender.isEmpty() || sender == ownId_ || sync::isNoticeType(message.msgType)) continue;
    if (labels_.contains(sender) || askedSenders_.contains(sender) || unknown.contains(sender)) continue;
    unknown << sender;
  }
  if (unknown.isEmpty()) co_return;
  // Marked before the await, so a state arriving meanwhile does not ask about the same senders.
  // The mark stays after a failed read, so each sender is asked about at most once by this model.
  for (const QString& id : unknown) askedSenders_.insert(id);
  QPointer<ChatViewModel> self(this);
  QHash<QString, storage::FaceNames> names;
  try {
    names = co_await ports_.reads.userNames(unknown);
  } catch (...) {
    co_return;
  }
  if (!self) co_return;
  bool more = false;
  for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
    // Only deletion is taken from the answer; labels_ is left as it is. Listeners are told only
    // when a sender is newly found deleted.
    if (it->deleted && !deletedSenders_.contains(it.key())) {
      deletedSenders_.insert(it.key());
      more = true;
    }
  }
  if (more) {
    pushPeople();
    emit changed();
  }
}

void ChatViewModel::attachFile() { runDetached(QStringLiteral("ChatViewModel.attach"), pickAndSend()); }

QCoro::Task<void> ChatViewModel::pickAndSend() {
  QPointer<ChatViewModel> self(this);
  std::optional<media::PickedFile> picked = co_await ports_.platform.pickFile();
  // A picker closed without a choice gives none, and the composer's text has not been touched yet.
  if (!self || !picked) co_return;
  QList<media::PickedFile> files;
  files << *picked;
  co_await presentAndSendTask(std::move(files));
}

void ChatViewModel::dropUrls(const QList<QUrl>& urls) {
  QList<media::PickedFile> files = readDroppedFiles(urls);
  if (!files.isEmpty()) presentAndSend(std::move(files));
}

void ChatViewModel::presentAndSend(QList<media::PickedFile> files) {
  runDetached(QStringLiteral("ChatViewModel.presentAndSend"), presentAndSendTask(std::move(files)));
}

QCoro::Task<void> ChatViewModel::presentAndSendTask(QList<media::PickedFile> files) {
  if (files.isEmpty()) co_return;
  QPointer<ChatViewModel> self(this);
  composer::ComposerController* field = session_->controller();
  const QString text = field->text();
  // The text moves into the preview, so the field is emptied while that is open.
  field->clear();
  std::optional<std::vector<OutgoingAttachment>> chosen = co_await ports_.preview.present(text, files);
  if (!self) co_return;
  if (!chosen) {
    // The controller is fetched again and tested, since the pointer taken before the await may no
    // longer hold.
    if (composer::ComposerController* back = session_->controller()) back->restore(text, {});
    co_return;
  }
  for (const OutgoingAttachment& attachment : *chosen) {
    QByteArray bytes;
    try {
      // Files are read and sent one after another, which keeps the preview's order. An unreadable
      // one gives a toast and is skipped; the rest still go.
      bytes = co_await attachment.file.bytes();
    } catch (...) {
      // The toast uses members, so the model is checked on the failure path as well.
      if (!self) co_return;
      ports_.toasts.toast(texts_.text("chatFileUnreadable").arg(attachment.file.name), true);
      continue;
    }
    if (!self) co_return;
    ports_.dispatch(SendAttachment{std::move(bytes), attachment.file.name, attachment.caption});
  }
}

}  // namespace ravok::chats
