/*
 * Joins the router, the shell's sources and the command menu into one object for the view to bind
 * to. Signals from the sources are passed on as count, identity or furniture changes, and the
 * matching getters read the sources again when asked. Navigation between branches runs through go,
 * and a command hit is carried out by open. The menu is either a page owned by the shell or a
 * dialog awaited by a coroutine; both paths end in menuClosed, which marks the menu closed before
 * the hit is carried out.
 */
#include "features/home/home_shell_view_model.h"

#include <QUrl>

#include "features/home/command_index.h"
#include "features/home/command_menu_view_model.h"
#include "shared/design/tokens/layout.h"

namespace ravok::home {
namespace {

const QUrl kCommandMenu(QStringLiteral("qrc:/qt/qml/Ravok/Features/Home/CommandMenu.qml"));

// A path segment of an id: whatever the id holds, it stays one segment.
QString segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

}  // namespace

QString ownNameOf(bool authenticated, const QString& userId, const QString& username) {
  if (!authenticated) return qtTrId("homeSigningIn");
  if (!username.isEmpty()) return username;
  return userId.size() <= 12 ? userId : userId.left(12) + QStringLiteral("\u2026");
}

HomeShellViewModel::HomeShellViewModel(navigation::Router& router, ShellSources sources,
                                       design::OverlayPresenter& presenter, navigation::PageMaker pages,
                                       l10n::Translations* translations, QObject* parent)
    : QObject(parent),
      router_(router),
      sources_(sources),
      presenter_(presenter),
      translations_(translations),
      servers_(new ServerStripModel(
          sources.serverList, sources.workspace, sources.badges, [this] { go(kServers); }, this)) {
  // The shell is the parent of these models, so they are destroyed with it and the array needs no
  // cleanup of its own.
  for (int branch = 0; branch < navigation::kBranchCount; ++branch)
    branches_[size_t(branch)] = new BranchPagesModel(router_, branch, pages, this);
  // The router's signal is not specific to branches, so the last branch is remembered and
  // currentBranchChanged goes out only when it really differs.
  lastBranch_ = router_.currentBranch();
  connect(&router_, &navigation::Router::changed, this, [this] {
    if (router_.currentBranch() == lastBranch_) return;
    lastBranch_ = router_.currentBranch();
    emit currentBranchChanged();
  });
  // Shared by the three sources that feed counts: the icon is updated first, then the view is
  // told. The order of the four values is the branch order.
  const auto counted = [this] {
    favicon_.update({countFor(0), countFor(1), countFor(2), countFor(3)});
    emit countsChanged();
  };
  if (sources_.conversations) connect(sources_.conversations, &ConversationListSource::changed, this, counted);
  if (sources_.friends) connect(sources_.friends, &FriendBadgeSource::changed, this, counted);
  if (sources_.badges) connect(sources_.badges, &ServerBadgeSource::changed, this, counted);
  if (sources_.session)
    connect(sources_.session, &SessionIdentitySource::changed, this, &HomeShellViewModel::identityChanged);
  if (sources_.call) connect(sources_.call, &CallSource::changed, this, &HomeShellViewModel::furnitureChanged);
  if (sources_.voice) connect(sources_.voice, &VoiceSource::changed, this, &HomeShellViewModel::furnitureChanged);
  // The mark is the voice screens' own type: joined by its signal's name.
  if (QObject* mark = voiceMark()) connect(mark, SIGNAL(opened()), this, SLOT(openServersBranch()));
  // Nothing has signalled yet, so the icon is given the starting counts by hand.
  favicon_.update({countFor(0), countFor(1), countFor(2), countFor(3)});
  if (translations) {
    // Identity is announced too, because the name shown before signing in and the account label
    // are both translated texts.
    connect(translations, &l10n::Translations::changed, this, [this] {
      emit textsChanged();
      emit identityChanged();
    });
    connect(translations, &l10n::Translations::changed, servers_, &ServerStripModel::retranslate);
  }
}

HomeShellViewModel::~HomeShellViewModel() = default;

int HomeShellViewModel::countFor(int branch) const {
  switch (branch) {
    case kChats:
      // A list that is not ready counts as 0, so its rows are not read before then.
      return sources_.conversations && sources_.conversations->ready() ? unreadTotal(sources_.conversations->rows())
                                                                       : 0;
    case kFriends:
      return sources_.friends ? sources_.friends->count() : 0;
    case kServers:
      return sources_.badges ? sources_.badges->mentionTotal() : 0;
    default:
      return 0;
  }
}

QVariantList HomeShellViewModel::counts() const {
  return {countFor(kChats), countFor(kFriends), countFor(kServers), countFor(kSettings)};
}

QString HomeShellViewModel::ownUserId() const {
  // Empty until the session is authenticated, even if the session already holds an id.
  return sources_.session && sources_.session->authenticated() ? sources_.session->userId() : QString();
}

QString HomeShellViewModel::ownName() const {
  if (!sources_.session) return ownNameOf(false, {}, {});
  return ownNameOf(sources_.session->authenticated(), sources_.session->userId(), sources_.session->username());
}

QString HomeShellViewModel::accountLabel() const {
  // Both values go into one arg call, which fills the markers in a single pass; with chained calls
  // a username containing "%2" would be taken for a marker. The digit 4 is the settings branch,
  // index 3 plus 1.
  return qtTrId("homeAccountLabel").arg(ownName(), design::primaryShortcutLabel(design::buildTargetPlatform(), "4"));
}

bool HomeShellViewModel::callStripShown() const {
  // The strip belongs to the compact frame and shows only while a call is connecting or active;
  // other states hide it.
  if (!compact_ || !sources_.call) return false;
  const CallSource::State state = sources_.call->state();
  return state == CallSource::State::connecting || state == CallSource::State::active;
}

bool HomeShellViewModel::voiceBarShown() const { return compact_ && sources_.voice && sources_.voice->barShows(); }

bool HomeShellViewModel::voiceReturnShown() const {
  // The mark also stands for a channel being joined, lost or deleted; the plain destination only
  // for one the user is in.
  if (!sources_.voice) return false;
  return voiceMark() ? sources_.voice->barShows() : sources_.voice->inChannel();
}

QString HomeShellViewModel::callName() const { return sources_.call ? sources_.call->peerName() : QString(); }

QString HomeShellViewModel::voiceName() const { return sources_.voice ? sources_.voice->channelName() : QString(); }

void HomeShellViewModel::setWindowSize(QSizeF size) {
  windowSize_ = size;
  const bool compact = design::shellSizeOf(size) == design::ShellSize::compact;
  if (compact == compact_) return;
  // The frame is stored before the signals so that handlers read the new value. Furniture is
  // announced as well, because the call strip and the voice bar depend on the frame.
  compact_ = compact;
  emit compactChanged();
  emit furnitureChanged();
}

BranchPagesModel* HomeShellViewModel::branchPages(int branch) const {
  return branch >= 0 && branch < navigation::kBranchCount ? branches_[size_t(branch)] : nullptr;
}

QQmlListProperty<BranchPagesModel> HomeShellViewModel::branches() {
  // The list property takes plain function pointers, so these lambdas capture nothing and reach
  // the shell through the list's object. Only count and at are given, so QML can read the list but
  // not change it.
  const auto count = [](QQmlListProperty<BranchPagesModel>*) -> qsizetype { return navigation::kBranchCount; };
  const auto at = [](QQmlListProperty<BranchPagesModel>* list, qsizetype i) {
    return static_cast<HomeShellViewModel*>(list->object)->branchPages(int(i));
  };
  return QQmlListProperty<BranchPagesModel>(this, nullptr, count, at);
}

QString HomeShellViewModel::destinationLabel(int branch) const {
  switch (branch) {
    case kChats:
      return qtTrId("homeChats");
    case kFriends:
      return qtTrId("homeFriends");
    case kServers:
      return qtTrId("homeServers");
    case kSettings:
      return qtTrId("homeSettings");
  }
  return {};
}

QString HomeShellViewModel::tabLabel(int branch) const {
  return branch == kSettings ? qtTrId("homeYou") : destinationLabel(branch);
}

QString HomeShellViewModel::railLabel(int branch) const {
  // Branches count from 0 and shortcut digits from 1, so branch 0 is labelled with digit 1, which
  // goToDestination maps back to 0.
  return qtTrId("homeRailLabel")
      .arg(destinationLabel(branch),
           design::primaryShortcutLabel(design::buildTargetPlatform(), QString::number(branch + 1)));
}

QStringList HomeShellViewModel::railLabels() const {
  QStringList labels;
  for (int branch = 0; branch < navigation::kBranchCount; ++branch) labels << railLabel(branch);
  return labels;
}

QStringList HomeShellViewModel::tabLabels() const {
  QStringList labels;
  for (int branch = 0; branch < navigation::kBranchCount; ++branch) labels << tabLabel(branch);
  return labels;
}

void HomeShellViewModel::go(int branch) {
  if (branch < 0 || branch >= navigation::kBranchCount) return;
  // Choosing the current branch counts as a reselect only when the shell is on top and alone on
  // the root stack; with something over it, the router is asked for the branch instead. On a
  // reselect, a branch three pages deep is popped twice, and one at its root only scrolls. The
  // canPop check ends the loop if the router cannot go back further.
  const bool reselect = branch == router_.currentBranch() && router_.shellOnTop() && router_.rootStack().size() == 1;
  if (!reselect) {
    router_.goBranch(branch);
    return;
  }
  // Back to the branch's root page, which keeps its state; a root page already shown scrolls up.
  if (router_.branchStack(branch).size() <= 1) {
    emit scrollToTop(branch);
    return;
  }
  while (router_.branchStack(branch).size() > 1 && router_.canPop()) router_.pop();
}

void HomeShellViewModel::goToDestination(int digit) {
  if (digit >= 1 && digit <= navigation::kBranchCount) go(digit - 1);
}

void HomeShellViewModel::openFeedback() {
  if (sources_.surfaces) sources_.surfaces->openFeedback();
}

// The constructor connects this slot by its name in a string. Renaming it, or taking it out of the
// slots section, still compiles but breaks the connection at run time.
void HomeShellViewModel::openServersBranch() { go(kServers); }

void HomeShellViewModel::revealVoice() {
  if (sources_.voice) sources_.voice->reveal();
  go(kServers);
}

void HomeShellViewModel::returnToCall() {
  if (sources_.call) sources_.call->returnToCall();
}

void HomeShellViewModel::shown() {
  // Runs once for each shell, so a repeated call from the view does not start these requests
  // again.
  if (shown_) return;
  shown_ = true;
  servers_->shown();
  if (sources_.surfaces) {
    sources_.surfaces->resolveNoiseEngine();
    sources_.surfaces->showWhatsNewAfterShell();
  }
}

void HomeShellViewModel::openCommandMenu() {
  // The flag is set before anything opens and cleared only in menuClosed, so a second press while
  // the menu is up does nothing.
  if (menuOpen_) return;
  menuOpen_ = true;
  // The sources are gathered once, at opening, and copied into the loader. A reload after a
  // language change therefore uses the same lists and the same selected server.
  const CommandIndexSources sources = commandIndexSources(sources_);
  CommandMenuViewModel::LoadIndex loadIndex = [sources] { return loadCommandIndex(sources); };
  // The page goes with the shell; the dialog's menu lives until its dialog has closed.
  auto* menu = new CommandMenuViewModel(std::move(loadIndex), compact_, compact_ ? this : nullptr);
  if (translations_) connect(translations_, &l10n::Translations::changed, menu, &CommandMenuViewModel::retranslate);
  if (compact_) {
    openMenuPage(menu);
  } else {
    emit menuOpenChanged();
    runMenuDialog(this, menu);
  }
}

void HomeShellViewModel::openMenuPage(CommandMenuViewModel* menu) {
  // A page of the shell's own rather than a route: it has no location of its own, and what lies
  // below it stays as it was.
  menuPage_ = menu;
  // The choice is copied out before the page is let go. Deletion is deferred because this handler
  // runs inside the menu's own signal, and deleting the menu there would destroy the sender in the
  // middle of its emission.
  connect(menu, &CommandMenuViewModel::closeRequested, this, [this, menu] {
    const std::optional<CommandHit> hit = menu->chosen();
    menuPage_ = nullptr;
    // The view lets go of the page first; the page goes after it.
    menuClosed(hit);
    menu->deleteLater();
  });
  emit menuOpenChanged();
}

// Static and given guarded pointers, because the wait may outlast the shell. The shell must exist
// on entry, where its presenter is taken by reference; after the wait both pointers are checked
// again. The menu has no parent on this path, so this function is what deletes it, even when the
// shell has gone.
QCoro::Task<void> HomeShellViewModel::runMenuDialog(QPointer<HomeShellViewModel> self,
                                                    QPointer<CommandMenuViewModel> menu) {
  design::DialogSpec dialog;
  dialog.content.url = kCommandMenu;
  dialog.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(menu.data())}};
  dialog.barrierLabel = qtTrId("commandMenuBarrier");
  design::OverlayPresenter& presenter = self->presenter_;
  co_await presenter.showDesignDialog(std::move(dialog));
  std::optional<CommandHit> hit;
  if (menu) {
    hit = menu->chosen();
    menu->deleteLater();
  }
  if (self) self->menuClosed(hit);
}

void HomeShellViewModel::menuClosed(std::optional<CommandHit> hit) {
  // The closed state is announced before the hit is carried out, so the view can drop the menu
  // page before navigation starts, and the menu can be opened again from there on.
  menuOpen_ = false;
  emit menuOpenChanged();
  if (hit) open(*hit);
}

// Wide windows select inside a workspace when its source exists; otherwise the router opens a
// page. Hits lacking the data their kind needs are dropped without a message.
void HomeShellViewModel::open(const CommandHit& hit) {
  const bool wide = !compact_;
  switch (hit.kind) {
    case CommandKind::startChat:
      if (sources_.surfaces) sources_.surfaces->openStartChat();
      return;
    case CommandKind::person:
    case CommandKind::chat:
      // A conversation takes precedence, so a person who has one opens the chat even if a server
      // is set too. Only a person without one leads to the server's member list.
      if (hit.conversationId) {
        if (wide && sources_.chats) {
          sources_.chats->selectConversation(*hit.conversationId);
          go(kChats);
        } else {
          router_.push(QStringLiteral("/chat/") + segment(*hit.conversationId));
        }
      } else if (hit.kind == CommandKind::person && hit.server) {
        if (wide && sources_.workspace) {
          sources_.workspace->selectServer(*hit.server);
          // The pane is only toggled when closed, since toggling an open one would hide the
          // members the hit is meant to show.
          if (!sources_.workspace->contextPaneOpen()) sources_.workspace->toggleContextPane();
          go(kServers);
        } else {
          // The id is already percent-encoded and may contain something like "%20". A further arg
          // call on this string could take that for a marker, so the id is filled in by a single
          // call.
          router_.push(QStringLiteral("/servers/%1/members").arg(segment(hit.server->serverId)),
                       QVariant::fromValue(*hit.server));
        }
      }
      return;
    case CommandKind::channel:
      if (!hit.server || !hit.channel) return;
      if (wide && sources_.workspace) {
        // The channel hit carries its own server, which is selected first, so the hit also works
        // when another server was selected before.
        sources_.workspace->selectServer(*hit.server);
        sources_.workspace->selectChannel(*hit.channel);
        go(kServers);
      } else {
        openChannelOverServer(*hit.server, *hit.channel);
      }
      return;
    case CommandKind::server:
      if (!hit.server) return;
      if (wide && sources_.workspace) {
        sources_.workspace->selectServer(*hit.server);
        go(kServers);
      } else {
        router_.go(QStringLiteral("/servers/") + segment(hit.server->serverId), QVariant::fromValue(*hit.server));
      }
      return;
  }
}

void HomeShellViewModel::openChannelOverServer(const navigation::ServerRouteArgs& server,
                                               const navigation::ChannelRouteArgs& channel) {
  const QString serverPath = QStringLiteral("/servers/") + segment(server.serverId);
  // The server's location is set first and the channel is pushed over it, so the server's page
  // lies beneath the channel's. Server "s 1" with channel "c/2" gives "/servers/s%201", then
  // "/servers/s%201/channels/c%2F2". The route arguments travel along with each path.
  router_.go(serverPath, QVariant::fromValue(server));
  router_.push(serverPath + QStringLiteral("/channels/") + segment(channel.channelId), QVariant::fromValue(channel));
}

}  // namespace ravok::home
