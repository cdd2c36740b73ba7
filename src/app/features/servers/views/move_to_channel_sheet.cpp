/*
 * Reads a server's voice channels once and offers the ones a member could be moved to. The
 * constructor starts the read as a detached coroutine, whose result fills the list and ends the
 * reading state; heading, line and rows are then derived from those fields on each request. A pick
 * is checked against the list, handed to the members holder if that still exists, and followed by
 * a request to close. The coroutine that opens the sheet owns the model until the sheet is gone.
 */
#include "features/servers/views/move_to_channel_sheet.h"

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::servers {

// The members interface need not be a QObject, so the cast finds out whether its lifetime can be
// watched. The outcome is kept in membersTracked_, because a null guarded pointer alone cannot
// tell "never a QObject" from "destroyed since".
MoveToChannelModel::MoveToChannelModel(ServersEnv env, MemberVoiceMoves* members,
                                       roommedia::VoiceChannelDirectory& directory, QString serverId,
                                       QString currentChannelId, MoveMember member, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      members_(members),
      membersObject_(dynamic_cast<QObject*>(members)),
      membersTracked_(membersObject_ != nullptr),
      currentChannelId_(std::move(currentChannelId)),
      member_(std::move(member)) {
  runDetached(QStringLiteral("reading a server's voice channels"), read(directory, std::move(serverId)));
  connect(&env_.translations, &l10n::Translations::changed, this, &MoveToChannelModel::changed);
}

QCoro::Task<void> MoveToChannelModel::read(roommedia::VoiceChannelDirectory& directory, QString serverId) {
  QPointer<MoveToChannelModel> self(this);
  QList<roommedia::VoiceChannelEntry> channels;
  bool failed = false;
  try {
    channels = co_await directory.voiceChannelsOf(std::move(serverId));
  } catch (const std::exception&) {
    // Only noted in a local, since the model may already be gone and is checked below before its
    // fields are written.
    failed = true;
  }
  if (!self) co_return;
  reading_ = false;
  failed_ = failed;
  // After a failed read the list is empty, so this adds nothing.
  for (const roommedia::VoiceChannelEntry& channel : channels) {
    if (channel.id != currentChannelId_) others_ << channel;
  }
  emit changed();
}

QString MoveToChannelModel::heading() const {
  const QString name = identity::resolveUserName(member_.displayName, member_.userId, member_.username);
  return env_.texts().text("channelMoveHeading").arg(name);
}

QString MoveToChannelModel::line() const {
  // The order matters: the list is also empty during the read and after a failure, so both must be
  // ruled out before saying that no other channel exists.
  if (reading_) return QString();
  if (failed_) return env_.texts().text("channelMoveLoadFailed");
  if (others_.isEmpty()) return env_.texts().text("channelMoveNoOther");
  return QString();
}

QVariantList MoveToChannelModel::rows() const {
  QVariantList out;
  for (const roommedia::VoiceChannelEntry& channel : others_) {
    out << QVariantMap{{QStringLiteral("id"), channel.id},
                       {QStringLiteral("title"), QStringLiteral("#") + channel.name}};
  }
  return out;
}

void MoveToChannelModel::pick(const QString& channelId) {
  // An id outside the list is ignored and the sheet stays open. That covers the member's current
  // channel, which was left out when the list was filled.
  const bool listed = std::any_of(others_.begin(), others_.end(),
                                  [&](const roommedia::VoiceChannelEntry& c) { return c.id == channelId; });
  if (!listed) return;
  // A tracked holder is judged by its guarded pointer, an untracked one only by whether a pointer
  // was given at all.
  const bool alive = membersTracked_ ? membersObject_ != nullptr : members_ != nullptr;
  if (alive) members_->requestVoiceMove(member_.userId, channelId);
  // The sheet closes even when no holder was left to take the move.
  emit closeRequested();
}

QCoro::Task<void> showMoveToChannel(ServersEnv env, MemberVoiceMoves* members,
                                    roommedia::VoiceChannelDirectory& directory, QString serverId,
                                    QString currentChannelId, MoveMember member) {
  // Held in the coroutine's frame until the await below ends, because the sheet uses the model
  // through a plain pointer.
  const design::SurfaceModel<MoveToChannelModel> model(new MoveToChannelModel(
      env, members, directory, std::move(serverId), std::move(currentChannelId), std::move(member)));
  design::SheetSpec sheet;
  sheet.scrollable = false;
  sheet.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Servers/MoveToChannelSheet.qml"));
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  co_await env.overlays.showAdaptiveSheet(std::move(sheet));
}

}  // namespace ravok::servers
