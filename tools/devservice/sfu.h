#pragma once
// The loopback SFU: rooms of participants joined with the service's SFU tokens over "/rtc", in
// the SFU signal protocol (binary protocol buffers over one WebSocket per participant), as a
// LiveKit server speaks it to LiveKit's own clients (README: which messages it sends and which not).
// It offers each participant its subscriber connection at the join (with LiveKit's two data
// channels where asked), answers each publisher's offers, offers each subscriber the tracks it subscribed to
// (all of them with auto-subscription) under LiveKit's msid, trickles candidates both ways by mid,
// relays mutes, attributes and track settings, counts active speakers from the audio level
// extension, resumes a participant whose connection dropped (within 10 s), tells everyone who joined
// and left, and sends the room's and the connections' updates and refreshed tokens. Media goes
// through SfuMedia.
//
// Safety: every connection's token is checked (signature, expiry, room, identity); a participant
// acts only as the identity of its token; a message that does not parse closes that connection
// with a protocol error; one identity joins a room once (a second join replaces the first).
//
// Test controls stand in for a real SFU's administration and for a hostile SFU: remove a
// participant, delete a room, cut a connection, forget a participant, mistreat a track's packets, keep forwarding to a
// removed participant, tap every forwarded payload, declare a track to its subscribers otherwise
// than its publisher did. Others give its offers the forms a LiveKit server's take (no
// mid-to-track map, redundancy payloads), ask a participant to resume, and report what a client
// sent (its last sync state, candidates that named no section by their mid).
//
// Threads: main thread only (SfuMedia carries media on GStreamer's threads; the tap is called there).

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocketServer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "sfu_media.h"

class QTcpSocket;
class QWebSocket;

namespace livekit {
class SignalRequest;
class SignalResponse;
class SyncState;
}  // namespace livekit

namespace ravok::devservice {

// What a subscriber's offers carry besides the tracks themselves.
struct SfuOfferForm {
  // LiveKit's two data channels on the subscriber connection (its first offer's one section before
  // any track). A LiveKit server always opens them; here they are asked for (README: the app's
  // webrtcbin refuses a camera added beside them in a call).
  bool dataChannels = false;
  // The mid-to-track map of each offer; a LiveKit server leaves it out and names tracks by msid.
  bool midMap = true;
  // RTX and RED with ulpfec beside each forwarded codec, RED first in an audio section, as a
  // LiveKit server offers them; the subscriber's answer picks what it takes.
  bool redundancy = false;
};

// The latest sync state a participant sent after a resume.
struct SfuSyncReport {
  int count = 0;           // sync states received so far
  QStringList subscribed;  // track sids it says it subscribes to
  QStringList published;   // sids of the tracks it says it publishes
  QStringList answerMids;  // mids of the subscriber answer it holds
};

// What subscribers are told of a published track in place of its publisher's declaration.
struct SfuTrackDeclaration {
  std::optional<bool> encrypted;    // none: as the publisher declared
  std::optional<QString> mimeType;  // replaces the codec and its simulcast codecs
};

class Sfu : public QObject {
  Q_OBJECT
 public:
  explicit Sfu(Clock& clock, QObject* parent = nullptr);
  ~Sfu() override;

  QString signToken(const QString& identity, const QString& room, qint64 expiresAtMs) const;
  // Why the token of an upgrade to "/rtc" is refused, or none.
  std::optional<QString> refusal(const QString& token) const;
  // Takes over an admitted upgrade to "/rtc".
  void adopt(QTcpSocket* socket);
  int occupancy(const QString& room) const;

  // --- test controls ---
  QStringList identitiesIn(const QString& room) const;
  // The sid of a participant's published track of this kind ("audio", "video"), if any.
  QString trackSidOf(const QString& room, const QString& identity, const QString& kind) const;
  // Packets of a publisher's track of this kind that left for a subscriber.
  quint64 forwardedPackets(const QString& room, const QString& publisher, const QString& kind,
                           const QString& subscriber) const;
  void removeParticipant(const QString& room, const QString& identity);
  void deleteRoom(const QString& room);
  // Drops the participant's signalling connection without a word (it may resume).
  void cutConnection(const QString& room, const QString& identity);
  // Forgets the participant as a restarted SFU would: its connection drops without a word, the
  // others see it leave, and its resume is refused (it must join anew).
  void forgetParticipant(const QString& room, const QString& identity);
  // Mistreats a track's packets from now on; what the hostility before did, counted up to this
  // very change (a packet never falls between a count read and the change).
  SfuMistreated setHostility(const QString& room, const QString& trackSid, SfuHostility hostility);
  // Tells every other participant of the room another declaration of a published track, as an
  // update of its track information; none tells them the publisher's own again.
  void redeclareTrack(const QString& room, const QString& trackSid, std::optional<SfuTrackDeclaration> declaration);
  SfuMistreated mistreated(const QString& room, const QString& trackSid) const;
  int keyframeRequests(const QString& room, const QString& trackSid) const;
  // A removed participant keeps receiving media.
  void setKeepForwardingToRemoved(bool keep) { keepForwardingToRemoved_ = keep; }
  // The form of every subscriber offer made from now on.
  void setOfferForm(SfuOfferForm form) { offerForm_ = form; }
  SfuOfferForm offerForm() const { return offerForm_; }
  // Tells the participant to resume its session (a leave with RESUME) and drops its connection, as
  // a LiveKit server does when it moves it.
  void askToResume(const QString& room, const QString& identity);
  SfuSyncReport syncReport(const QString& room, const QString& identity) const;
  // Candidates the participant trickled whose mid names no section of their connection.
  int strayCandidates(const QString& room, const QString& identity) const;
  void setTap(std::function<void(const QString& trackSid, const QByteArray& payload)> tap);

  // What a user's participants of a room publish now: announced tracks that are not muted.
  struct Publishing {
    bool sharing = false;
    bool camera = false;
    QStringList microphones;  // track sids
    bool operator==(const Publishing&) const = default;
  };
  Publishing publishingOf(const QString& room, const QString& userId) const;

 signals:
  // A participant of the room joined, left, or changed what it publishes or how.
  void publicationsChanged(const QString& room);

 private:
  struct Track;
  struct Participant;
  struct Room;

  void onConnection();
  void join(QWebSocket* socket);
  void onMessage(QWebSocket* socket, const QByteArray& bytes);
  void handle(Room& room, Participant& participant, const livekit::SignalRequest& request);
  void send(Participant& participant, const livekit::SignalResponse& response);
  void broadcastUpdate(Room& room, const Participant& about, const Participant* except = nullptr);
  void publisherOffer(Room& room, Participant& participant, const QString& sdp, const QMap<QString, QString>& midToCid);
  QCoro::Task<void> answerPublisher(QString room, QString sid, QString sdp, QMap<QString, QString> midToCid);
  QCoro::Task<void> takeAnswer(QString room, QString sid, QString sdp);
  QCoro::Task<void> offerSubscriber(QString room, QString sid, bool iceRestart);
  void subscribe(Room& room, Participant& subscriber, const QString& trackSid, bool subscribed);
  void renegotiate(Room& room, Participant& subscriber);
  void leave(Room& room, Participant& participant, int reason, bool tellOthers);
  void dropSocket(QWebSocket* socket, const QString& why);
  void updateSpeakers();
  void sendQuality();
  void sendRoomUpdate(Room& room);
  void refreshToken(Participant& participant);
  void takeSync(Room& room, Participant& participant, const livekit::SyncState& sync);
  Room* roomOf(const QString& name) const;
  Participant* participantOf(QWebSocket* socket, Room** room = nullptr) const;

  Clock& clock_;
  QByteArray secret_;
  QWebSocketServer server_;
  std::map<QString, std::unique_ptr<Room>> rooms_;
  QTimer speakerTimer_;
  QTimer qualityTimer_;
  bool keepForwardingToRemoved_ = false;
  SfuOfferForm offerForm_;
  std::function<void(const QString&, const QByteArray&)> tap_;
  quint64 nextSid_ = 1;
};

}  // namespace ravok::devservice
