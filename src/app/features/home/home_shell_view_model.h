#pragma once
// The signed-in home shell: the four destinations (chats, friends, servers, settings) with their
// live counts, the own face and name, the rail of medium windows or the tab bar of compact ones,
// the branches' page stacks, the server strip, the voice return mark and the compact frame's call
// strip and voice bar, the feedback entry, the shell's shortcuts and the command menu with the
// carrying out of its hit.
//
// `go` switches branches through the router: another branch comes back as the user left it; the
// current one returns to its root page, or, when already there, asks the view to scroll the root
// page's list to the top (`scrollToTop`). Carrying out a hit selects inside the chat or server
// workspace on wide windows and pushes pages on compact ones (or without the workspace).
//
// The command menu opens as a dialog near the window's top on medium windows and as a page pushed
// over the whole shell on compact ones (the view shows `menuPage`); either closes with the hit that
// is then carried out.
//
// Main thread. Every source may be missing (counts 0, no strip). The command menu's flow outlives
// the shell safely: a hit chosen after the shell went is dropped.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QVariantList>
#include <array>

#include "core/navigation/router.h"
#include "features/home/branch_pages_model.h"
#include "features/home/command_menu_view_model.h"
#include "features/home/command_search.h"
#include "features/home/server_strip_model.h"
#include "features/home/shell_notices.h"
#include "features/home/shell_sources.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::home {

// The shell's name for the signed-in user: "Signing in" until authenticated, then the username,
// else the user id (its first 12 characters and "…" when longer).
QString ownNameOf(bool authenticated, const QString& userId, const QString& username);

class HomeShellViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router's shell page makes the home shell's view model")
  Q_PROPERTY(bool compact READ compact NOTIFY compactChanged FINAL)
  // The window's size decides the frame (and how a hit is carried out).
  Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY compactChanged FINAL)
  Q_PROPERTY(int currentBranch READ currentBranch NOTIFY currentBranchChanged FINAL)
  Q_PROPERTY(QVariantList counts READ counts NOTIFY countsChanged FINAL)
  Q_PROPERTY(QString ownUserId READ ownUserId NOTIFY identityChanged FINAL)
  Q_PROPERTY(QString ownName READ ownName NOTIFY identityChanged FINAL)
  Q_PROPERTY(QString accountLabel READ accountLabel NOTIFY identityChanged FINAL)
  // The rail's labels with their shortcuts ("Chats (Ctrl+1)"), and the tab bar's ("You" last).
  Q_PROPERTY(QStringList railLabels READ railLabels NOTIFY textsChanged FINAL)
  Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY textsChanged FINAL)
  Q_PROPERTY(bool callStripShown READ callStripShown NOTIFY furnitureChanged FINAL)
  Q_PROPERTY(bool voiceBarShown READ voiceBarShown NOTIFY furnitureChanged FINAL)
  Q_PROPERTY(bool voiceReturnShown READ voiceReturnShown NOTIFY furnitureChanged FINAL)
  Q_PROPERTY(QString callName READ callName NOTIFY furnitureChanged FINAL)
  Q_PROPERTY(QString voiceName READ voiceName NOTIFY furnitureChanged FINAL)
  // The voice source's return mark for the rail (none: the plain destination stands in).
  Q_PROPERTY(QObject* voiceMark READ voiceMark CONSTANT FINAL)
  Q_PROPERTY(QUrl voiceMarkView READ voiceMarkView CONSTANT FINAL)
  Q_PROPERTY(QObject* voiceBarModel READ voiceBarModel CONSTANT FINAL)
  Q_PROPERTY(QUrl voiceBarView READ voiceBarView CONSTANT FINAL)
  Q_PROPERTY(QUrl callStripView READ callStripView CONSTANT FINAL)
  Q_PROPERTY(QObject* callStripModel READ callStripModel CONSTANT FINAL)
  Q_PROPERTY(ravok::home::ServerStripModel* servers READ servers CONSTANT FINAL)
  Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged FINAL)
  // The command menu pushed as a page over the shell (compact windows); none otherwise.
  Q_PROPERTY(ravok::home::CommandMenuViewModel* menuPage READ menuPage NOTIFY menuOpenChanged FINAL)
  // The branches' pages, in branch order. Not final: Qt 6.4's compiler writes C++ for an indexed
  // list property that does not build, so a binding that indexes it stays interpreted.
  Q_PROPERTY(QQmlListProperty<ravok::home::BranchPagesModel> branches READ branches CONSTANT)

 public:
  static constexpr int kChats = 0, kFriends = 1, kServers = 2, kSettings = 3;

  // The texts follow `translations` when given.
  HomeShellViewModel(navigation::Router& router, ShellSources sources, design::OverlayPresenter& presenter,
                     navigation::PageMaker pages, l10n::Translations* translations, QObject* parent = nullptr);
  ~HomeShellViewModel() override;

  bool compact() const { return compact_; }
  int currentBranch() const { return router_.currentBranch(); }
  QVariantList counts() const;
  int countFor(int branch) const;
  QString ownUserId() const;
  QString ownName() const;
  QString accountLabel() const;
  bool callStripShown() const;
  bool voiceBarShown() const;
  bool voiceReturnShown() const;
  QString callName() const;
  QUrl callStripView() const { return sources_.callStripView; }
  QObject* callStripModel() const { return sources_.callStripModel; }
  QString voiceName() const;
  QObject* voiceMark() const { return sources_.voice ? sources_.voice->returnMark() : nullptr; }
  QUrl voiceMarkView() const { return sources_.voice ? sources_.voice->returnMarkView() : QUrl(); }
  QObject* voiceBarModel() const { return sources_.voice ? sources_.voice->voiceBar() : nullptr; }
  QUrl voiceBarView() const { return sources_.voice ? sources_.voice->voiceBarView() : QUrl(); }
  ServerStripModel* servers() const { return servers_; }
  bool menuOpen() const { return menuOpen_; }
  CommandMenuViewModel* menuPage() const { return menuPage_; }

  QSizeF windowSize() const { return windowSize_; }
  void setWindowSize(QSizeF size);
  void setWindowSize(qreal width, qreal height) { setWindowSize(QSizeF(width, height)); }
  BranchPagesModel* branchPages(int branch) const;
  QQmlListProperty<BranchPagesModel> branches();
  // "Chats", "Friends", "Servers", "Settings"; the tab bar's last one is "You".
  QString destinationLabel(int branch) const;
  QString tabLabel(int branch) const;
  // A rail destination's label with its shortcut: "Chats (Ctrl+1)".
  QString railLabel(int branch) const;
  QStringList railLabels() const;
  QStringList tabLabels() const;

  Q_INVOKABLE void go(int branch);
  // The primary modifier with digit `digit` (1 to 9): the first four are branches, the rest nothing.
  Q_INVOKABLE void goToDestination(int digit);
  Q_INVOKABLE void openCommandMenu();
  Q_INVOKABLE void openFeedback();
  Q_INVOKABLE void revealVoice();
  Q_INVOKABLE void returnToCall();
  // After the shell's first frame: the strip's list request and the starters that wait for the shell.
  Q_INVOKABLE void shown();

  // Carries out a hit of the command menu.
  void open(const CommandHit& hit);

 private slots:
  void openServersBranch();

 signals:
  void compactChanged();
  void currentBranchChanged();
  void countsChanged();
  void identityChanged();
  void textsChanged();
  void furnitureChanged();
  void menuOpenChanged();
  void scrollToTop(int branch);

 private:
  static QCoro::Task<void> runMenuDialog(QPointer<HomeShellViewModel> self, QPointer<CommandMenuViewModel> menu);
  void openMenuPage(CommandMenuViewModel* menu);
  void menuClosed(std::optional<CommandHit> hit);
  void openChannelOverServer(const navigation::ServerRouteArgs& server, const navigation::ChannelRouteArgs& channel);

  navigation::Router& router_;
  ShellSources sources_;
  design::OverlayPresenter& presenter_;
  QPointer<l10n::Translations> translations_;
  std::array<BranchPagesModel*, navigation::kBranchCount> branches_{};
  ServerStripModel* servers_;
  UnreadFavicon favicon_;
  bool compact_ = false;
  QSizeF windowSize_;
  bool menuOpen_ = false;
  QPointer<CommandMenuViewModel> menuPage_;
  bool shown_ = false;
  int lastBranch_ = -1;
};

}  // namespace ravok::home
