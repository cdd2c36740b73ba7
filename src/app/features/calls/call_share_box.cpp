/*
 * Runs the share box as one coroutine that lasts as long as the dialog does. User choices travel
 * from the box through the action callbacks to the bloc as events, and the bloc's new share state
 * travels back through stateChanged to the box. The coroutine's frame owns the box, while the
 * callbacks hold only weak pointers.
 */
#include "features/calls/call_share_box.h"

#include "features/voice/share_box.h"

namespace ravok::callscreens {

namespace {

const QUrl kShareBox(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/ShareBox.qml"));

}  // namespace

QCoro::Task<void> showCallShareBox(CallScreenEnv env) {
  QPointer<CallBloc> bloc(env.bloc);
  if (!bloc || !env.overlays || bloc->state().session.state != calls::CallState::active) co_return;
  bloc->add(CallMonitorsRequested{});
  voice::ShareBoxActions actions;
  // Each action captures the QPointer by value and tests it when it runs, so a choice made after
  // the bloc is gone does nothing.
  actions.start = [bloc](QString id, bool sound, calls::ShareQuality quality) {
    if (bloc) bloc->add(CallShareRequested{id, sound, quality});
  };
  actions.setSound = [bloc](bool on) {
    if (bloc) bloc->add(CallShareSoundRequested{on});
  };
  actions.setQuality = [bloc](calls::ShareQuality quality) {
    if (bloc) bloc->add(CallShareQualityRequested{quality});
  };
  actions.switchSource = [bloc](QString id) {
    if (bloc) bloc->add(CallShareMonitorRequested{id});
  };
  actions.stop = [bloc] {
    if (bloc) bloc->add(CallShareStopRequested{});
  };
  design::SurfaceModel<voice::ShareBoxDialog> box(
      new voice::ShareBoxDialog(bloc->state().share, std::move(actions), env.translations));
  QPointer<voice::ShareBoxDialog> watched(box.get());
  // With the box as context object, the connection ends when the box is destroyed.
  QObject::connect(bloc.data(), &CallBloc::stateChanged, box.get(), [bloc, watched] {
    if (!bloc || !watched) return;
    if (bloc->state().session.state != calls::CallState::active) {
      watched->dismiss();
      return;
    }
    watched->setShare(bloc->state().share);
  });
  design::DialogSpec dialog;
  dialog.content.url = kShareBox;
  dialog.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(box.get())}};
  // The dialog gets a bare pointer to the box, so this wait must stay: returning earlier would
  // destroy the box while it is still shown.
  co_await env.overlays->showDesignDialog(std::move(dialog));
}

}  // namespace ravok::callscreens
