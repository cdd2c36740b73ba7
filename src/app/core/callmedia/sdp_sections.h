#pragma once
// Reading and tagging the media sections of a session description: each section's kind, mid,
// track id (from "a=msid"), first payload with its codec, clock rate and channels, SSRC, header
// extensions and feedback. The engine and the loopback SFU tell tracks apart by the track id they
// write into each section they send. Pure functions; any thread. Malformed lines are skipped.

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

// Sets "a=msid:<streamId> <trackId>" in the section of each mid named (replacing any msid line).
QString withTrackIds(const QString& sdp, const QMap<QString, std::pair<QString, QString>>& streamAndTrackByMid);

// RTP caps for a sender forwarding the section's stream unchanged: media, codec, payload, clock
// rate, SSRC, header extensions and PLI feedback. The values come from the other side: each is
// checked and set as a typed field, never parsed from text, so no value adds or retypes a field or
// a structure, and the field names are bounded (GStreamer keeps every field name for good). None
// for a section whose media, codec, payload or clock rate does not pass; a channel count or a
// header extension that does not is left out.
CapsRef rtpCapsOf(const SdpSection& section);

}  // namespace ravok::callmedia
