#pragma once
// Reading and tagging the media sections of a session description: each section's kind, mid,
// track id (from "a=msid"), primary payload with its codec, clock rate and channels, SSRC, header
// extensions and feedback. The primary payload is the first one offered that is a codec of its own:
// RTX, RED, ulpfec and flexfec only carry another payload (a LiveKit server offers RED first for
// audio). The loopback SFU names each section it sends by LiveKit's msid, "PA_<participant>|TR_<track>",
// which the engine reads where the SFU leaves its mid-to-track map out. Trickled candidates name
// their section by mid, with the index beside it. Pure functions; any thread. Malformed lines are
// skipped.

#include <QList>
#include <QMap>
#include <QString>

#include "core/callmedia/gst_support.h"

namespace ravok::callmedia {

struct SdpSection {
  int mline = -1;  // its index in the description
  QString kind;    // "audio", "video", "application"
  QString mid;
  QString streamId;  // of "a=msid"
  QString trackId;   // of "a=msid"
  int payload = -1;
  QString codec;  // as in a=rtpmap, e.g. "OPUS", "VP8"
  int clockRate = 0;
  QString channels;
  quint32 ssrc = 0;
  QMap<int, QString> extensions;  // id -> URI
  bool pli = false;               // "a=rtcp-fb:<payload> nack pli"
  QString direction;              // sendrecv, sendonly, recvonly, inactive
};

QList<SdpSection> sdpSections(const QString& sdp);

// Sets "a=msid:<streamId> <trackId>" in the section of each mid named, replacing its msid lines and
// the msid of its "a=ssrc" lines (which a libwebrtc receiver reads too).
QString withTrackIds(const QString& sdp, const QMap<QString, std::pair<QString, QString>>& streamAndTrackByMid);

// The stream id of LiveKit's msid for a track, and the track sid that one names ("TR_…"), or empty.
QString liveKitStreamId(const QString& participantSid, const QString& trackSid);
QString trackSidOfStream(const QString& streamId, const QString& trackId);

// A trickled candidate as LiveKit's signalling carries it ({"candidate", "sdpMid", "sdpMLineIndex"}).
QString candidateInit(const QString& candidate, int mline, const QString& mid);
struct TrickledCandidate {
  QString candidate;
  QString mid;     // empty when it names none
  int mline = -1;  // of its "sdpMLineIndex", -1 when absent
};
TrickledCandidate parseCandidateInit(const QString& json);
// The index of the section a candidate belongs to: the one its mid names, else its own index;
// -1 for neither. `strayMid` is set when it names a mid that no section has.
int candidateSection(const QList<SdpSection>& sections, const TrickledCandidate& candidate, bool* strayMid = nullptr);

// RTP caps for a sender forwarding the section's stream unchanged: media, codec, payload, clock
// rate, SSRC, header extensions and PLI feedback. The values come from the other side: each is
// checked and set as a typed field, never parsed from text, so no value adds or retypes a field or
// a structure, and the field names are bounded (GStreamer keeps every field name for good). None
// for a section whose media, codec, payload or clock rate does not pass; a channel count or a
// header extension that does not is left out.
CapsRef rtpCapsOf(const SdpSection& section);

}  // namespace ravok::callmedia
