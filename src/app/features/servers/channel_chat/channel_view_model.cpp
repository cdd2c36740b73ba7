/*
 * Joins a channel's chat state to the QML view. Each new state comes in through `apply`, which
 * feeds the rows to the composer session and the message list and refreshes the pickers, the hint
 * and the command form; what the user does goes out as events through `ports_.dispatch`, and its
 * effect is seen in a later state. The adapter answers the session's questions from the current
 * state and turns its sends and edits into such events. The session owns the draft, the reply, the
 * edit and the command, and its `changed` signal runs the same refresh as a new state. `start` has
 * to run before the first `apply`, as it records which rows, reveal and text are already known.
 * Work that waits, such as picking a file or confirming a delete, checks afterwards that the view
 * still lives.
 */
#include "features/servers/channel_chat/channel_view_model.h"

#include <QQmlEngine>
#include <QTimer>
#include <algorithm>

#include "core/base/task.h"
#include "core/media/safe_file_name.h"
#include "shared/bots/slash_query.h"
#include "shared/chat/thread_lines.h"
#include "shared/design/faces/face_services.h"

namespace ravok::servers {

namespace {

// The holder's answer to a send or an edit, handed to the session's completion.
QCoro::Task<void> answerWhenHandled(Completer<bool> accepted, composer::SendCompletion done) {
  // Both parameters are taken by value, so the coroutine's frame keeps them while it waits, long
  // after the sender has returned.
  const bool ok = co_await accepted.wait();
  done.complete(ok);
}

// A kind without a case of its own, one added later included, becomes `unknown`; a new kind the
// composer should tell apart needs a case here.
composer::ChannelComposerRow::Kind composerKindOf(network::ChannelMessageKind kind) {
  switch (kind) {
    case network::ChannelMessageKind::message:
      return composer::ChannelComposerRow::Kind::message;
    case network::ChannelMessageKind::botAdded:
      return composer::ChannelComposerRow::Kind::botAdded;
    case network::ChannelMessageKind::readAllOn:
      return composer::ChannelComposerRow::Kind::readAllOn;
    default:
      return composer::ChannelComposerRow::Kind::unknown;
  }
}

// The held rows as the composer asks about them: a state hands over its rows (one pointer), and a
// row becomes the composer's item only when a question reaches it.
class ChannelThreadItems final : public composer::ThreadItems {
 public:
  explicit ChannelThreadItems(ChannelRows rows) : rows_(std::move(rows)) {}

  // The composer names rows by text, the list by number, so an id that does not parse finds
  // nothing. If several rows share the id, the first one answers.
  std::optional<composer::ThreadItem> find(const QString& id) const override {
    const std::optional<qint64> key = idOf(id);
    if (!key) return std::nullopt;
    const std::optional<qsizetype> index = rows_.indexOfId(*key);
    if (!index) return std::nullopt;
    return composer::ThreadItem(composerRowOf(*rows_.at(*index)));
  }

  // Looks at all rows with the id rather than the first: one deleted copy is enough to call the
  // message deleted. An unknown id counts as not deleted.
  bool deleted(const QString& id) const override {
    const std::optional<qint64> key = idOf(id);
    if (!key) return false;
    const std::vector<qsizetype> indexes = rows_.indexesOfId(*key);
    return std::any_of(indexes.begin(), indexes.end(), [&](qsizetype i) { return rows_.at(i)->isDeleted(); });
  }

  // Goes from the last row back and converts one row at a time, so a match near the end costs
  // little even in a long thread. With an empty list the index starts at -1 and the loop does not
  // run.
  std::optional<composer::ThreadItem> newest(
      const std::function<bool(const composer::ThreadItem&)>& accept) const override {
    for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
      composer::ThreadItem item(composerRowOf(*rows_.at(i)));
      if (accept(item)) return item;
    }
    return std::nullopt;
  }

 private:
  // `ok` is what tells a failed parse from a real 0: `toLongLong` returns 0 for empty text, for
  // letters and for a number too large for 64 bits.
  static std::optional<qint64> idOf(const QString& id) {
    bool ok = false;
    const qint64 key = id.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return key;
  }

  // A snapshot: a later state brings its own list, so the answers stay the same until the session
  // is given new items.
  ChannelRows rows_;
};

std::shared_ptr<const composer::ThreadItems> itemsOf(const ChannelRows& rows) {
  return std::make_shared<const ChannelThreadItems>(rows);
}

// Without a ready state the directory holds just what `emptyMentionDirectory` supplies, so callers
// need not test `ready` before they ask for a text's names.
mentions::MentionDirectory directoryOf(const ChannelChatReady* ready, const design::FaceServices* faces) {
  mentions::MentionDirectory directory = design::emptyMentionDirectory(faces);
  if (ready) {
    directory.names = ready->names;
    directory.handles = ready->handles;
    directory.roles = ready->roles;
  }
  return directory;
}

}  // namespace

// `serverId` stays empty while the row has no id. The adapter and `rowOf` find the full row again
// by this id, so a row without one can be neither edited nor deleted through them.
composer::ChannelComposerRow composerRowOf(const ChannelChatRow& row) {
  composer::ChannelComposerRow out;
  out.serverId = row.id;
  out.senderId = row.senderId;
  out.text = row.text;
  out.kind = composerKindOf(row.kind);
  out.unreadable = row.unreadable;
  out.forwarded = row.forwarded;
  out.hasAttachment = row.attachment.has_value();
  out.privateAnswer = row.isPrivate;
  out.deleted = row.isDeleted();
  return out;
}

// No value and an empty list differ: no value means that no thread is ready or the server has no
// bots, an empty list that there are bots but none of them reads everything here.
std::optional<QStringList> roomBotsOf(const ChannelChatState& state) {
  const ChannelChatReady* ready = state.ready();
  if (!ready || !ready->serverHasBots()) return std::nullopt;
  QStringList labels;
  for (const QString& id : ready->readAllHere) labels << ready->displayNameFor(id);
  return labels;
}

// Members and roles are copied out at once, while channels are read only when `loadChannels` is
// called. Without a `channels` function `loadChannels` stays unset.
bots::BlankSources blankSourcesOf(const ChannelChatState& state,
                                  std::function<QCoro::Task<QList<network::ChannelSummary>>()> channels) {
  const ChannelChatReady* ready = state.ready();
  if (!ready) return {};
  bots::BlankSources sources;
  sources.members = bots::memberOptions(ready->names, ready->handles, ready->bots);
  QList<bots::RoleChoice> roles;
  for (const network::Role& role : ready->roles) roles.append({role.id, role.name, role.isEveryone});
  sources.roles = bots::roleOptions(roles);
  if (channels) {
    sources.loadChannels = [channels = std::move(channels)]() -> QCoro::Task<QList<bots::BlankOption>> {
      const QList<network::ChannelSummary> read = co_await channels();
      QList<bots::BlankOption> options;
      for (const network::ChannelSummary& channel : read) {
        // Secret channels are not offered as a choice; the others are passed on with a flag that
        // tells voice channels apart.
        if (channel.kind == ChannelKind::secret) continue;
        options.append(bots::channelOption(channel.id, channel.name, channel.kind == ChannelKind::voice));
      }
      co_return options;
    };
  }
  return sources;
}

// --- the composer's adapter ---

bool ChannelChatComposer::maySend() const { return view_.maySend(); }
bool ChannelChatComposer::isReady() const { return view_.ready(); }

// The composer's row is a reduced copy and may be older than the state, so the right to edit is
// judged on the row as held now. A row that has left the list cannot be edited.
bool ChannelChatComposer::canEdit(const composer::ChannelComposerRow& row) const {
  const ChannelChatReady* ready = view_.readyState();
  if (!ready || !row.serverId) return false;
  const std::optional<qsizetype> at = ready->rows.indexOfId(*row.serverId);
  return at && ready->canEdit(*ready->rows.at(*at));
}

bool ChannelChatComposer::canDelete(const composer::ChannelComposerRow& row) const {
  const ChannelChatReady* ready = view_.readyState();
  if (!ready || !row.serverId) return false;
  const std::optional<qsizetype> at = ready->rows.indexOfId(*row.serverId);
  return at && ready->canDelete(*ready->rows.at(*at));
}

// The quoted row is looked up again by id. If it is no longer held, `target` stays null and the
// message still goes out, unlike an edit, which cannot do without its row.
void ChannelChatComposer::sendMessage(QString text, std::optional<composer::ChannelComposerRow> replyTo,
                                      composer::SendCompletion done) {
  RowRef target;
  if (replyTo && replyTo->serverId) {
    if (const ChannelChatReady* ready = view_.readyState()) {
      if (const std::optional<qsizetype> at = ready->rows.indexOfId(*replyTo->serverId)) target = ready->rows.at(*at);
    }
  }
  Completer<bool> accepted;
  view_.dispatchEvent(ChannelChatSendRequested{std::move(text), std::move(target), accepted});
  // The event carries the completer and this detached task waits for its answer, so `done` is told
  // only when the handler has decided, and this call returns at once.
  runDetached(QStringLiteral("ChannelChatComposer.send"), answerWhenHandled(accepted, std::move(done)));
}

void ChannelChatComposer::editMessage(composer::ChannelComposerRow row, QString text, composer::SendCompletion done) {
  RowRef target;
  if (const ChannelChatReady* ready = view_.readyState(); ready && row.serverId) {
    if (const std::optional<qsizetype> at = ready->rows.indexOfId(*row.serverId)) target = ready->rows.at(*at);
  }
  // Without a row there is no event and so nobody to answer; `done` is completed here, or the
  // session would wait for ever.
  if (!target) {
    done.complete(false);
    return;
  }
  Completer<bool> accepted;
  view_.dispatchEvent(ChannelChatEditRequested{std::move(target), std::move(text), accepted});
  runDetached(QStringLiteral("ChannelChatComposer.edit"), answerWhenHandled(accepted, std::move(done)));
}

void ChannelChatComposer::toNewest() { view_.toNewest(); }

composer::ComposerDraft ChannelChatComposer::draftOf(const QString& text) const {
  const auto [shown, picks] =
      mentions::mentionDraft(view_.texts(), text, directoryOf(view_.readyState(), view_.faces()));
  return composer::ComposerDraft{shown, picks, std::nullopt};
}

// --- the view ---

ChannelViewModel::ChannelViewModel(ChannelViewPorts ports, const l10n::AppLocalizations& texts,
                                   navigation::ChannelRouteArgs args, bool wide, design::OverlayPresenter* presenter,
                                   QObject* parent)
    : QObject(parent),
      ChannelViewBasics(texts, std::move(args), wide, presenter),
      ports_(std::move(ports)),
      adapter_(*this) {
  // The session is built before `composerModel_`, which needs its controller, so the callback
  // below may run while there is no model yet: hence the test for both.
  QPointer<ChannelViewModel> self(this);
  session_ = std::make_unique<composer::ComposerSession>(
      adapter_, ports_.drafts,
      [self] {
        if (self && self->composerModel_) self->composerModel_->askFocusOnShow();
      },
      args_.channelId);
  design::ComposerCallbacks callbacks;
  callbacks.onSend = [this] {
    if (maySend()) session_->send();
  };
  callbacks.onTyped = [this] { session_->typed(); };
  callbacks.onAttach = [this] { attachPhoto(); };
  callbacks.onEscape = [this] {
    if (session_->editing()) session_->endEdit();
  };
  // Tested from left to right: `editLast` runs only when the user may send, no edit is open and
  // Enter sends. The result says whether an edit was begun.
  callbacks.onEditLast = [this] {
    return maySend() && !session_->editing() && ports_.enterSends && session_->editLast();
  };
  callbacks.onKey = [this](int key, Qt::KeyboardModifiers modifiers, bool pressed, bool) {
    return routeKey(key, modifiers, pressed);
  };
  // The model works on the session's own controller, so text typed, restored or cleared on either
  // side is the same draft.
  composerModel_ = std::make_unique<design::DesignComposerModel>(session_->controller(), callbacks, presenter_);
  composerModel_->setDense(wide_);
  composerModel_->setEnterSends(ports_.enterSends);
  composerModel_->setShowEmoji(true);
  composerModel_->setAttach(QStringLiteral("channel-attach-button"), texts_.text("channelAttachPhoto"),
                            args_.kind == ChannelKind::text ? QStringLiteral("lock") : QString());

  messages_ = std::make_unique<ChannelMessageListModel>(texts_, ports_.enterSends);
  if (ports_.faces) {
    // The face services belong to someone else; a `QPointer` turns null when they go, where a
    // plain pointer kept in the test would dangle.
    QPointer<const design::FaceServices> faces(ports_.faces);
    messages_->setDeletedTest([faces](const QString& id) { return design::isKnownDeletedUser(faces, id); });
  }
  ChannelMessageListModel::RowHooks hooks;
  // The list asks for a row's actions through this hook, so they are worked out from the state at
  // the time of asking and not stored with the row.
  hooks.actionsOf = [this](const RowRef& row) { return actionsOf(row); };
  hooks.tiles = ports_.tiles;
  hooks.channelId = args_.channelId;
  hooks.retryUpload = [this](const QString& clientMsgId) { dispatchEvent(ChannelChatAttachmentRetried{clientMsgId}); };
  hooks.cancelUpload = [this](const QString& clientMsgId) {
    dispatchEvent(ChannelChatAttachmentCancelled{clientMsgId});
  };
  messages_->setHooks(std::move(hooks));
  viewers_ = std::make_unique<chats::MediaViewerRequests>();
  connect(messages_.get(), &ChannelMessageListModel::openPhoto, this,
          [this](const QString& path, qreal ratio, const QString& hero, const QString& fileName) {
            if (!presenter_) return;
            auto* actions = new chats::MediaViewerActions(
                path, media::sanitizeFilename(fileName), [path] { return std::optional<QString>(path); },
                ports_.platform, *presenter_);
            // Nothing in this class keeps the object, so it is given to the QML engine, which
            // frees it once no script or binding refers to it.
            QQmlEngine::setObjectOwnership(actions, QQmlEngine::JavaScriptOwnership);
            emit viewers_->viewPhoto(actions, ratio, hero);
          });
  picker_ = std::make_unique<ChannelMentionPickerState>(ports_.enterSends);
  picker_->setController(session_->controller());
  connect(picker_.get(), &ChannelMentionPickerState::changed, this, &ChannelViewModel::changed);
  slash_ = std::make_unique<bots::SlashMenuModel>(ports_.enterSends);
  connect(slash_.get(), &bots::SlashMenuModel::changed, this, &ChannelViewModel::changed);
  connect(slash_.get(), &bots::SlashMenuModel::picked, this,
          [this](const CommandBot& bot, const BotCommand& command) { pick(bot, command); });

  // Replies, edits and commands live in the session, so a change there may alter the attach button
  // and may open or close the form, with no new chat state involved.
  connect(session_.get(), &composer::ComposerSession::changed, this, [this] {
    pushComposer();
    openForm();
    emit changed();
  });
  // One text change serves two readers: the slash menu filters by it, and `onDraftChanged` checks
  // whether the typing has already named a command.
  connect(session_->controller(), &composer::ComposerController::valueChanged, this, [this] {
    slash_->setText(session_->controller()->text());
    onDraftChanged();
  });
  pushComposer();
  openForm();
}

ChannelViewModel::~ChannelViewModel() {
  // Cut off first, so that whatever `dispose` does to the draft no longer reaches the slash menu
  // or `onDraftChanged`. The picker lets go of the controller for the same reason.
  disconnect(session_->controller(), nullptr, this, nullptr);
  picker_->setController(nullptr);
  session_->dispose();
}

// What is already there is recorded before the first `apply`: the same rows are then not handed
// over twice, and a reveal made before this view existed does not make it jump.
void ChannelViewModel::start() {
  if (const ChannelChatReady* ready = readyState()) {
    session_->setThread(itemsOf(ready->rows));
    lastRows_ = ready->rows;
    lastReveals_ = ready->reveals;
  }
  // A draft that was in the field from the start counts as seen, so it does not pick a command as
  // if it had just been typed.
  lastSeenText_ = session_->controller()->text();
  slash_->setText(lastSeenText_);
  if (ports_.markViewed) ports_.markViewed(args_.channelId);
  apply(state());
  // Sent last, when the view already shows the state it was opened with.
  dispatchEvent(ChannelChatOpened{});
}

void ChannelViewModel::dispatchEvent(ChannelChatEvent event) { ports_.dispatch(std::move(event)); }

void ChannelViewModel::apply(const ChannelChatState& state) {
  const ChannelChatReady* ready = state.ready();
  if (ready) {
    // `isSameAs` compares the shared body, one pointer, so a state that changed only names or
    // reveals does not give the session a new thread.
    if (!lastRows_ || !lastRows_->isSameAs(ready->rows)) {
      session_->setThread(itemsOf(ready->rows));
      lastRows_ = ready->rows;
    }
    messages_->apply(*ready);
    pushPicker(*ready);
    slash_->setBots(ready->commandBots);
    // A reveal stays in the state after it was made, so the change of `reveals` is the sign to
    // act. Without this test each later message would make the view jump again.
    if (ready->reveals != lastReveals_) {
      lastReveals_ = ready->reveals;
      if (ready->reveal) {
        if (!ready->reveal->found) {
          ports_.toast(texts_.text("chatQuoteDeleted"));
        } else {
          revealAfterFrame(*ready->reveal);
        }
      }
    }
  } else {
    // Forgotten, so that the next ready state hands its rows to the session even if they are the
    // same list as before.
    lastRows_.reset();
  }
  pushComposer();
  openForm();
  emit changed();
}

// The hint carries the channel's name, so a renamed channel shows its new name through
// `pushComposer`.
void ChannelViewModel::setArgs(navigation::ChannelRouteArgs args) {
  if (args == args_) return;
  args_ = std::move(args);
  pushComposer();
  if (const ChannelChatReady* ready = readyState()) pushPicker(*ready);
  emit changed();
}

void ChannelViewModel::pushPicker(const ChannelChatReady& ready) {
  picker_->setDirectory(ready.names, ready.handles, ready.roles, ready.bots);
  picker_->setMayMentionEveryone(mayMentionEveryone());
}

// One rule for the button, the picker and pasting: a photo can be neither part of an edit nor an
// argument of a command.
bool ChannelViewModel::attachOpen() const {
  return !session_->editing() && !session_->command() && maySend() && mayAttach() && ports_.filesOffered;
}

// Safe to repeat: it works out everything anew from the state, the session and the arguments, and
// is called after a change to any of them.
void ChannelViewModel::pushComposer() {
  const bool blocked = !maySend();
  session_->controller()->setMayMentionEveryone(mayMentionEveryone());
  picker_->setMayMentionEveryone(mayMentionEveryone());
  composerModel_->setEnabled(!blocked);
  composerModel_->setAttachOffered(!blocked && attachOpen());
  const QString name = args_.channelName;
  if (blocked) {
    composerModel_->setHint(noSendMessagesLine(texts_));
  } else if (const ChannelChatReady* ready = readyState(); ready && ready->hasCommands()) {
    // The second argument lists shorter wordings, the last one without the channel's name, beside
    // the full hint.
    composerModel_->setHint(
        texts_.text("channelHintCommands").arg(name),
        {texts_.text("channelHintCommandsShort").arg(name), texts_.text("channelHintCommandsOnly")});
  } else {
    composerModel_->setHint(texts_.text("channelHint").arg(name), {texts_.text("channelHintShort").arg(name)});
  }
}

// The menu may still count itself as shown for the text it holds, so the view also asks whether a
// command or an edit is open, where a leading slash should offer nothing.
bool ChannelViewModel::slashMenuShown() const {
  const ChannelChatReady* ready = readyState();
  return ready && !ready->commandBots.isEmpty() && !session_->command() && !session_->editing() && slash_->shown();
}

bool ChannelViewModel::editingAttachment() const {
  const std::optional<composer::ThreadItem>& item = session_->editing();
  if (!item) return false;
  const auto* row = std::get_if<composer::ChannelComposerRow>(&*item);
  return row && row->hasAttachment;
}

// The failure holds a function rather than a finished text, so the line comes out in the language
// now chosen. Without a failure or a line it is empty.
QString ChannelViewModel::failureLine() const {
  const ChannelChatFailure* failure = state().failure();
  return failure && failure->line ? failure->line(texts_) : QString();
}

// Returns a copy taken from the current state: the caller sees later edits of the message, and
// gets nothing once its row has gone.
std::optional<ChannelChatRow> ChannelViewModel::rowOf(const composer::ChannelComposerRow& row) const {
  const ChannelChatReady* ready = readyState();
  if (!ready || !row.serverId) return std::nullopt;
  const std::optional<qsizetype> at = ready->rows.indexOfId(*row.serverId);
  if (!at) return std::nullopt;
  return *ready->rows.at(*at);
}

std::optional<ChannelChatRow> ChannelViewModel::replyRow() const {
  if (!replying()) return std::nullopt;
  const auto* row = std::get_if<composer::ChannelComposerRow>(&*session_->replyTo());
  return row ? rowOf(*row) : std::nullopt;
}

QString ChannelViewModel::replyAuthorId() const {
  const std::optional<ChannelChatRow> row = replyRow();
  return row ? row->senderId : QString();
}

QString ChannelViewModel::replyAuthor() const {
  const std::optional<ChannelChatRow> row = replyRow();
  // `readyState()` needs no test here: `replyRow` gives a row only when there is a ready state,
  // and nothing changes it between the two calls.
  return row ? readyState()->displayNameFor(row->senderId) : QString();
}

bool ChannelViewModel::replyByMe() const {
  const std::optional<ChannelChatRow> row = replyRow();
  return row && row->senderId == readyState()->myUserId;
}

QString ChannelViewModel::replyLine() const {
  const std::optional<ChannelChatRow> row = replyRow();
  if (!row) return {};
  // The row goes through the quote types first, so the bar above the field words it by the same
  // `quoteLine` rules; then mentions become names, and last the line is made from both.
  const sync::MessageQuote quote = messageQuoteOf(channelQuoteOf(*row));
  const QString plain = mentions::mentionPlainText(texts_, quote.text, directoryOf(readyState(), ports_.faces));
  return chats::quoteLine(texts_, quote, plain);
}

void ChannelViewModel::setLanguage(const QString& locale) {
  const QString language = l10n::isSupported(locale) ? locale : QStringLiteral("en");
  // Compared after the fallback to English, so going from English to an unsupported locale changes
  // nothing and emits no signal.
  if (l10n::AppLocalizations::lookup(language).localeName() == texts_.localeName()) return;
  texts_ = l10n::AppLocalizations::lookup(language);
  composerModel_->setAttach(QStringLiteral("channel-attach-button"), texts_.text("channelAttachPhoto"),
                            args_.kind == ChannelKind::text ? QStringLiteral("lock") : QString());
  messages_->setTexts(texts_);
  pushComposer();
  emit changed();
}

void ChannelViewModel::setAvailableHeight(qreal height) {
  // `qFuzzyCompare` is relative, so tiny layout differences are ignored, while a step between 0
  // and any other height counts as a change.
  if (qFuzzyCompare(height, availableHeight_)) return;
  availableHeight_ = height;
  emit availableHeightChanged();
}

// The slash menu is asked before the mention picker. No value means that neither took the key and
// the field may treat it as its own.
std::optional<bool> ChannelViewModel::routeKey(int key, Qt::KeyboardModifiers modifiers, bool pressed) {
  if (slashMenuShown() && slash_->handleKey(key, modifiers, pressed)) return true;
  if (mentionPickerShown() && picker_->handleKey(key, modifiers, pressed)) return true;
  return std::nullopt;
}

// Offset 0 is the newest end and `maxExtent` the oldest. If the margin were 200 and the extent
// 1000, an offset of 800 or more would ask for older rows and 200 or less for newer ones. Each
// call within a margin dispatches again, and a short list can ask for both.
void ChannelViewModel::scrolled(double offset, double maxExtent) {
  if (!attached_) return;
  if (offset >= maxExtent - kPagingMargin) dispatchEvent(ChannelChatOlderRequested{});
  // While the view travels to a revealed row, newer pages wait, as rows added at that end would
  // shift the index it is heading for.
  if (jumping_) return;
  const ChannelChatReady* ready = readyState();
  if (ready && ready->hasNewer && offset <= kPagingMargin) dispatchEvent(ChannelChatNewerRequested{});
}

// Gathers many moves into one check per turn of the event loop: moves to 10, 20 and 30 before the
// loop runs again give a single `scrolled` call with 30.
void ChannelViewModel::scrolledWhileMoving(double offset, double maxExtent) {
  const bool queued = movedTo_.has_value();
  movedTo_ = {offset, maxExtent};
  if (queued) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        const auto [at, extent] = *movedTo_;
        // Emptied before `scrolled` runs, so that a move caused by it queues a new call instead of
        // being lost.
        movedTo_.reset();
        scrolled(at, extent);
      },
      Qt::QueuedConnection);
}

void ChannelViewModel::revealAfterFrame(MessageReveal reveal) {
  QPointer<ChannelViewModel> self(this);
  // A zero timer runs after the current events, when the list has had the new rows. The state may
  // have changed by then, so the row is looked up again and the jump dropped if it is gone.
  QTimer::singleShot(0, this, [self, reveal] {
    if (!self) return;
    const ChannelChatReady* ready = self->readyState();
    if (!ready) return;
    bool ok = false;
    const qint64 id = reveal.messageId.toLongLong(&ok);
    if (!ok) return;
    const std::optional<qsizetype> at = ready->rows.indexOfId(id);
    if (!at) return;
    self->jumping_ = true;
    // The view counts from the newest end, with the asker lines first. With 2 asker lines and 50
    // rows, the last row (49) gets 2 + 50 - 49 - 1 = 2, and row 47 gets 4.
    const int index = int(ready->askerLines.size() + ready->rows.size() - *at - 1);
    emit self->revealAt(index, reveal.messageId);
  });
}

// The view must call this after each `revealAt`, or newer pages stay held back.
void ChannelViewModel::revealFinished() { jumping_ = false; }

void ChannelViewModel::tryAgain() { dispatchEvent(ChannelChatOpened{}); }

void ChannelViewModel::cancelReply() { session_->cancelReply(); }

void ChannelViewModel::endEdit() { session_->endEdit(); }

void ChannelViewModel::dismissPrivateAnswer(int listIndex) {
  const RowRef row = messages_->rowAt(listIndex);
  if (row && row->isPrivate) dispatchEvent(ChannelChatPrivateAnswerDismissed{row});
}

void ChannelViewModel::dismissAskerLine(const QString& clientCmdId) {
  dispatchEvent(ChannelChatAskerLineDismissed{clientCmdId});
}

// Several rows may carry the same client id, so the first that failed and still has something to
// upload decides, and one event is sent at most.
void ChannelViewModel::retryRow(const QString& key) {
  const ChannelChatReady* ready = readyState();
  if (!ready || key.isEmpty()) return;
  for (qsizetype at : ready->rows.indexesOfClientId(key)) {
    const ChannelChatRow& row = *ready->rows.at(at);
    if (row.failed && (row.pending.has_value() || row.uploadId.has_value())) {
      dispatchEvent(ChannelChatAttachmentRetried{key});
      return;
    }
  }
}

void ChannelViewModel::revealQuoted(const QString& messageId) {
  bool ok = false;
  const qint64 id = messageId.toLongLong(&ok);
  if (ok) reveal(id);
}

void ChannelViewModel::toNewest() {
  const ChannelChatReady* ready = readyState();
  if (ready && ready->hasNewer && attached_) emit toNewestRequested();
}

// A command or an edit owns the field's text, so a slash typed there picks nothing.
void ChannelViewModel::onDraftChanged() {
  if (session_->command() || session_->editing()) return;
  const QString text = session_->controller()->text();
  // Stops when the text is the same as last time; `pick` relies on this when it clears the field.
  if (text == lastSeenText_) return;
  lastSeenText_ = text;
  const std::optional<bots::SlashQuery> query = bots::activeSlashQuery(text);
  if (!query) return;
  const ChannelChatReady* ready = readyState();
  if (!ready) return;
  if (const auto picked = bots::pickedByTyping(ready->commandBots, *query)) pick(picked->first, picked->second);
}

// The query is read before the field is cleared, because what was typed after the command's name
// fills its first blank.
void ChannelViewModel::pick(const CommandBot& bot, const BotCommand& command) {
  const std::optional<bots::SlashQuery> query = bots::activeSlashQuery(session_->controller()->text());
  const composer::CommandDraft draft =
      composer::CommandDraft(bot, command).withFirstBlank(query ? query->rest : QString());
  // Clearing the field fires `valueChanged` at once. With the remembered text already empty,
  // `onDraftChanged` sees no change and cannot pick a second time.
  lastSeenText_.clear();
  session_->controller()->clear();
  session_->setCommand(draft);
}

void ChannelViewModel::closeCommand() { session_->setCommand(std::nullopt); }

// The event is made before the close, as `draft` is only a reference and is not touched
// afterwards.
void ChannelViewModel::sendCommand(const composer::CommandDraft& draft) {
  dispatchEvent(ChannelChatCommandRequested{draft});
  closeCommand();
}

// Brings the form in line with the session's command and may be called at any time: no command
// closes an open form, a command without a form opens one, and an open form is left alone.
void ChannelViewModel::openForm() {
  const std::optional<composer::CommandDraft>& command = session_->command();
  if (!command) {
    if (form_) {
      // Kept for the closing view; it may also be the sender of the signal that closed it.
      if (lastForm_) lastForm_.release()->deleteLater();
      lastForm_ = std::move(form_);
      // The closed form stays alive for its view, so its signals are cut; a late one could
      // otherwise set a command again and reopen it.
      disconnect(lastForm_.get(), nullptr, this, nullptr);
      emit commandFormChanged();
    }
    return;
  }
  if (form_ && form_->draft() == *command) return;
  if (form_) return;  // the form owns its draft while it is open
  bots::CommandFormModel::Setting setting;
  setting.sources = blankSourcesOf(state(), ports_.blankChannels);
  // Worked out once, when the form opens; a later change of the available height applies to the
  // next form.
  setting.maxHeight = availableHeight_ * kFormHeightShare;
  setting.wide = wide_;
  setting.enterSends = ports_.enterSends;
  form_ = std::make_unique<bots::CommandFormModel>(*command, setting);
  if (lastForm_) lastForm_.release()->deleteLater();
  // The form's changes go to the session, whose `changed` signal calls `openForm` again; that
  // returns early because the form is open, so the two do not chase each other.
  connect(form_.get(), &bots::CommandFormModel::draftChanged, this,
          [this](const composer::CommandDraft& draft) { session_->setCommand(draft); });
  connect(form_.get(), &bots::CommandFormModel::sendRequested, this,
          [this](const composer::CommandDraft& draft) { sendCommand(draft); });
  connect(form_.get(), &bots::CommandFormModel::closeRequested, this, [this] { closeCommand(); });
  emit commandFormChanged();
}

void ChannelViewModel::attachPhoto() {
  if (!attachOpen()) return;
  runDetached(QStringLiteral("ChannelViewModel.attach"), pickAndPresent());
}

QCoro::Task<void> ChannelViewModel::pickAndPresent() {
  QPointer<ChannelViewModel> self(this);
  std::optional<media::PickedFile> file = co_await ports_.platform.pickFile();
  // The view may be closed while the system's file dialog is open, and the user may choose
  // nothing; either way it ends here.
  if (!self || !file) co_return;
  co_await presentAndSend(std::move(*file));
}

void ChannelViewModel::pasted(media::PickedFile file) {
  if (!attachOpen()) return;
  runDetached(QStringLiteral("ChannelViewModel.paste"), presentAndSend(std::move(file)));
}

// Moves the draft into the preview as its caption. Text and picks are saved before the field is
// cleared, since `restore` needs both to bring the mentions back. The field is a reference, so
// after the wait it is reached only through its `QPointer`.
QCoro::Task<std::optional<PreviewedFile>> previewFromComposer(chats::MediaPreviewDoor& preview,
                                                              composer::ComposerController& field,
                                                              QPointer<QObject> owner, media::PickedFile file,
                                                              std::function<void()> unreadable) {
  QPointer<composer::ComposerController> composer(&field);
  const QString text = field.text();
  const QList<composer::MentionPick> picks = field.picks();
  field.clear();
  QList<media::PickedFile> files{std::move(file)};
  std::optional<std::vector<chats::OutgoingAttachment>> chosen = co_await preview.present(text, files);
  if (!owner || !composer) co_return std::nullopt;
  // No answer and an empty list both mean that the user backed out, and the draft returns to the
  // field as it was.
  if (!chosen || chosen->empty()) {
    composer->restore(text, picks);
    co_return std::nullopt;
  }
  // One file went in, so only the first attachment is taken, with the name and caption the preview
  // gave back.
  const chats::OutgoingAttachment first = chosen->front();
  QByteArray bytes;
  try {
    bytes = co_await first.file.bytes();
  } catch (...) {
    if (owner && unreadable) unreadable();
    co_return std::nullopt;
  }
  if (!owner) co_return std::nullopt;
  std::optional<PreviewedFile> taken(PreviewedFile{std::move(bytes), first.file.name, first.caption});
  co_return taken;
}

QCoro::Task<void> ChannelViewModel::presentAndSend(media::PickedFile file) {
  QPointer<ChannelViewModel> self(this);
  // Named first: g++ 12 mishandles temporaries beside co_await.
  const QPointer<QObject> owner(this);
  // Uses `self` without a test, because `previewFromComposer` calls it only while `owner`, which
  // is this same object, is alive.
  const std::function<void()> unreadable = [self] { self->ports_.toast(self->texts_.text("chatFileUnreadable")); };
  std::optional<PreviewedFile> chosen =
      co_await previewFromComposer(ports_.preview, *session_->controller(), owner, std::move(file), unreadable);
  if (!self || !chosen) co_return;
  RowRef replyTo;
  // The reply is taken only once a file is ready, so backing out of the preview leaves it in
  // place. If its row is no longer held, the photo goes out without a quote.
  if (const std::optional<composer::ThreadItem> target = session_->takeReply()) {
    if (const auto* row = std::get_if<composer::ChannelComposerRow>(&*target); row && row->serverId) {
      if (const ChannelChatReady* ready = readyState()) {
        if (const std::optional<qsizetype> at = ready->rows.indexOfId(*row->serverId)) replyTo = ready->rows.at(*at);
      }
    }
  }
  dispatchEvent(
      ChannelChatAttachmentRequested{std::move(chosen->bytes), chosen->name, chosen->caption, std::move(replyTo)});
}

// A verb is offered by setting its callback and left out by leaving it empty. The callbacks keep
// `ref`, the row as it was when the menu was made, so they work even after the list has moved on.
design::MessageActions ChannelViewModel::actionsOf(const RowRef& ref) {
  const ChannelChatReady* ready = readyState();
  if (!ref || !ready) return {};
  const ChannelChatRow& row = *ref;
  const bool readable = !row.unreadable && !row.isDeleted();
  const QString clientId = row.clientMsgId.value_or(QString());
  design::MessageVerbs verbs;
  verbs.copy = ports_.copy;
  if (readable && !row.text.isEmpty() && ports_.copy) {
    verbs.copyText = mentions::mentionPlainText(texts_, row.text, directoryOf(ready, ports_.faces));
  }
  if (offersReply(row)) verbs.onReply = [this, ref] { startReply(*ref); };
  if (offersEdit(row)) verbs.onEdit = [this, ref] { startEdit(*ref); };
  // A photo can be forwarded only once it is stored: while it uploads, or with an empty storage
  // key, there is nothing to point to. A readable row without an attachment always passes this
  // test.
  const bool forwardable = readable && (!row.attachment || (!row.uploading && !row.attachment->storageKey.isEmpty()));
  if (forwardable && ports_.forward) verbs.onForward = [this, ref] { forwardRow(*ref); };
  const bool retryable = row.failed && (row.pending.has_value() || row.uploadId.has_value());
  if (retryable && !clientId.isEmpty()) {
    verbs.onRetry = [this, clientId] { dispatchEvent(ChannelChatAttachmentRetried{clientId}); };
  }
  if (row.uploading && !clientId.isEmpty()) {
    verbs.onCancelUpload = [this, clientId] { dispatchEvent(ChannelChatAttachmentCancelled{clientId}); };
  }
  // Others' messages as the service holds them: never an own row, a notice, a deleted message or one
  // not acknowledged yet.
  const bool reportable = row.id && !row.isPrivate && !row.isDeleted() &&
                          row.kind == network::ChannelMessageKind::message && row.senderId != ready->myUserId;
  if (reportable && ports_.report) {
    // Copies every value it needs, as `ready` belongs to a state that may be replaced before the
    // user chooses to report. Empty names and handles become no value.
    verbs.onReport = [report = ports_.report, id = QString::number(*row.id), sender = row.senderId,
                      bot = ready->isBot(row.senderId), name = ready->names.value(row.senderId),
                      handle = ready->handles.value(row.senderId)] {
      report(id, sender, bot, name.isEmpty() ? std::nullopt : std::optional<QString>(name),
             handle.isEmpty() ? std::nullopt : std::optional<QString>(handle));
    };
  }
  if (offersDelete(row) && row.id) {
    // Only the id is kept: the question to the user takes time, and the delete then goes by id,
    // not by an old copy of the row.
    const qint64 id = *row.id;
    QPointer<ChannelViewModel> self(this);
    verbs.onDelete = [self, id] {
      if (self) runDetached(QStringLiteral("ChannelViewModel.delete"), self->confirmDelete(id));
    };
  }
  // Reactions need an id the service knows, so rows not yet acknowledged and private answers have
  // none. Without the right to react the counts still show, only `canReact` is false.
  if (row.id && !row.isPrivate) {
    design::ReactionChoice choice;
    for (const network::ChannelReaction& reaction : row.reactions) {
      storage::ReactionTally tally;
      tally.emoji = reaction.emoji;
      tally.count = reaction.count;
      tally.mine = reaction.me;
      choice.tallies.push_back(std::move(tally));
    }
    choice.myId = ready->myUserId;
    choice.canReact = mayReact() && readable;
    choice.onToggle = [this, ref](const QString& emoji, bool on) {
      dispatchEvent(ChannelChatReactRequested{ref, emoji, on});
    };
    if (ports_.whoReacted) {
      const qint64 id = *row.id;
      choice.readReactors = [who = ports_.whoReacted, id] { return who(id); };
    }
    verbs.reactions = std::move(choice);
  }
  return design::MessageActions::of(std::move(verbs));
}

// Without a presenter the question cannot be asked, so nothing is deleted. The view may close
// while the dialog is open, hence the second test.
QCoro::Task<void> ChannelViewModel::confirmDelete(qint64 messageId) {
  QPointer<ChannelViewModel> self(this);
  if (!presenter_) co_return;
  const bool confirmed = co_await design::confirmMessageDelete(*presenter_);
  if (self && confirmed) dispatchEvent(ChannelChatDeleteRequested{messageId});
}

void ChannelViewModel::forwardRow(const ChannelChatRow& row) {
  const ChannelChatReady* ready = readyState();
  if (!ready || !ports_.forward) return;
  ChannelForward forward;
  forward.text = row.text;
  forward.plainText = mentions::mentionPlainText(texts_, row.text, directoryOf(ready, ports_.faces));
  forward.serverId = args_.serverId;
  forward.attachment = row.attachment;
  forward.channelId = args_.channelId;
  // The service's id if there is one, else the client's, else empty: a row with id 42 gives "42",
  // even if it also has a client id.
  forward.mediaMessageId = row.id ? QString::number(*row.id) : row.clientMsgId.value_or(QString());
  forward.preview = forward.plainText;
  // A photo without a caption has no text to preview, so its file name stands in.
  if (row.attachment && forward.plainText.isEmpty()) forward.preview = row.attachment->filename;
  ports_.forward(std::move(forward));
}

bool ChannelViewModel::offersReply(const ChannelChatRow& row) const {
  return session_->offersReply(composer::ThreadItem(composerRowOf(row)));
}

bool ChannelViewModel::offersEdit(const ChannelChatRow& row) const {
  return session_->offersEdit(composer::ThreadItem(composerRowOf(row)));
}

bool ChannelViewModel::offersDelete(const ChannelChatRow& row) const {
  return session_->offersDelete(composer::ThreadItem(composerRowOf(row)));
}

// Asked again when the action is used: the menu was made earlier, and the session may no longer
// allow a reply to this row.
void ChannelViewModel::startReply(const ChannelChatRow& row) {
  if (offersReply(row)) session_->startReply(composer::ThreadItem(composerRowOf(row)));
}

void ChannelViewModel::startEdit(const ChannelChatRow& row) {
  if (offersEdit(row)) session_->startEdit(composer::ThreadItem(composerRowOf(row)));
}

// Only asks. The answer comes back in a later state as `reveal`, and `apply` then scrolls to the
// row or says that the message is gone.
void ChannelViewModel::reveal(qint64 messageId) { dispatchEvent(ChannelChatRevealRequested{messageId}); }

}  // namespace ravok::servers
