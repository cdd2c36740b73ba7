/*
 * Registers the home shell page and supplies its view model with data from the session, the
 * registry and the server screens. Small adapters present bloc state through the shell's source
 * interfaces: they relay stateChanged as changed and read the current state on each call, keeping
 * no copy. One shared holder owns the adapters and fills itself when the first shell page is made;
 * later shells reuse them, but each gets its own Surfaces. Leaving the authenticated state clears
 * the server list and the workspace selection.
 */
#include "app/home_pages.h"

#include <QPointer>
#include <algorithm>
#include <limits>

#include "app/home_sources.h"
#include "app/server_screens.h"
#include "app/service_registry.h"
#include "core/navigation/router.h"
#include "core/network/server_api.h"
#include "features/auth/bloc/auth_bloc.h"
#include "features/conversations/bloc/conversation_list_bloc.h"
#include "features/home/home_shell_view_model.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::app {
namespace {

// The signed-in user as the session owner knows them.
class SessionIdentity final : public home::SessionIdentitySource {
 public:
  explicit SessionIdentity(auth::AuthBloc& bloc) : bloc_(&bloc) {
    connect(&bloc, &StateHolderBase::stateChanged, this, &SessionIdentity::changed);
  }
  bool authenticated() const override { return running(); }
  QString userId() const override { return running() ? running()->userId : QString(); }
  QString username() const override { return running() ? running()->username.value_or(QString()) : QString(); }

 private:
  // Null when the state is not Authenticated and also once the bloc is destroyed, since the
  // QPointer clears itself. The getters above then answer false or an empty string. The pointer
  // aims into the bloc's state, so it is fetched anew for each read and not stored.
  const auth::Authenticated* running() const {
    return bloc_ ? std::get_if<auth::Authenticated>(&bloc_->state()) : nullptr;
  }
  QPointer<auth::AuthBloc> bloc_;
};

// The one conversation list: its ready rows, and none before it is ready.
class ConversationList final : public home::ConversationListSource {
 public:
  explicit ConversationList(conversations::ConversationListBloc& bloc) : bloc_(&bloc) {
    connect(&bloc, &StateHolderBase::stateChanged, this, &ConversationList::changed);
  }
  bool ready() const override { return readyState() != nullptr; }
  // Empty both before the list is ready and when it is ready without rows; ready() tells the two
  // apart.
  QList<home::ConversationRow> rows() const override {
    QList<home::ConversationRow> rows;
    const conversations::ConversationListReady* ready = readyState();
    if (!ready) return rows;
    rows.reserve(qsizetype(ready->rows.size()));
    for (const conversations::ConversationListRow& row : ready->rows) {
      // The unread count is 64-bit and is clamped before it narrows to int: -2 becomes 0 and
      // 3000000000 becomes 2147483647. An absent member count stays absent and does not turn into
      // 0.
      rows.append({.id = row.id,
                   .type = row.convType,
                   .title = row.title,
                   .participantId = row.participantId,
                   .unread = int(std::clamp<qint64>(row.unreadCount, 0, std::numeric_limits<int>::max())),
                   .memberCount = row.memberCount ? std::optional<int>(int(*row.memberCount)) : std::nullopt,
                   .lastActivity = row.lastMessageAt});
    }
    return rows;
  }

 private:
  const conversations::ConversationListReady* readyState() const {
    return bloc_ ? std::get_if<conversations::ConversationListReady>(&bloc_->state()) : nullptr;
  }
  QPointer<conversations::ConversationListBloc> bloc_;
};

// What one shell opens and starts; a child of its shell's view model.
class Surfaces final : public QObject, public home::ShellSurfaces {
 public:
  // Keeps a reference to the shared holder's parts, so the holder must outlive this object.
  explicit Surfaces(HomePagesParts& parts) : parts_(parts) {}
  // The shell view model, as parent, is what the opener receives. Until setParent has run there is
  // none, and the call does nothing; the same holds for the two methods below.
  void openStartChat() override {
    if (parts_.openStartChat && parent()) parts_.openStartChat(parent());
  }
  void openFeedback() override {
    if (parts_.openFeedback && parent()) parts_.openFeedback(parent());
  }
  void showWhatsNewAfterShell() override {
    if (parts_.afterShell && parent()) parts_.afterShell(parent());
  }
  // The lookup is made for its effect alone and its result is dropped; an unregistered engine is
  // skipped.
  void resolveNoiseEngine() override {
    const QString engine = QStringLiteral("NoiseSuppressionEngine");
    if (parts_.registry && parts_.registry->isRegistered(engine)) parts_.registry->lookup(engine);
  }

 private:
  HomePagesParts& parts_;
};

// Order matters here: parts is declared before identity because identity is built from
// parts.session, which must not be null.
struct HomePagesShared {
  explicit HomePagesShared(HomePagesParts p) : parts(p), identity(*parts.session) {
    // Runs on each session change, possibly before the first shell, when serverList and workspace
    // are still null.
    QObject::connect(&identity, &home::SessionIdentitySource::changed, &identity, [this] {
      if (identity.authenticated()) return;
      if (serverList) serverList->clear();
      if (workspace) workspace->clearSelection();
    });
  }

  // Null when there is no registry or the name is not registered, so callers can treat the service
  // as optional.
  template <typename T>
  T* service(const char* name) {
    ServiceRegistry* registry = parts.registry;
    const QString key = QString::fromLatin1(name);
    return registry && registry->isRegistered(key) ? &registry->ref<T>(key) : nullptr;
  }

  home::ShellSources sources() {
    // Looked up with the first shell: the session's services are built once a session shows it.
    if (!made) {
      made = true;
      if (auto* bloc = service<conversations::ConversationListBloc>("ConversationListBloc"))
        conversationList = std::make_unique<ConversationList>(*bloc);
      auto* database = service<storage::AppDatabase>("AppDatabase");
      auto* api = service<network::ServerApi>("ServerApi");
      // The registry's badge holder (a factory: this one is the shell's).
      if (parts.registry && parts.registry->isRegistered(QStringLiteral("FriendBadgeCubit"))) {
        // Only a type mismatch is absorbed here; any other error from the lookup passes to whoever
        // asked for the page.
        try {
          friends = parts.registry->get<FriendBadge>(QStringLiteral("FriendBadgeCubit"));
        } catch (const ServiceTypeMismatch&) {
          friends.reset();  // a registry without the people rows: no count
        }
      }
      if (ServerScreens* screens = parts.servers) {
        serverList = std::make_unique<BlocServerList>(screens->list());
        badges = std::make_unique<CubitServerBadges>(screens->badges());
        workspace = std::make_unique<CubitServerWorkspace>(screens->workspace(), *screens);
      }
      // Made even when the database or the API is null, so it has to accept either one missing.
      indexReads = std::make_unique<IndexReads>(database, api);
    }
    // These are borrowed pointers: the holder keeps ownership of its adapters, and those it could
    // not make are null. Surfaces stays null here because it belongs to one shell and is filled in
    // by the page maker.
    return {.conversations = conversationList.get(),
            .chats = parts.chats,
            .friends = friends.get(),
            .serverList = serverList.get(),
            .workspace = workspace.get(),
            .badges = badges.get(),
            .call = parts.call,
            .voice = parts.voice,
            .session = &identity,
            .surfaces = nullptr,
            .indexReads = indexReads.get(),
            .callStripView = parts.callStripView,
            .callStripModel = parts.callStripModel};
  }

  HomePagesParts parts;
  SessionIdentity identity;
  bool made = false;
  std::unique_ptr<ConversationList> conversationList;
  std::shared_ptr<FriendBadge> friends;
  std::unique_ptr<BlocServerList> serverList;
  std::unique_ptr<CubitServerBadges> badges;
  std::unique_ptr<CubitServerWorkspace> workspace;
  std::unique_ptr<IndexReads> indexReads;
};

}  // namespace

QUrl homeShellView() { return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Home/HomeShellPage.qml")); }

// The page maker captures the holder as a raw pointer, so the caller must keep the returned handle
// for as long as the directory can make a shell page or a shell is alive. The directory is
// captured by address too and must stay in place. The router and overlays in parts must not be
// null.
std::shared_ptr<void> addHomePages(PageDirectory& directory, HomePagesParts parts) {
  auto shared = std::make_shared<HomePagesShared>(parts);
  HomePagesShared* s = shared.get();
  const PageDirectory* screens = &directory;
  directory.add(navigation::Router::kShellPage,
                {homeShellView(), [s, screens](const navigation::RoutePage&, QObject* parent) -> QObject* {
                   navigation::PageMaker branchPage = [screens](const navigation::RoutePage& page) {
                     return screenFor(*screens, page);
                   };
                   home::ShellSources sources = s->sources();
                   // Made before the shell, whose constructor takes it among the sources, and
                   // handed to the shell as a child afterwards, so it is deleted with it.
                   auto* surfaces = new Surfaces(s->parts);
                   sources.surfaces = surfaces;
                   auto* shell = new home::HomeShellViewModel(*s->parts.router, sources, *s->parts.overlays,
                                                              std::move(branchPage), s->parts.translations, parent);
                   surfaces->setParent(shell);
                   return shell;
                 }});
  return shared;
}

// The handle must be the one addHomePages returned, as the cast from void is unchecked. A null
// handle, or a call before the first shell has made the list, does nothing.
void refreshServerList(const std::shared_ptr<void>& homePages) {
  auto* s = static_cast<HomePagesShared*>(homePages.get());
  if (s && s->serverList) s->serverList->requestRefresh();
}

}  // namespace ravok::app
