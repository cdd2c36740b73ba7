#pragma once
// What the root view shows above the routed page, decided in C++: the tab update notice of browser
// builds, the update prompt, the two gates
// (the update-required page, then the suspension page; each replaces everything below it while it
// shows, and what lies below is made afresh when it opens), the layers below them (the incoming-call
// observer, the bottom furniture of calls and voice channels) and the router's pages. The session
// is asked to restore once, when the root view is first built; a signed-out session lifts a
// suspension, so that signing out from the suspension page brings the app back on sign-in.
//
// The root view declares it as `required property RootViewModel viewModel`; the composition makes
// it and hands it over as an initial property. Start-up makes the window before the services, so
// the composition may make it bare and `attach` the stores, router and pages once they exist: until
// then the window shows its canvas alone, and the restore the view asked for waits for them.
// Main thread; nothing here fails (the gates' actions report through the stores).

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/router_pages.h"
#include "app/thread_kit_install.h"
#include "core/base/clock.h"
#include "core/network/app_update.h"
#include "core/session/account_suspension.h"
#include "features/calls/call_strip_model.h"
#include "features/gates/suspended_view_model.h"
#include "features/gates/tab_update_view_model.h"
#include "features/gates/update_view_models.h"
#include "features/home/incoming_call_observer.h"
#include "features/home/voice_bar_host.h"
#include "features/voice/voice_bar.h"
#include "shared/design/overlays/qml_overlay_presenter.h"

namespace ravok::app {

struct RootViewParts {
  network::AppUpdateStore* updates = nullptr;
  session::AccountSuspensionStore* suspension = nullptr;
  navigation::Router* router = nullptr;
  const PageDirectory* pages = nullptr;
  Clock* clock = nullptr;
  std::function<void()> restoreSession;
  gates::UpdateActions pageActions;    // the update-required page's (install: the updater's install)
  gates::UpdateActions promptActions;  // the prompt's (install: installFromPrompt)
  QString downloadAddress;             // the updater's manual download address
  gates::SuspendedPageHooks suspendedHooks;
  QString supportAddress;
  update::TabUpdate* tabUpdate = nullptr;  // none: no tab update notice
  std::function<void()> reloadTab;         // the browser tab's reload
  ThreadKitServices threadKit;             // what the thread kit is installed over, beside the overlays
  // The call and voice holders the incoming-call observer and the bottom furniture follow; none:
  // neither layer.
  home::CallSource* call = nullptr;
  home::VoiceSource* voice = nullptr;
  // The voice bar the bottom furniture draws; none: the furniture's own stand-in.
  voice::VoiceBarViewModel* voiceBar = nullptr;
  // The call strip the bottom furniture draws; none: the furniture's own stand-in.
  callscreens::CallStripModel* callStrip = nullptr;
  // The incoming-call observer's followers, made each time the layers below the gates come (none:
  // no followers).
  std::function<QList<std::shared_ptr<home::CallFollower>>()> callFollowers;
  // The app's quit, as the tray menu's (Ctrl+Q); none: the shortcut does nothing.
  std::function<void()> quit;
};

class RootViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The app makes the root view model")
  Q_PROPERTY(QString title READ title CONSTANT FINAL)
  Q_PROPERTY(ravok::gates::UpdatePromptViewModel* updatePrompt READ updatePrompt NOTIFY partsChanged FINAL)
  Q_PROPERTY(bool updateRequired READ updateRequired NOTIFY gatesChanged FINAL)
  Q_PROPERTY(ravok::gates::UpdatePageViewModel* updatePage READ updatePage NOTIFY gatesChanged FINAL)
  Q_PROPERTY(bool suspended READ suspended NOTIFY gatesChanged FINAL)
  Q_PROPERTY(ravok::gates::SuspendedPageViewModel* suspendedPage READ suspendedPage NOTIFY gatesChanged FINAL)
  Q_PROPERTY(ravok::app::RouterPagesModel* pages READ pages NOTIFY partsChanged FINAL)
  // Whether the router's page on view is the launch page ("/", held while the session restores):
  // the shell's first faces are laid out beneath it meanwhile.
  Q_PROPERTY(bool launching READ launching NOTIFY launchingChanged FINAL)
  Q_PROPERTY(ravok::gates::TabUpdatePromptViewModel* tabUpdatePrompt READ tabUpdatePrompt NOTIFY partsChanged FINAL)
  // The bottom furniture over the routed page (the call strip and the voice bar outside the shell).
  Q_PROPERTY(ravok::home::VoiceBarHostViewModel* voiceBarHost READ voiceBarHost NOTIFY partsChanged FINAL)
  Q_PROPERTY(ravok::voice::VoiceBarViewModel* voiceBar READ voiceBar NOTIFY partsChanged FINAL)
  Q_PROPERTY(ravok::callscreens::CallStripModel* callStrip READ callStrip NOTIFY partsChanged FINAL)

 public:
  explicit RootViewModel(RootViewParts parts = {}, QObject* parent = nullptr);
  ~RootViewModel() override;

  QString title() const { return QStringLiteral("Ravok"); }
  gates::UpdatePromptViewModel* updatePrompt() const { return prompt_.get(); }
  // Whether a gate shows. A gate's view model outlives its page: it stays (stopped) after the
  // gate opens and is replaced when the gate shows again, so no view ever reads a gone one.
  bool updateRequired() const { return updateRequired_; }
  bool suspended() const { return suspended_; }
  gates::UpdatePageViewModel* updatePage() const { return updatePage_.data(); }
  gates::SuspendedPageViewModel* suspendedPage() const { return suspendedPage_.data(); }
  RouterPagesModel* pages() const { return pages_.get(); }
  bool launching() const { return launching_; }
  gates::TabUpdatePromptViewModel* tabUpdatePrompt() const { return tabPrompt_.get(); }
  home::VoiceBarHostViewModel* voiceBarHost() const { return voiceBarHost_.get(); }
  voice::VoiceBarViewModel* voiceBar() const { return parts_.voiceBar; }
  callscreens::CallStripModel* callStrip() const { return parts_.callStrip; }
  // Lives with the layers below the gates: none while a gate shows.
  home::IncomingCallObserver* incomingCalls() const { return incomingCalls_.get(); }
  // The overlays of the window, installed for QML while this view model lives.
  design::QmlOverlayPresenter& overlays() { return *overlays_; }

  // Takes the parts that exist only after the window (start-up's last step). Once.
  void attach(RootViewParts parts);

  // The root view is built: asks the session to restore, once for the life of the app (when the
  // parts are attached, if they are not yet).
  Q_INVOKABLE void built();
  // Ctrl+Q: the app quits (nothing before the parts are attached).
  Q_INVOKABLE void quit();

 public slots:
  void showSelfUpdate(const ravok::update::SelfUpdateState& state);
  // The session's state changed: `signedOut` lifts a suspension; `signingOut` marks the button.
  void sessionChanged(bool signedOut, bool signingOut);

 signals:
  void gatesChanged();
  void partsChanged();
  void launchingChanged();

 private:
  void followUpdates();
  void followSuspension();
  void followLaunching();
  void restoreOnce();
  // Follows the stores and makes the pages of the parts held.
  void takeParts();
  // The call layers below the gates: made when no gate shows, gone while one does.
  void followGatesBelow();

  RootViewParts parts_;
  std::unique_ptr<design::QmlOverlayPresenter> overlays_;
  std::unique_ptr<ThreadKitInstallation> threadKit_;
  std::unique_ptr<gates::UpdatePromptViewModel> prompt_;
  std::unique_ptr<RouterPagesModel> pages_;
  std::unique_ptr<gates::TabUpdatePromptViewModel> tabPrompt_;
  std::unique_ptr<home::VoiceBarHostViewModel> voiceBarHost_;
  std::unique_ptr<home::IncomingCallObserver> incomingCalls_;
  QPointer<gates::UpdatePageViewModel> updatePage_;
  QPointer<gates::SuspendedPageViewModel> suspendedPage_;
  update::SelfUpdateState selfUpdate_;
  bool updateRequired_ = false;
  bool suspended_ = false;
  bool signingOut_ = false;
  bool built_ = false;
  bool launching_ = false;
  bool restored_ = false;
};

}  // namespace ravok::app
