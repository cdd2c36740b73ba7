#pragma once
// The start bit rate of the own published video: the SFU's answer is rewritten before it is set,
// so that every primary video payload starts at 3000 kbit/s ("x-google-start-bitrate") instead of
// ramping up from the stack's low default. Pure functions; any thread.

#include <QString>

namespace ravok::calls::media {

enum class SdpType { offer, pranswer, answer, rollback };

inline constexpr int videoStartBitrateKbps = 3000;

// Every primary payload of every video section gets the start bit rate: appended to its parameter
// line, or on a parameter line of its own inserted after its rtpmap line. Companion payloads (rtx,
// red, ulpfec, flexfec-03), other sections and lines that carry a start bit rate stay as they are;
// the line separator ("\r\n" when present anywhere, else "\n") and a trailing one are kept.
QString withVideoStartBitrate(const QString& sdp);

// The rewrite applied to a remote description before it is set: answers only.
QString withVideoStartBitrate(SdpType type, const QString& sdp);

}  // namespace ravok::calls::media
