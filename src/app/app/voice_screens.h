#pragma once
// The voice screens as the app composes them: the registry rows of the one voice holder and of the
// active-call probe (the landed call holder, until the call screens), the holder's faces for those
// who reach it through ports of their own (the shell's voice source, quitting and the gates' room
// holder, the session's exit, the toggle shortcuts, the server screens), the page "/voice/room" and
// the voice room of the server workspace's content pane.
//
// Main thread. The holder is looked up on first use (after start-up has built the registry); the
// screens must outlive every page the directory makes.

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/registrations.h"
#include "app/router_pages.h"
#include "core/lifecycle/app_quit.h"
#include "core/roommedia/toggle_shortcuts.h"
#include "core/session/session_services.h"
#include "features/home/shell_sources.h"
#include "features/servers/voice_channels.h"
#include "features/voice/bloc/voice_channel_bloc.h"
#include "features/voice/moderation_toasts.h"
#include "features/voice/voice_bar.h"
#include "features/voice/voice_return_mark.h"
#include "features/voice/voice_room_view_model.h"

namespace ravok {
namespace design {
class OverlayPresenter;
}
namespace l10n {
class Translations;
}
namespace navigation {
class Router;
}
}  // namespace ravok

namespace ravok::app {

class ServiceRegistry;

// "VoiceChannelBloc" (it asks "ActiveCallProbe" whether a call is on).
void addVoiceScreenMakers(Makers& makers);

// The holder's state as quitting, the gates and the settings read it.
lifecycle::VoiceStatus voiceStatusOf(voice::VoiceChannelStatus status);

struct VoiceScreensParts {
  ServiceRegistry* registry = nullptr;
  navigation::Router* router = nullptr;
  l10n::Translations* translations = nullptr;
  design::OverlayPresenter* overlays = nullptr;
  // Shows a voice channel in the server workspace (the shell then opens the servers).
  std::function<void(const QString& serverId, const QString& channelId, const QString& channelName)> showInWorkspace;
  // The name of a server in the loaded list, and the list's holder (the rail's mark follows it).
  std::function<std::optional<QString>(const QString& serverId)> serverNameOf;
  StateHolderBase* serverList = nullptr;
};

class VoiceScreens final : public home::VoiceSource,
                           public lifecycle::VoiceRoomHolder,
                           public session::VoiceRoomExit,
                           public roommedia::VoiceToggleHolder,
                           public servers::VoiceChannels {
  Q_OBJECT
 public:
  explicit VoiceScreens(VoiceScreensParts parts);
  ~VoiceScreens() override;

  voice::VoiceChannelBloc& bloc() { return *bloc_; }
  // The voice bar of the window's bottom furniture.
  voice::VoiceBarViewModel* voiceBar() const override { return bar_.get(); }
  // The share box over the voice holder's share (one at a time).
  void openShareBox();
  // What every room view of the app is made from.
  voice::VoiceRoomParts roomParts();
  // The server workspace's voice pane: the room's view and a model per channel.
  servers::VoicePanes voicePanes();
  // The model of the page at "/voice/room", owned by `parent`.
  QObject* roomPage(QObject* parent);

  // home::VoiceSource
  bool barShows() const override { return bloc_->state().showsBar(); }
  bool inChannel() const override { return bloc_->state().status == voice::VoiceChannelStatus::inChannel; }
  QString channelName() const override { return bloc_->state().channelName.value_or(QString()); }
  // The channel in the server workspace.
  void reveal() override;
  QObject* returnMark() const override;
  QUrl returnMarkView() const override;
  QUrl voiceBarView() const override;

  // lifecycle::VoiceRoomHolder
  lifecycle::VoiceStatus voiceStatus() const override { return voiceStatusOf(bloc_->state().status); }
  lifecycle::Subscription onVoiceStatus(std::function<void(lifecycle::VoiceStatus)> listener) override {
    return statuses_.add(std::move(listener));
  }
  void requestLeave() override { bloc_->add(voice::VoiceChannelLeaveRequested{}); }

  // session::VoiceRoomExit
  QCoro::Task<void> leaveForSessionEnd() override;

  // roommedia::VoiceToggleHolder
  roommedia::VoiceToggleState toggleState() const override;
  Broadcast<roommedia::VoiceToggleState>& toggleStates() override { return toggles_; }
  void toggleMute() override { bloc_->add(voice::VoiceChannelMuteToggled{}); }
  void toggleDeafen() override { bloc_->add(voice::VoiceChannelDeafenToggled{}); }

  // servers::VoiceChannels
  servers::VoiceChannelView voiceState() const override;
  void join(const servers::VoiceChannelJoinRequested& request) override;
  void leave() override { bloc_->add(voice::VoiceChannelLeaveRequested{}); }
  void channelsNarrowed(const QString& serverId, const QHash<QString, QString>& names) override;
  roommedia::RoomView* roomOf(const QString& channelId) override;
  Subscription changes(std::function<void()> listener) override {
    return changes_.listen([listener](const int&) { listener(); });
  }

 private:
  void stateChanged();
  voice::VoiceBarParts barParts();

  VoiceScreensParts parts_;
  std::shared_ptr<voice::VoiceChannelBloc> bloc_;
  std::unique_ptr<voice::VoiceModerationToasts> moderationToasts_;
  std::unique_ptr<voice::VoiceBarViewModel> bar_;
  std::unique_ptr<voice::VoiceReturnMarkViewModel> mark_;
  bool shareBoxOpen_ = false;
  lifecycle::Listeners<lifecycle::VoiceStatus> statuses_;
  Broadcast<roommedia::VoiceToggleState> toggles_;
  Broadcast<int> changes_;
  std::optional<lifecycle::VoiceStatus> lastStatus_;
  roommedia::VoiceToggleState lastToggles_;
};

// The session's end: out of the room (a deleted channel's note dropped too), and the holder forgets
// the account's id. Nothing for a holder never made.
QCoro::Task<void> leaveVoiceRoomAtSessionEnd(std::shared_ptr<voice::VoiceChannelBloc> bloc);

// Adds "VoiceChannelRoomPage" ("/voice/room") to `directory` over `screens`, which must outlive its pages.
void addVoicePages(PageDirectory& directory, VoiceScreens& screens);

}  // namespace ravok::app
