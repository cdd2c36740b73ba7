/*
 * Keeps the playback volume of each participant with audio in line with the user's local
 * preference and the overall output volume. Presence, preference and output changes all lead to
 * write, which sets the volume for a whole user through the room view. applied_ records per
 * identity what was last accepted, so presence and output changes write only where something
 * differs.
 */
#include "core/roommedia/participant_volumes.h"

#include <QPointer>

#include "core/base/task.h"
#include "core/calls/participant_audio.h"
#include "core/calls/room_identity.h"

namespace ravok::roommedia {

using namespace calls;

ParticipantVolumes::ParticipantVolumes(RoomView& view, settings::OutputVolumeService* outputVolume,
                                       storage::LocalAudioPrefs& prefs, QObject* parent)
    : QObject(parent), view_(view), outputVolume_(outputVolume), prefs_(prefs) {
  presence_ = view_.roomPresenceChanges().listen([this](const RoomPresence& presence) { apply(presence); });
  prefsChanges_ = connect(&prefs_, &storage::LocalAudioPrefs::changed, this,
                          [this](const QString& userId) { preferenceChanged(userId); });
  if (outputVolume_) {
    outputChanges_ = connect(outputVolume_, &settings::OutputVolumeService::changed, this, [this] { outputChanged(); });
  }
}

ParticipantVolumes::~ParticipantVolumes() { dispose(); }

void ParticipantVolumes::dispose() {
  QObject::disconnect(outputChanges_);
  QObject::disconnect(prefsChanges_);
  presence_.cancel();
  applied_.clear();
}

double ParticipantVolumes::wantedVolume(const QString& userId) const {
  const storage::LocalAudioPref pref = prefs_.prefFor(userId);
  // Muting wins over the stored volume, and without an output service the overall factor is 1.0.
  const double local = pref.muted ? 0.0 : pref.volume;
  return playbackVolume(local, outputVolume_ ? outputVolume_->volume() : 1.0);
}

void ParticipantVolumes::apply(const RoomPresence& presence) {
  QHash<QString, QString> heard;  // identity -> user
  for (const RoomParticipant& participant : presence.participants) {
    if (participant.hasAudio) heard.insert(participant.identity, userOfIdentity(participant.identity));
  }
  // Those no longer heard are forgotten, so if their audio returns they start again from the
  // default below.
  for (auto it = applied_.begin(); it != applied_.end();) {
    it = heard.contains(it.key()) ? std::next(it) : applied_.erase(it);
  }
  QStringList users;
  for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
    // New audio is taken to play at 1.0, so a user whose wanted volume is 1.0 needs no write.
    if (!applied_.contains(it.key())) applied_.insert(it.key(), 1.0);
    // An empty entry differs from every volume, so a refused write is tried again here. A user
    // with two identities is listed once, since one write covers both.
    if (applied_.value(it.key()) != wantedVolume(it.value()) && !users.contains(it.value())) users.append(it.value());
  }
  for (const QString& user : users) write(user);
}

void ParticipantVolumes::preferenceChanged(const QString& userId) {
  for (auto it = applied_.cbegin(); it != applied_.cend(); ++it) {
    if (userOfIdentity(it.key()) == userId) {
      // One write reaches all of the user's identities, so the search ends at the first match.
      write(userId);
      return;
    }
  }
}

void ParticipantVolumes::outputChanged() {
  QStringList users;
  for (auto it = applied_.cbegin(); it != applied_.cend(); ++it) {
    const QString user = userOfIdentity(it.key());
    if (it.value() != wantedVolume(user) && !users.contains(user)) users.append(user);
  }
  for (const QString& user : users) write(user);
}

void ParticipantVolumes::write(const QString& userId) {
  runDetached(QStringLiteral("applying a participant's volume"), writing(userId));
}

QCoro::Task<void> ParticipantVolumes::writing(QString userId) {
  QPointer<ParticipantVolumes> self(this);
  const double wanted = wantedVolume(userId);
  const QSet<QString> took = co_await view_.setParticipantVolume(userId, wanted);
  if (!self) co_return;
  // The map is walked afresh because identities may have come or gone during the wait. Those the
  // view did not report as taken are emptied, which marks them for another try.
  for (auto it = applied_.begin(); it != applied_.end(); ++it) {
    if (userOfIdentity(it.key()) != userId) continue;
    it.value() = took.contains(it.key()) ? std::optional<double>(wanted) : std::nullopt;
  }
}

}  // namespace ravok::roommedia
