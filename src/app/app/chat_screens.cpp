/*
 * Builds the objects behind the chat screens and decides when each goes. ChatScreens::content()
 * assembles one conversation: the registry's ChatBloc, a view model, row actions, thread and paste
 * door, held in a ContentParts that the returned ChatContentModel owns. ChatsPageModel::follow()
 * compares the workspace layout with what is shown, makes what is missing and hands what is
 * outdated to retire(). ChatPageModel builds one content for a compact window or bounces to the
 * workspace. The shared Services are looked up once, on first use, and contents refer to them, so
 * they must outlive every content.
 */
#include "app/chat_screens.h"
#include "app/thread_screen_services.h"

#include <QTimer>

#include "app/chat_adapters.h"
#include "app/composer_sync_sources.h"
#include "app/people_pages.h"
#include "core/base/task.h"
#include "core/media/face_directory.h"
#include "core/media/media_store.h"
#include "core/media/thumbnail_loader.h"
#include "core/navigation/content_panes.h"
#include "core/network/conversation_api.h"
#include "core/settings/simple_settings.h"
#include "core/storage/draft_store.h"
#include "core/storage/token_storage.h"
#include "core/sync/outbox_manager.h"
#include "features/calls/bloc/call_bloc.h"
#include "features/chat/chat_page_reads.h"
#include "features/chat/chat_port_adapters.h"
#include "features/chat/chat_row_actions.h"
#include "features/chat/forwarding.h"
#include "features/chat/thread_model.h"
#include "l10n/app_localizations.h"
#include "shared/composer/message_outbox.h"
#include "shared/design/tokens/layout.h"
#include "shared/threads/file_intake.h"

namespace ravok::app {

// The lookups run in the order the members are declared, not the order of the initializer list.
// The database is held as a shared pointer because each conversation's outbox is given it that
// way; the other looked-up services are plain references, so the registry has to outlive this.
struct ChatScreens::Services {
  explicit Services(ServiceRegistry& r)
      : database(r.get<storage::AppDatabase>(QStringLiteral("AppDatabase"))),
        pipeline(the<sync::MessageSendPipeline>(r, "MessageSendPipeline")),
        faces(the<media::FaceDirectory>(r, "FaceDirectory")),
        blocks(the<sync::BlockList>(r, "BlockList")),
        tokens(the<storage::TokenStorage>(r, "TokenStorage")),
        conversations(the<network::ConversationApi>(r, "ConversationApi")),
        drafts(the<storage::DraftStore>(r, "DraftStore")),
        panes(the<navigation::ContentPanes>(r, "ContentPanes")),
        platform(the<media::MediaPlatform>(r, "MediaPlatform")),
        returns(the<sync::OutboxManager>(r, "OutboxManager")),
        tileMedia(storedTileMediaOf(r)),
        forward(r) {}

  std::shared_ptr<storage::AppDatabase> database;
  sync::MessageSendPipeline& pipeline;
  media::FaceDirectory& faces;
  sync::BlockList& blocks;
  storage::TokenStorage& tokens;
  network::ConversationApi& conversations;
  storage::DraftStore& drafts;
  navigation::ContentPanes& panes;
  media::MediaPlatform& platform;
  ChangeNotesRules rules;
  OutboxManagerReturns returns;
  chats::ServiceTileMedia tileMedia;
  ForwardServices forward;
};

// What one conversation on screen holds, in the order it is made (and the reverse it goes).
struct ContentParts {
  // The readers passed to `reads` capture the services by reference and run later, so they rely on
  // Services outliving this conversation.
  ContentParts(ChatScreens::Services& s, design::OverlayPresenter& overlays, const l10n::Translations* translations,
               QString conversationId, QString peerId)
      : services(s),
        reads(
            *s.database, [&tokens = s.tokens] { return tokens.getUserId(); },
            [&s](QString id) -> std::optional<QCoro::Task<QStringList>> { return membersOf(s, std::move(id)); }),
        peers(s.faces, s.blocks, std::move(peerId)),
        preview(overlays, translations),
        toasts(overlays),
        id(std::move(conversationId)) {}

  // Fetches the members through the API and hands them to the face directory before returning
  // their ids, so the directory's update has finished by the time the caller sees an id. The id is
  // taken by value because it must survive the suspensions.
  static QCoro::Task<QStringList> membersOf(ChatScreens::Services& s, QString id) {
    const QList<network::ConversationMember> members = co_await s.conversations.getMembers(id);
    co_await s.faces.upsertMembers(members);
    QStringList ids;
    for (const network::ConversationMember& member : members) ids << member.userId;
    co_return ids;
  }

  ChatScreens::Services& services;
  chats::DatabaseChatPageReads reads;
  ServicePeerState peers;
  OverlayMediaPreview preview;
  OverlayChatToasts toasts;
  QString id;
  std::shared_ptr<chats::ChatBloc> bloc;
  std::unique_ptr<chats::ChatViewModel> view;
  std::unique_ptr<chats::ChatRowActions> actions;
  std::unique_ptr<chats::ThreadModel> thread;
  std::unique_ptr<chats::ClipboardPasteDoor> paste;
  // The run of the message being forwarded now, if any.
  std::shared_ptr<void> forwarding;

  // The pane entry goes first, under the same address content() recorded it with. The row actions
  // go between thread and view: the thread holds a raw pointer to them, and they refer to the
  // view.
  ~ContentParts() {
    services.panes.remove(this);
    paste.reset();
    // The thread goes before the page that feeds it, the page before its holder.
    thread.reset();
    actions.reset();
    view.reset();
    bloc.reset();
  }
};

ChatContentModel::ChatContentModel(QString conversationId, chats::ChatViewModel* chat, std::shared_ptr<void> parts,
                                   QObject* parent)
    : QObject(parent), conversationId_(std::move(conversationId)), chat_(chat), parts_(std::move(parts)) {}

// The header is deleted by hand because QObject removes children only in its base destructor,
// which runs after parts_ is already gone.
ChatContentModel::~ChatContentModel() {
  delete header_.data();
  parts_.reset();
}

// Takes ownership of the new header and deletes the old one. Setting the same header again must
// return early, or it would be deleted and then stored. The signal comes last, so listeners read
// the new header.
void ChatContentModel::setHeader(conversations::ConversationHeaderViewModel* header) {
  if (header == header_) return;
  delete header_.data();
  header_ = header;
  emit headerChanged();
}

ChatScreens::ChatScreens(ServiceRegistry& registry, ChatScreensParts parts)
    : registry_(registry), parts_(std::move(parts)) {}

// An object that has already been destroyed reads as null here, and deleting null does nothing.
ChatScreens::~ChatScreens() {
  // What is still waiting goes now, while the services it points at are there.
  for (const QPointer<QObject>& object : retiring_) delete object.data();
}

// Keeps the object alive for another second, then deletes it from the event loop. The timer is
// bound to retirer_, a member, so it can't fire into destroyed screens; the weak pointer covers an
// object that something else deleted in the meantime.
void ChatScreens::retire(QObject* object) {
  retiring_.append(object);
  QPointer<QObject> kept(object);
  QTimer::singleShot(std::chrono::seconds(1), &retirer_, [this, kept] {
    retiring_.removeAll(kept);
    if (kept) kept->deleteLater();
  });
}

// Built on first use, so making the screens alone looks up none of these services. Later calls
// return the same instance, which is why contents may keep references to it.
ChatScreens::Services& ChatScreens::services() {
  if (!services_) services_ = std::make_unique<Services>(registry_);
  return *services_;
}

// Without a window size source the window counts as wide.
bool ChatScreens::compactWindow() const {
  return parts_.windowSize && design::shellSizeOf(parts_.windowSize()) == design::ShellSize::compact;
}

// The dense list is the workspace's column: opening a row there selects it in the workspace. The
// full list leaves `open` unset. Start-chat and new-group do nothing when no flow was supplied.
conversations::ConversationListViewModel* ChatScreens::listView(bool dense, QObject* parent) {
  conversations::ConversationListViewModel::Doors doors;
  conversations::ConversationsEnv env = parts_.env;
  doors.groupInfo = [env](const QString& id) { env.navigation.push(QStringLiteral("/group/%1/info").arg(id)); };
  doors.startChat = [start = parts_.startChat, parent] {
    if (start) start(parent);
  };
  doors.newGroup = [group = parts_.newGroup, parent] {
    if (group) group(parent);
  };
  if (dense) {
    doors.open = [this](const conversations::ConversationListRow& row) { workspace().select(row.id); };
  }
  return new conversations::ConversationListViewModel(parts_.env, parts_.list, std::move(doors), dense, parent);
}

// The title is given twice: as text in the current language, and as a function that can produce it
// again in another one. That function copies the facts, since the caller's reference may not last
// as long as the header.
conversations::ConversationHeaderViewModel* ChatScreens::header(const QString& conversationId,
                                                                const conversations::ConversationFacts& facts,
                                                                bool dense, std::function<void()> onGroupInfo,
                                                                QObject* parent) {
  conversations::HeaderInputs inputs;
  inputs.conversationId = conversationId;
  inputs.title = facts.titleIn(parts_.env.texts());
  inputs.titleIn = [facts](const l10n::AppLocalizations& texts) { return facts.titleIn(texts); };
  inputs.isGroup = facts.isGroup;
  inputs.participantId = facts.participantId.value_or(QString());
  inputs.memberCount = facts.memberCount;
  inputs.dense = dense;
  // The services are reached only when a call is placed.
  conversations::CallPlacing placing{calls_, [this] { return services().tokens.getUserId(); },
                                     [this](QString id) { return storedConversation(std::move(id)); }};
  return new conversations::ConversationHeaderViewModel(parts_.env, placing, std::move(inputs), std::move(onGroupInfo),
                                                        parent);
}

// Reads the call holder's state afresh each time. Every state but idle and ended counts as a held
// call.
bool HolderCalls::holdsCall() const {
  const calls::CallState now = registry_.get<callscreens::CallBloc>(QStringLiteral("CallBloc"))->state().session.state;
  return now != calls::CallState::idle && now != calls::CallState::ended;
}

// Only adds an event to the call holder; nothing is returned about whether the call went through.
void HolderCalls::placeCall(QString conversationId, QString participantId, std::optional<QString> participantName,
                            bool video) {
  registry_.get<callscreens::CallBloc>(QStringLiteral("CallBloc"))
      ->add(callscreens::CallPlaceCall{std::move(conversationId), std::move(participantId), std::move(participantName),
                                       video});
}

QCoro::Task<void> ChatScreens::placeCall(QPointer<QObject> context, QString conversationId, bool video) {
  conversations::CallPlacing placing{calls_, [this] { return services().tokens.getUserId(); },
                                     [this](QString id) { return storedConversation(std::move(id)); }};
  co_await conversations::placeCallFromConversation(parts_.env, placing, std::move(context), std::move(conversationId),
                                                    video);
}

ChatContentModel* ChatScreens::content(const QString& conversationId,
                                       std::optional<conversations::ConversationFacts> facts, bool wide,
                                       std::function<void()> onGroupInfo, QObject* parent) {
  // Checked before services() is called, so content made by the override doesn't trigger the
  // registry lookups.
  if (parts_.makeContent) return parts_.makeContent(conversationId, facts, wide, std::move(onGroupInfo), parent);
  Services& s = services();
  const conversations::ConversationsEnv& env = parts_.env;
  // The peer is known only for a direct conversation with facts. A direct chat with participant
  // "u7" gives "u7"; a group, or a conversation without facts yet, gives an empty id.
  const QString peer = facts && !facts->isGroup ? facts->participantId.value_or(QString()) : QString();
  auto kept = std::make_shared<ContentParts>(s, env.overlays, &env.translations, conversationId, peer);
  ContentParts& p = *kept;
  p.bloc = registry_.get<chats::ChatBloc>(QStringLiteral("ChatBloc"), conversationId);
  // The callback holds the bloc weakly, so an event sent after the bloc has gone is dropped.
  QPointer<chats::ChatBloc> bloc(p.bloc.get());
  chats::ChatViewPorts ports{p.reads,
                             p.peers,
                             p.preview,
                             p.toasts,
                             s.platform,
                             s.rules,
                             [bloc](chats::ChatEvent event) {
                               if (bloc) bloc->add(std::move(event));
                             },
                             std::make_shared<composer::StoredMessageOutbox>(conversationId, s.database, &s.returns),
                             &s.drafts};
  p.view =
      std::make_unique<chats::ChatViewModel>(std::move(ports), env.texts(), conversationId, facts, wide, &env.overlays);
  chats::ChatViewModel* view = p.view.get();
  // The view is the receiver, so Qt drops the connection when it is destroyed.
  QObject::connect(&env.translations, &l10n::Translations::changed, view, &chats::ChatViewModel::setLanguage);

  // Forward: the picker, then the run, one at a time per conversation on screen.
  const bool desktop = !compactWindow();
  ContentParts* parts = &p;
  // `parts` is captured as a raw pointer because the parts own the actions that hold this lambda;
  // a shared pointer would form a cycle and nothing would be freed. Starting another forward
  // replaces the parts' hold on the previous run.
  auto forward = [parts, view, desktop, &s, &env](const storage::Message& message) {
    auto run = std::make_shared<PickerForwardRun>(env.overlays, s.forward.reads, s.forward.sends, s.forward.downloads,
                                                  QPointer<QObject>(view), desktop, env.texts());
    parts->forwarding = run;
    forwardStoredMessage(run, message);
  };
  // Reports and the blocked peer's banner come from the people screens.
  std::function<void(const storage::Message&)> report;
  // `report` stays empty when there are no people screens or they don't offer reporting, and the
  // row actions are then made with an empty function.
  if (PeoplePages* people = parts_.people) {
    view->setBlockedBanner(people->blockedBanner(view, peer, wide));
    if (people->reportOffered()) {
      report = [people, view](const storage::Message& message) {
        // The name lookup may be called after the page has gone, so it holds the view weakly and
        // then answers with no name.
        QPointer<chats::ChatViewModel> names(view);
        auto nameOf = [names](const QString& userId) -> std::optional<QString> {
          return names ? names->nameOf(userId) : std::nullopt;
        };
        people->reportStoredMessage(view, message, std::move(nameOf),
                                    view->isGroup() ? network::ReportPlace::group : network::ReportPlace::direct);
      };
    }
  }
  p.actions =
      std::make_unique<chats::ChatRowActions>(*view, env.overlays, forward, parts_.copyToClipboard, std::move(report));
  p.thread = std::make_unique<chats::ThreadModel>(chats::ThreadModel::Services{
      env.clock, chats::TileServices{s.tileMedia, s.platform, env.overlays, env.clock, true, parts_.awake},
      p.actions.get(), true});
  view->setThread(p.thread.get());
  QPointer<chats::ChatViewModel> pasteTarget(view);
  // The door accepts a paste only while this conversation's view exists and is on screen, which
  // matters when several contents are alive, such as one waiting in retire().
  p.paste = std::make_unique<chats::ClipboardPasteDoor>(
      s.platform, [pasteTarget] { return pasteTarget && pasteTarget->onScreen(); },
      [pasteTarget](media::PickedFile file) {
        if (pasteTarget) pasteTarget->presentAndSend({std::move(file)});
      });
  // The view gets its bloc only after its thread, actions and paste door are in place.
  view->attach(*p.bloc);
  s.panes.record(&p, navigation::PaneKind::conversation, conversationId);
  // Moving `kept` hands over ownership without moving the parts themselves, so `p` and `view` stay
  // valid.
  auto* made = new ChatContentModel(conversationId, view, std::move(kept), parent);
  // Without facts the content starts with no header; ChatPageModel::hydrate() supplies one later.
  if (facts) made->setHeader(header(conversationId, *facts, wide, std::move(onGroupInfo), made));
  return made;
}

QCoro::Task<std::optional<storage::Conversation>> ChatScreens::storedConversation(QString conversationId) {
  if (parts_.readConversation) co_return co_await parts_.readConversation(std::move(conversationId));
  Services& s = services();
  try {
    chats::DatabaseChatPageReads reads(*s.database, [&tokens = s.tokens] { return tokens.getUserId(); });
    // Awaited here rather than returned as a task: `reads` is a local that must live until the
    // read ends, and the catch sees a failure only if it surfaces inside this try. A failed read
    // then looks the same as a missing row.
    co_return co_await reads.conversation(std::move(conversationId));
  } catch (...) {
    co_return std::nullopt;
  }
}

conversations::GroupInfoViewModel* ChatScreens::groupInfo(const QString& conversationId, QObject* parent) {
  auto* model = new conversations::GroupInfoViewModel(
      parts_.env, parts_.groups, nullptr, conversationId, true, [this] { workspace().closeInfo(); }, parent);
  return model;
}

// Whether the page bounces is fixed by the window's size at this moment.
ChatPageModel* ChatScreens::chatPage(const QString& conversationId, QObject* parent) {
  return new ChatPageModel(*this, conversationId, !compactWindow(), parent);
}

ChatsPageModel::ChatsPageModel(ChatScreens& screens, QObject* parent) : QObject(parent), screens_(screens) {
  list_ = screens_.listView(false, this);
  column_ = screens_.listView(true, this);
  conversations::ConversationListSource* list = &screens_.list();
  // The workspace asks for the list's current state through this function whenever it needs it,
  // and the connection below tells it when that state changes.
  workspace_ = new conversations::ChatWorkspaceViewModel(
      screens_.workspace(), [list] { return list->current(); }, this);
  connect(list->notifier(), &StateHolderBase::stateChanged, workspace_,
          &conversations::ChatWorkspaceViewModel::listChanged);
  connect(workspace_, &conversations::ChatWorkspaceViewModel::changed, this, &ChatsPageModel::follow);
  // The selection may predate this page, so the first layout is applied at once instead of waiting
  // for a change.
  follow();
}

// follow() makes both without a parent, so nothing else would delete them.
ChatsPageModel::~ChatsPageModel() {
  if (groupInfo_) screens_.retire(groupInfo_);
  if (content_) screens_.retire(content_);
}

// The signal is sent only when the size crosses between compact and not. Going from 1100 by 720 to
// a size that is still not compact stores the new size silently.
void ChatsPageModel::setWindowSize(QSizeF size) {
  if (size == windowSize_) return;
  const bool was = compact();
  windowSize_ = size;
  if (was != compact()) emit compactChanged();
}

bool ChatsPageModel::compact() const { return design::shellSizeOf(windowSize_) == design::ShellSize::compact; }

// Brings the shown content and info pane in line with the workspace. Say A is shown with its pane
// open and B gets selected, the pane staying open: A's content and pane are put in `gone`, B's are
// made, contentChanged is sent once, and only then are A's retired. Running it again with the same
// layout makes nothing new.
void ChatsPageModel::follow() {
  const conversations::WorkspaceLayout& layout = workspace_->layout();
  column_->setSelectedId(workspace_->selectedId());
  bool changed = false;
  const std::optional<conversations::ConversationListRow>& row = layout.selectedRow;
  QList<QObject*> gone;
  if (!row || layout.content != conversations::WorkspaceLayout::Content::chat) {
    if (content_) {
      gone << content_.data();
      content_.clear();
      changed = true;
    }
  } else if (!content_ || content_->conversationId() != row->id) {
    if (content_) gone << content_.data();
    conversations::ChatWorkspaceCubit* cubit = &screens_.workspace();
    // No parent is passed, because the page's own destruction must not delete the content
    // directly; it goes through retire().
    content_ = screens_.content(
        row->id, conversations::ConversationFacts::ofListRow(*row), true, [cubit] { cubit->toggleInfo(); }, nullptr);
    // The user opened it to write: the composer takes the focus once it shows.
    content_->chat()->composerModel()->askFocusOnShow();
    changed = true;
  }
  // Runs on each pass, because the pane can open or close while the same conversation stays
  // selected.
  if (content_ && content_->header()) content_->header()->setInfoOpen(layout.paneShown);
  const QString paneId = layout.paneShown && row ? row->id : QString();
  // The first test catches a pane that is wanted but missing, or present but unwanted: with an id
  // and no model it compares false with true. When both are present, the second test catches a
  // pane for another conversation.
  if (paneId.isEmpty() != groupInfo_.isNull() || (groupInfo_ && groupInfo_->conversationId() != paneId)) {
    if (groupInfo_) gone << groupInfo_.data();
    groupInfo_.clear();
    if (!paneId.isEmpty()) {
      groupInfo_ = screens_.groupInfo(paneId, nullptr);
      groupInfo_->load();
    }
    changed = true;
  }
  // Views are told first, so they can move to the new objects while the old ones still exist.
  if (changed) emit contentChanged();
  for (QObject* object : gone) screens_.retire(object);
}

ChatPageModel::ChatPageModel(ChatScreens& screens, QString conversationId, bool bounces, QObject* parent)
    : QObject(parent), screens_(screens), conversationId_(std::move(conversationId)), bounces_(bounces) {
  // A bouncing page makes no content, so content() stays null for its whole life.
  if (bounces_) return;
  std::optional<conversations::ConversationFacts> facts;
  // Facts come from the list only if it is ready; otherwise they stay empty and the page shows its
  // body without a header until hydrate() finishes.
  if (const auto* ready = std::get_if<conversations::ConversationListReady>(&screens_.list().current()))
    facts = conversations::ConversationFacts::fromRows(ready->rows, conversationId_);
  content_ = screens_.content(conversationId_, facts, false, {}, this);
  content_->chat()->composerModel()->askFocusOnShow();
  runDetached(QStringLiteral("ChatPageModel.hydrate"), hydrate());
}

// Replaces the header with one built from the stored row, or from unknown facts when there is
// none. The page may be destroyed during the read, so no member is touched after the await until
// `self` is checked.
QCoro::Task<void> ChatPageModel::hydrate() {
  QPointer<ChatPageModel> self(this);
  std::optional<storage::Conversation> row;
  row = co_await screens_.storedConversation(conversationId_);
  if (!self) co_return;
  const conversations::ConversationFacts facts =
      row ? conversations::ConversationFacts::ofRow(*row) : conversations::ConversationFacts::unknown(conversationId_);
  content_->setHeader(screens_.header(conversationId_, facts, false, {}, content_));
}

// The navigation is copied into the callback, so going home doesn't need the page; `self` lets the
// workspace code ask whether the page still exists.
void ChatPageModel::bounce() {
  QPointer<ChatPageModel> self(this);
  conversations::ConversationsNavigation moves = screens_.env().navigation;
  conversations::bounceToWorkspace(
      screens_.workspace(), conversationId_, [self] { return !self.isNull(); },
      [moves](const QString& location) { moves.go(location); });
}

// Queued so that the pop, which may destroy this page, runs after the calling handler has
// returned. If the page goes first, Qt discards the call. canPop() is asked at the time of the
// pop, not of the click.
void ChatPageModel::back() {
  conversations::ConversationsNavigation moves = screens_.env().navigation;
  QMetaObject::invokeMethod(
      this,
      [moves] {
        if (moves.canPop()) moves.pop();
      },
      Qt::QueuedConnection);
}

}  // namespace ravok::app
