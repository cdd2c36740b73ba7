#pragma once
// What the loopback SFU keeps of its rooms, participants and tracks, shared by its signalling
// (sfu.cpp) and its room updates and test controls (sfu_controls.cpp). Main thread only.

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebSocket>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/serial_gate.h"
#include "livekit/signal.pb.h"
#include "sfu.h"
#include "sfu_token.h"

namespace ravok::devservice {

namespace sfu_detail {

// What a LiveKit server's defaults are: connection quality every few seconds, a refreshed token
// every few minutes that is good for ten.
constexpr int kQualityIntervalMs = 2000;
constexpr int kTokenRefreshMs = 5 * 60 * 1000;
constexpr qint64 kRefreshedTokenTtlMs = 10 * 60 * 1000;
constexpr int kProtocol = 16;
inline constexpr auto kServerVersion = "ravok-loopback";

// The codecs it forwards (it forwards any RTP as it came), in LiveKit's default order.
inline void addPublishCodecs(google::protobuf::RepeatedPtrField<livekit::Codec>* codecs) {
  for (const char* mime : {"audio/opus", "audio/red", "video/VP8", "video/H264", "video/VP9", "video/AV1"}) {
    codecs->Add()->set_mime(mime);
  }
}

inline void describeServer(livekit::ServerInfo* info) {
  info->set_edition(livekit::ServerInfo::Standard);
  info->set_version(kServerVersion);
  info->set_protocol(kProtocol);
  info->set_node_id("loopback");
}

inline void describeClientConfiguration(livekit::ClientConfiguration* configuration) {
  configuration->set_resume_connection(livekit::ClientConfigSetting::ENABLED);
}

}  // namespace sfu_detail

struct Sfu::Track {
  QString cid;
  livekit::TrackInfo info;
  bool announced = false;
  bool subscribedOnce = false;                  // its publisher was told of a first subscriber
  std::optional<SfuTrackDeclaration> declared;  // what the others are told instead

  livekit::TrackInfo shown() const {
    livekit::TrackInfo out = info;
    if (!declared) return out;
    if (declared->encrypted)
      out.set_encryption(*declared->encrypted ? livekit::Encryption::GCM : livekit::Encryption::NONE);
    if (declared->mimeType) {
      out.set_mime_type(declared->mimeType->toStdString());
      out.clear_codecs();
    }
    return out;
  }
};

struct Sfu::Participant {
  QString sid;
  QString identity;
  QPointer<QWebSocket> socket;
  QMap<QString, QString> attributes;
  std::vector<Track> tracks;
  bool autoSubscribe = true;
  QSet<QString> subscriptions;
  bool offering = false;
  bool offerAgain = false;
  bool iceRestart = false;
  SerialGate publisherTurns;
  QTimer departure;
  QTimer refresh;
  SfuGrant grant;
  qint64 joinedAt = 0;
  quint32 version = 0;
  SfuSyncReport sync;
  int strays = 0;

  livekit::ParticipantInfo info(livekit::ParticipantInfo::State state = livekit::ParticipantInfo::ACTIVE) const {
    livekit::ParticipantInfo out;
    out.set_sid(sid.toStdString());
    out.set_identity(identity.toStdString());
    out.set_state(state);
    out.set_joined_at(joinedAt / 1000);
    out.set_joined_at_ms(joinedAt);
    out.set_version(version);
    out.set_is_publisher(!tracks.empty());
    out.mutable_permission()->set_can_publish(true);
    out.mutable_permission()->set_can_subscribe(true);
    out.mutable_permission()->set_can_update_metadata(true);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
      (*out.mutable_attributes())[it.key().toStdString()] = it.value().toStdString();
    }
    for (const Track& track : tracks) {
      if (track.announced) *out.add_tracks() = track.shown();
    }
    return out;
  }
};

struct Sfu::Room {
  QString name;
  QString sid;
  std::unique_ptr<SfuMedia> media;
  std::vector<std::unique_ptr<Participant>> participants;  // in the order they joined
  QStringList speakers;                                    // participant sids
  qint64 createdAt = 0;

  livekit::Room info() const {
    livekit::Room out;
    out.set_sid(sid.toStdString());
    out.set_name(name.toStdString());
    out.set_empty_timeout(300);
    out.set_departure_timeout(20);
    out.set_creation_time(createdAt / 1000);
    out.set_creation_time_ms(createdAt);
    out.set_num_participants(uint32_t(participants.size()));
    uint32_t publishers = 0;
    for (const auto& p : participants) publishers += p->tracks.empty() ? 0 : 1;
    out.set_num_publishers(publishers);
    sfu_detail::addPublishCodecs(out.mutable_enabled_codecs());
    return out;
  }

  Participant* find(const QString& sid) {
    for (auto& p : participants) {
      if (p->sid == sid) return p.get();
    }
    return nullptr;
  }
  Participant* findIdentity(const QString& identity) {
    for (auto& p : participants) {
      if (p->identity == identity) return p.get();
    }
    return nullptr;
  }
};

}  // namespace ravok::devservice
