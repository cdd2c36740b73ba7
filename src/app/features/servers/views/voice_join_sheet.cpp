/*
 * Lists a voice channel's occupants in a sheet, keeps that list current while the model lives, and
 * runs the join callback once the sheet has closed with a true answer.
 */
#include "features/servers/views/voice_join_sheet.h"

#include <QPointer>

#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::servers {

VoiceJoinSheetModel::VoiceJoinSheetModel(ServersEnv env, sync::VoicePresenceStore* presence, ServerChannelRow row,
                                         VoiceRosterSources sources, QObject* parent)
    : QObject(parent),
      presence_(presence),
      row_(std::move(row)),
      roster_(new VoiceRosterModel(std::move(env), std::move(sources), this)) {
  // Filled before subscribing, so the sheet has its occupants without waiting for a change; with
  // no presence store the roster stays empty.
  refresh();
  if (presence_) {
    QPointer<VoiceJoinSheetModel> self(this);
    changes_ = presence_->rosterChanges([self](const QString& channelId) {
      if (self && channelId == self->row_.id) self->refresh();
    });
  }
}

// Sets neither a row limit nor a room, so nobody is folded into a counting row and no live mute
// marks or rings appear.
void VoiceJoinSheetModel::refresh() {
  VoiceRosterRowsInput input;
  if (presence_) input.occupants = presence_->occupantsOf(row_.id);
  input.indent = 16;
  roster_->setInput(std::move(input));
}

QCoro::Task<void> showJoinSheet(ServersEnv env, std::function<void()> onJoin, sync::VoicePresenceStore* presence,
                                ServerChannelRow row, VoiceRosterSources sources) {
  // Held in the coroutine frame, so it stays in place across the await.
  const design::SurfaceModel<VoiceJoinSheetModel> model(
      new VoiceJoinSheetModel(env, presence, std::move(row), std::move(sources)));
  design::SheetSpec sheet;
  sheet.scrollable = false;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/VoiceJoinSheet.qml"));
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  const std::optional<QVariant> answer = co_await env.overlays.showAdaptiveSheet(std::move(sheet));
  if (answer && answer->toBool() && onJoin) onJoin();
}

}  // namespace ravok::servers
