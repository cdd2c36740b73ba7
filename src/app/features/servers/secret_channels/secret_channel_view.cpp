/*
 * Joins the secret channel's state to its screen: user actions leave as dispatched events, and
 * each new state comes back through apply(), which refreshes the thread model, the mention picker
 * and the composer. The composer session reaches the channel through a small adapter that reads
 * the view's state and turns sends and edits into events. The session's controller is shared by
 * the composer model and the mention picker, so the session is built before both. Picking,
 * previewing and confirming run as coroutines that check the view still exists after each wait.
 * start() comes once after construction, to seed the session and show the first state before the
 * channel is reported as opened.
 */
#include "features/servers/secret_channels/secret_channel_view.h"

#include <QTimer>

#include "core/base/task.h"
#include "core/storage/message_queries.h"
#include "core/sync/system_notice.h"
#include "features/servers/channel_chat/channel_view_model.h"
#include "features/servers/secret_channels/secret_channel_readers.h"
#include "shared/chat/stored_attachment.h"
#include "shared/chat/thread_lines.h"
#include "shared/conversations/message_actions_policy.h"
#include "shared/design/faces/face_services.h"
#include "shared/mentions/mention_tokens.h"

namespace ravok::servers {

namespace {

QList<composer::ThreadItem> itemsOf(const std::vector<storage::Message>& messages) {
  QList<composer::ThreadItem> items;
  items.reserve(qsizetype(messages.size()));
  for (const storage::Message& message : messages) items.append(composer::ThreadItem(message));
  return items;
}

// A linear scan by id. The pointer leads into the state's own list, so use it at once and don't
// keep it across a state change; null means the id is not there.
const storage::Message* findMessage(const SecretChannelState& state, const QString& id) {
  for (const storage::Message& message : state.messages) {
    if (message.id == id) return &message;
  }
  return nullptr;
}

}  // namespace

// Empty until the state is ready, so the header never shows a count taken from a half-loaded
// channel.
QString secretHeaderLine(const l10n::AppLocalizations& texts, const SecretChannelState& state) {
  return state.ready ? secretReaderLine(texts, state.readerCount()) : QString();
}

QString secretOwnerLine(const l10n::AppLocalizations& texts, const SecretChannelState& state) {
  if (!state.ownerId) return {};
  return texts.text("secretOwnerAlwaysReader").arg(state.nameOf(*state.ownerId));
}

// --- the composer's adapter ---

const composer::MessageChangeRules& SecretChannelComposer::changeRules() const { return view_.ports().rules; }

// The state holds an unknown own id as an empty string; the composer expects no value instead, so
// the two are translated here.
std::optional<QString> SecretChannelComposer::selfUserId() const {
  const QString& self = view_.state().selfUserId;
  return self.isEmpty() ? std::nullopt : std::optional<QString>(self);
}

bool SecretChannelComposer::moderates() const { return view_.state().moderates; }

void SecretChannelComposer::sendMessage(QString text, std::optional<storage::Message> replyTo,
                                        composer::SendCompletion done) {
  view_.dispatchEvent(SecretChannelSendRequested{std::move(text), std::move(replyTo), std::move(done)});
}

void SecretChannelComposer::editMessage(storage::Message message, QString text, composer::SendCompletion done) {
  view_.dispatchEvent(SecretChannelEditRequested{std::move(message), std::move(text), std::move(done)});
}

// Mentions are resolved against the view's directory at the time of the call, so the draft carries
// the names the state holds now.
composer::ComposerDraft SecretChannelComposer::draftOf(const QString& text) const {
  const auto [shown, picks] = mentions::mentionDraft(view_.texts(), text, view_.directory());
  return composer::ComposerDraft{shown, picks, std::nullopt};
}

// --- the view ---

SecretChannelViewModel::SecretChannelViewModel(SecretChannelViewPorts ports, const l10n::AppLocalizations& texts,
                                               navigation::ChannelRouteArgs args, bool wide,
                                               design::OverlayPresenter* presenter, QObject* parent)
    : QObject(parent),
      ChannelViewBasics(texts, std::move(args), wide, presenter),
      ports_(std::move(ports)),
      adapter_(*this) {
  QPointer<SecretChannelViewModel> self(this);
  composer::ComposerSessionOptions options;
  options.outbox = ports_.outbox;
  options.mayMentionEveryone = true;
  session_ = std::make_unique<composer::ComposerSession>(
      adapter_, ports_.drafts,
      [self] {
        // The session exists before the composer model, which needs the session's controller, so
        // the model may still be null when this runs.
        if (self && self->composerModel_) self->composerModel_->askFocusOnShow();
      },
      args_.channelId, std::move(options));
  design::ComposerCallbacks callbacks;
  callbacks.onSend = [this] { session_->send(); };
  callbacks.onTyped = [this] { session_->typed(); };
  callbacks.onAttach = [this] { attachPhoto(); };
  callbacks.onEscape = [this] {
    if (session_->editing()) session_->endEdit();
  };
  // Short-circuits in order: while an edit is open, or when Enter does not send, editLast() is not
  // even tried and the answer is false.
  callbacks.onEditLast = [this] { return !session_->editing() && ports_.enterSends && session_->editLast(); };
  // Only an open picker that used the key claims it. No value, rather than false, leaves the key
  // without an answer from here.
  callbacks.onKey = [this](int key, Qt::KeyboardModifiers modifiers, bool pressed, bool) -> std::optional<bool> {
    if (mentionPickerShown() && picker_->handleKey(key, modifiers, pressed)) return true;
    return std::nullopt;
  };
  composerModel_ = std::make_unique<design::DesignComposerModel>(session_->controller(), callbacks, presenter_);
  composerModel_->setDense(wide_);
  composerModel_->setEnterSends(ports_.enterSends);
  composerModel_->setShowEmoji(true);
  composerModel_->setAttach(QStringLiteral("secret-attach-button"), texts_.text("channelAttachPhoto"));

  messages_ = std::make_unique<SecretThreadModel>(texts_, ports_.enterSends);
  if (ports_.faces) {
    // Held weakly because the test is stored in the model and may be called after the services are
    // gone; it then sees null.
    QPointer<const design::FaceServices> faces(ports_.faces);
    messages_->setDeletedTest([faces](const QString& id) { return design::isKnownDeletedUser(faces, id); });
  }
  SecretThreadModel::Hooks hooks;
  hooks.actionsOf = [this](const storage::Message& message) { return actionsOf(message); };
  hooks.retry = [this](const QString& id) { dispatchEvent(SecretChannelRetryRequested{id}); };
  hooks.cancelUpload = [this](const QString& id) { dispatchEvent(SecretChannelAttachmentCancelled{id}); };
  messages_->setHooks(std::move(hooks));
  // Tiles are optional, and their absence also turns off attaching: pushComposer() hides the
  // button, and attachPhoto() and pasted() return early.
  if (ports_.tiles) messages_->setTiles(*ports_.tiles);
  viewers_ = std::make_unique<chats::MediaViewerRequests>();
  connect(messages_.get(), &SecretThreadModel::openPhoto, this,
          [this](chats::AttachmentTileModel* tile, qreal ratio, const QString& hero) {
            if (chats::MediaViewerActions* actions = tile->viewerActions())
              emit viewers_->viewPhoto(actions, ratio, hero);
          });
  // A video needs both the tile's actions and its player; with either missing the request is
  // dropped. A photo needs only the actions.
  connect(messages_.get(), &SecretThreadModel::openVideo, this, [this](chats::AttachmentTileModel* tile) {
    chats::MediaViewerActions* actions = tile->viewerActions();
    chats::VideoViewerModel* player = tile->videoPlayer();
    if (actions && player) emit viewers_->viewVideo(actions, player);
  });
  picker_ = std::make_unique<ChannelMentionPickerState>(ports_.enterSends);
  picker_->setController(session_->controller());
  picker_->setMayMentionEveryone(true);
  connect(picker_.get(), &ChannelMentionPickerState::changed, this, &SecretChannelViewModel::changed);
  // Starting or ending an edit changes whether attaching is offered, and the hold reason changes
  // the line above it, so the composer is pushed before the view announces the change.
  connect(session_.get(), &composer::ComposerSession::changed, this, [this] {
    pushComposer();
    emit changed();
  });
  pushComposer();
}

SecretChannelViewModel::~SecretChannelViewModel() {
  // The picker lets go of the controller first, because that controller belongs to the session
  // disposed next.
  picker_->setController(nullptr);
  session_->dispose();
}

void SecretChannelViewModel::start() {
  // Remembering the messages here keeps apply() below from handing the same thread to the session
  // a second time. The opened event goes last, once the current state is on show.
  lastMessages_ = state().messages;
  session_->threadChanged(itemsOf(lastMessages_));
  if (ports_.markViewed) ports_.markViewed(args_.channelId);
  apply(state());
  dispatchEvent(SecretChannelOpened{});
}

void SecretChannelViewModel::apply(const SecretChannelState& state) {
  // A serial already applied is skipped, which also keeps its reveal or toast from repeating. Zero
  // is exempt: after serial 5, another 5 returns here, while states with serial 0 are applied
  // every time.
  if (state.serial == lastSerial_ && lastSerial_ != 0) return;
  lastSerial_ = state.serial;
  // The session hears of the thread only when the messages differ, not on changes such as names,
  // reactions or errors.
  if (state.messages != lastMessages_) {
    lastMessages_ = state.messages;
    session_->threadChanged(itemsOf(lastMessages_));
  }
  messages_->apply(state);
  // The readers other than the user, under their names; no roles, no bots.
  picker_->setDirectory(state.readerNames(), state.readerHandles(), {}, {});
  // A message that was found is scrolled to later, after the rows are updated; one that is not on
  // the device only gets a toast.
  if (state.reveal) {
    if (state.reveal->found) {
      revealAfterFrame(*state.reveal);
    } else {
      ports_.toast(texts_.text("chatMessageNotOnDevice"));
    }
  }
  pushComposer();
  emit changed();
}

// Only the texts made from the arguments are renewed. The session keeps the channel id it was
// constructed with.
void SecretChannelViewModel::setArgs(navigation::ChannelRouteArgs args) {
  if (args == args_) return;
  args_ = std::move(args);
  pushComposer();
  emit changed();
}

mentions::MentionDirectory SecretChannelViewModel::directory() const {
  mentions::MentionDirectory directory = design::emptyMentionDirectory(ports_.faces);
  directory.names = state().names;
  directory.handles = state().handles;
  return directory;
}

void SecretChannelViewModel::pushComposer() {
  const QString name = args_.channelName;
  composerModel_->setHint(texts_.text("channelHint").arg(name), {texts_.text("channelHintShort").arg(name)});
  // An edit carries text only, so attaching is withdrawn while one is open.
  composerModel_->setAttachOffered(!session_->editing() && ports_.tiles.has_value());
  composerModel_->setHoldLine(composer::handedBackLine(texts_, session_->holdReason()));
}

QString SecretChannelViewModel::errorLine() const {
  const std::optional<sync::MessageSendFailure>& error = state().error;
  return error ? error->messageIn(texts_) : QString();
}

void SecretChannelViewModel::setOnScreen(bool shown) {
  if (shown == onScreen_) return;
  onScreen_ = shown;
  emit onScreenChanged();
}

void SecretChannelViewModel::setLanguage(const QString& locale) {
  // An unsupported locale falls back to English. With English already shown, asking for an
  // unsupported one resolves to the same locale name and ends at the next line without a signal.
  const QString language = l10n::isSupported(locale) ? locale : QStringLiteral("en");
  if (l10n::AppLocalizations::lookup(language).localeName() == texts_.localeName()) return;
  texts_ = l10n::AppLocalizations::lookup(language);
  // The attach label is set outside pushComposer(), so it has to be renewed by hand; the hints and
  // hold line follow from pushComposer(), which reads the new texts.
  composerModel_->setAttach(QStringLiteral("secret-attach-button"), texts_.text("channelAttachPhoto"));
  messages_->setTexts(texts_);
  pushComposer();
  emit changed();
}

std::optional<storage::Message> SecretChannelViewModel::replyMessage() const {
  const std::optional<composer::ThreadItem>& target = session_->replyTo();
  if (!target) return std::nullopt;
  // A thread item can hold something other than a stored message; such a target counts as no reply
  // for the author and quote lines built on this.
  const auto* message = std::get_if<storage::Message>(&*target);
  if (!message) return std::nullopt;
  return *message;
}

QString SecretChannelViewModel::replyAuthorId() const {
  const std::optional<storage::Message> message = replyMessage();
  return message ? message->senderId : QString();
}

QString SecretChannelViewModel::replyAuthor() const {
  const std::optional<storage::Message> message = replyMessage();
  return message ? state().nameOf(message->senderId) : QString();
}

// The check for an empty own id matters: without it, an unknown user would match a message whose
// sender id is empty too.
bool SecretChannelViewModel::replyByMe() const {
  const std::optional<storage::Message> message = replyMessage();
  return message && !state().selfUserId.isEmpty() && message->senderId == state().selfUserId;
}

QString SecretChannelViewModel::replyLine() const {
  const std::optional<storage::Message> message = replyMessage();
  if (!message) return {};
  const sync::MessageQuote quote = sync::MessageQuote::of(*message);
  return chats::quoteLine(texts_, quote, mentions::mentionPlainText(texts_, quote.text, directory()));
}

// The row's key is looked up as a message id, and only a message whose status is failed is sent
// again, so a late tap on a row that has since gone through does nothing.
void SecretChannelViewModel::retryRow(const QString& key) {
  const storage::Message* message = findMessage(state(), key);
  if (message && message->status == storage::kStatusFailed) dispatchEvent(SecretChannelRetryRequested{key});
}

// The answer comes back as the state's reveal, which apply() turns into revealAt or a toast.
void SecretChannelViewModel::revealQuoted(const QString& messageId) {
  if (!messageId.isEmpty()) dispatchEvent(SecretChannelRevealRequested{messageId});
}

void SecretChannelViewModel::revealAfterFrame(chats::MessageReveal reveal) {
  QPointer<SecretChannelViewModel> self(this);
  // Waits for the next turn of the event loop, and looks the index up only then, since rows may
  // have moved in between. The reveal is copied because the state it came from may be replaced by
  // that time; a message no longer listed emits nothing.
  QTimer::singleShot(0, this, [self, reveal] {
    if (!self) return;
    if (const std::optional<int> at = self->messages_->listIndexOf(reveal.messageId)) {
      emit self->revealAt(*at, reveal.messageId);
    }
  });
}

void SecretChannelViewModel::attachPhoto() {
  if (!ports_.tiles || session_->editing()) return;
  runDetached(QStringLiteral("SecretChannelViewModel.attach"), pickAndPresent());
}

QCoro::Task<void> SecretChannelViewModel::pickAndPresent() {
  QPointer<SecretChannelViewModel> self(this);
  std::optional<media::PickedFile> file = co_await ports_.platform.pickFile();
  // The view may have gone while the file dialog was open, so this is checked before any member is
  // touched. A dialog closed without a file ends quietly.
  if (!self || !file) co_return;
  co_await presentAndSend(std::move(*file));
}

// Joins the attach path after the file choice, under the same conditions as the button.
void SecretChannelViewModel::pasted(media::PickedFile file) {
  if (!ports_.tiles || session_->editing()) return;
  runDetached(QStringLiteral("SecretChannelViewModel.paste"), presentAndSend(std::move(file)));
}

QCoro::Task<void> SecretChannelViewModel::presentAndSend(media::PickedFile file) {
  QPointer<SecretChannelViewModel> self(this);
  // Named first: g++ 12 mishandles temporaries beside co_await.
  const QPointer<QObject> owner(this);
  const std::function<void()> unreadable = [self] { self->ports_.toast(self->texts_.text("chatFileUnreadable")); };
  std::optional<PreviewedFile> chosen =
      co_await previewFromComposer(ports_.preview, *session_->controller(), owner, std::move(file), unreadable);
  // Without a result from the preview nothing is sent; otherwise bytes, name and caption travel in
  // one event.
  if (!self || !chosen) co_return;
  dispatchEvent(SecretChannelAttachmentRequested{std::move(chosen->bytes), chosen->name, chosen->caption});
}

// Works in three steps: the message and thread facts give the offered actions, the session's rules
// and the available ports narrow them, and handlers are attached to what remains.
design::MessageActions SecretChannelViewModel::actionsOf(const storage::Message& message) {
  const SecretChannelState& now = state();
  const std::optional<::chat::v1::Attachment> attachment = chats::storedAttachmentOf(message);
  // An attachment counts as committed only once it has a storage key; one without a key is still
  // treated as not uploaded.
  const bool committed = attachment && !attachment->storagekey().empty();
  conversations::ThreadFacts thread;
  thread.ownIdKnown = !now.selfUserId.isEmpty();
  thread.moderates = now.moderates;
  thread.reportAvailable = bool(ports_.report);
  conversations::OfferedActions offered =
      conversations::offeredActions(conversations::MessageFacts::of(message, now.selfUserId, committed), thread, false);
  // Edits and deletions follow the change rules, as the composer's Up key does.
  const composer::ThreadItem item(message);
  // Each line can only take an offer away, never add one. Forward and copy also need their port,
  // as the forward handler below calls it without checking.
  offered.edit = offered.edit && session_->offersEdit(item);
  offered.remove = offered.remove && session_->offersDelete(item);
  offered.reply = offered.reply && session_->offersReply(item);
  offered.forward = offered.forward && bool(ports_.forward);
  offered.copy = offered.copy && bool(ports_.copy);

  conversations::MessageHandlers handlers;
  // The handlers are kept by the menu beyond this call, so they hold the view weakly and their own
  // copies of the message or id instead of references into the state.
  QPointer<SecretChannelViewModel> self(this);
  handlers.copy = ports_.copy;
  handlers.reply = [self, item] {
    if (self) self->session_->startReply(item);
  };
  handlers.edit = [self, item] {
    if (self) self->session_->startEdit(item);
  };
  handlers.forward = [forward = ports_.forward, message] { forward(message); };
  const QString id = message.id;
  handlers.retryMessage = [self, id] {
    if (self) self->dispatchEvent(SecretChannelRetryRequested{id});
  };
  // Text and attachment share one retry event, which carries only the message id.
  handlers.retryAttachment = handlers.retryMessage;
  handlers.cancelUpload = [self, id] {
    if (self) self->dispatchEvent(SecretChannelAttachmentCancelled{id});
  };
  handlers.remove = [self, message] {
    if (self) runDetached(QStringLiteral("SecretChannelViewModel.delete"), self->confirmDelete(message));
  };
  if (ports_.report) {
    handlers.report = [report = ports_.report, message] { report(message); };
  }
  std::optional<design::ReactionChoice> reactions = conversations::reactionChoiceFor(
      offered, now.reactions.value(message.id), now.selfUserId, {}, [self, message](const QString& emoji, bool on) {
        if (self) self->dispatchEvent(SecretChannelReactRequested{message, emoji, on});
      });
  // Copying gives the text with mentions written out as readable names from the directory.
  const QString copyText = mentions::mentionPlainText(texts_, message.content, directory());
  return conversations::messageActionsFor(offered, copyText, handlers, std::move(reactions));
}

// The message is taken by value so that it lives in the coroutine while the dialog is open.
// Without a presenter there is no way to ask, so nothing is deleted.
QCoro::Task<void> SecretChannelViewModel::confirmDelete(storage::Message message) {
  QPointer<SecretChannelViewModel> self(this);
  if (!presenter_) co_return;
  const bool confirmed = co_await design::confirmMessageDelete(*presenter_);
  if (self && confirmed) dispatchEvent(SecretChannelDeleteRequested{std::move(message)});
}

}  // namespace ravok::servers
