#pragma once
// The own screen share as a value the voice channel's and the call's state holders keep
// (LocalShareState), and the runner that changes it against the room: each operation takes the
// current state, does its work through the lease's share operations and gives back the next
// state. The runner never throws: every failure becomes a ShareRefusal in the state. Also here:
// the offered sources' derived texts, relisting that keeps the pictures already fetched, the
// thumbnail passes and the lines that describe a share or a refusal.
//
// Main thread. A runner has no state of its own; one holder's operations never overlap.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/calls/share_publish_settings.h"
#include "core/roommedia/room_lease.h"
#include "core/roommedia/room_view.h"
#include "l10n/app_localizations.h"

namespace ravok::roommedia {

// --- what a source shows of itself ---

// A window's name, or empty; a screen's "<name> · <w> × <h>", or "<w> × <h>" without a name.
QString captionOf(const calls::CaptureSource& source);
// A screen's name; a window's name, cut to 27 characters and "…" when longer than 28.
std::optional<QString> shortLabelOf(const calls::CaptureSource& source);
// A window's id ("browser" without one); none for a screen.
std::optional<QString> frameSizeKeyOf(const calls::CaptureSource& source);
calls::CaptureSource withSize(calls::CaptureSource source, int width, int height);
calls::CaptureSource withThumbnail(calls::CaptureSource source, QByteArray thumbnail);
// The width and height a JPEG's frame header gives, when the bytes are a JPEG that has one.
std::optional<std::pair<int, int>> jpegSizeOf(const QByteArray& bytes);

// --- the share's values ---

struct RunningShare {
  calls::CaptureSource source;
  calls::ShareQuality quality = calls::ShareQuality::clear;
  bool sound = false;

  int frameRate() const;
  int effectiveSize() const;
  // "Sharing <label> · <size>p · <fps> fps", or "Sharing your screen" without a label.
  QString barLine(const l10n::AppLocalizations& texts) const;
  // As the bar's, without the "fps" word.
  QString pillLine(const l10n::AppLocalizations& texts) const;
  bool operator==(const RunningShare&) const = default;
};

enum class ShareRefusal { startFailed, switchFailed, qualityFailed, screenRecordingMissing };
enum class ShareRefusalHome { surface, bar };

struct ShareRefusalLine {
  QString text;
  std::optional<QString> settingsLink;  // always none on the desktop
  bool operator==(const ShareRefusalLine&) const = default;
};
ShareRefusalLine shareRefusalLine(const l10n::AppLocalizations& texts, ShareRefusal refusal, ShareRefusalHome home);

struct LocalShareState {
  std::optional<RunningShare> running;
  QList<calls::CaptureSource> monitors;
  bool isPending = false;
  std::optional<ShareRefusal> refusal;
  ShareRefusalHome refusalHome = ShareRefusalHome::surface;

  // The monitors are compared with their thumbnails: a new picture is a change.
  bool operator==(const LocalShareState& other) const;
};

// Each source without a picture takes its own from the map; a window also takes its size from a
// JPEG's frame header.
LocalShareState withPictures(LocalShareState state, const QHash<QString, QByteArray>& pictures);

struct ShareStarted {
  calls::CaptureSource source;
  bool sound = false;
  calls::ShareQuality quality = calls::ShareQuality::clear;
};
struct ShareMonitorSwitched {
  calls::CaptureSource source;
};
struct ShareQualityChanged {
  calls::ShareQuality quality = calls::ShareQuality::clear;
};
struct ShareSoundChanged {
  bool sound = false;
};
struct ShareResized {
  int width = 0;
  int height = 0;
};
using ShareTransition =
    std::variant<ShareStarted, ShareMonitorSwitched, ShareQualityChanged, ShareSoundChanged, ShareResized>;
// A start makes a running share; the others need one (without one they give none).
std::optional<RunningShare> reduceShare(const std::optional<RunningShare>& running, const ShareTransition& change);

// --- the runner ---

class ShareRunner {
 public:
  static constexpr Millis kPictureRetry{250};
  static constexpr Millis kPictureBudget{3000};

  // Over a held lease; null: over NoRoomShares, as a state holder without a lease has it.
  explicit ShareRunner(std::shared_ptr<RoomLease> lease, Clock& clock = Clock::system());

  QCoro::Task<LocalShareState> askForBox(LocalShareState state);
  QCoro::Task<LocalShareState> enumerateMonitors(LocalShareState state);
  // Maps of source id to JPEG as the pictures arrive, in passes 250 ms apart for at most 3 s.
  QCoro::Task<void> screenPictures(LocalShareState state, std::function<void(QHash<QString, QByteArray>)> onPictures);
  QCoro::Task<LocalShareState> start(LocalShareState state, calls::ShareQuality quality, bool soundWanted,
                                     QString sourceId);
  // Mobile only: the desktop has neither the phone capture nor the share service, so it ends in
  // startFailed.
  QCoro::Task<LocalShareState> startPhoneShare(LocalShareState state, calls::ShareQuality quality);
  QCoro::Task<LocalShareState> switchMonitor(LocalShareState state, QString sourceId);
  QCoro::Task<LocalShareState> changeQuality(LocalShareState state, calls::ShareQuality quality);
  QCoro::Task<LocalShareState> setSound(LocalShareState state, bool on);
  QCoro::Task<LocalShareState> setLocalPaused(LocalShareState state, bool paused);
  QCoro::Task<LocalShareState> resize(LocalShareState state, int width, int height);
  QCoro::Task<LocalShareState> stop(LocalShareState state);

 private:
  QCoro::Task<QList<calls::CaptureSource>> list();
  QCoro::Task<QList<calls::CaptureSource>> relistKeepingPictures(QList<calls::CaptureSource> previous);
  // Sound moved from one source to another (or to itself): off, then on; the second answer counts.
  QCoro::Task<bool> moveSound(calls::CaptureSource from, calls::CaptureSource to);

  std::shared_ptr<RoomLease> lease_;
  NoRoomShares none_;
  ShareVerbs& verbs_;
  Clock& clock_;
};

}  // namespace ravok::roommedia
