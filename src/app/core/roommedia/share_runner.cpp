#include "core/roommedia/share_runner.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace ravok::roommedia {

using calls::CaptureSource;
using calls::ShareQuality;

namespace {

// A name of 28 characters stays whole, while one of 29 becomes at most 27 plus the ellipsis, so a
// label never exceeds 28.
constexpr int kLabelLimit = 28;
constexpr int kLabelCut = 27;

// The text cut to `count` user-perceived characters.
QString firstCharacters(const QString& text, int count) {
  // Grapheme boundaries keep an emoji or a letter with combining marks in one piece, where cutting
  // by QChar could split it.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  while (seen < count && finder.toNextBoundary() != -1) ++seen;
  // The position is -1 once the finder has run past the end, which means the text has fewer
  // characters than asked for and is returned whole.
  return text.left(finder.position() < 0 ? text.size() : finder.position());
}

int characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

QString trimmedRight(QString text) {
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text;
}

// A source without an id never matches, because an empty optional is unequal to every string.
std::optional<CaptureSource> findById(const QList<CaptureSource>& sources, const QString& id) {
  for (const CaptureSource& s : sources) {
    if (s.id == id) return s;
  }
  return std::nullopt;
}

}  // namespace

QString captionOf(const CaptureSource& source) {
  if (source.isWindow) return source.name.value_or(QString());
  const QString size = QStringLiteral("%1 × %2").arg(source.width).arg(source.height);
  return source.name ? *source.name + QStringLiteral(" · ") + size : size;
}

std::optional<QString> shortLabelOf(const CaptureSource& source) {
  if (!source.isWindow || !source.name) return source.name;
  if (characterCount(*source.name) <= kLabelLimit) return source.name;
  // Trailing spaces go before the ellipsis is added, so a cut that falls just after a word does
  // not leave a gap.
  return trimmedRight(firstCharacters(*source.name, kLabelCut)) + QStringLiteral("…");
}

std::optional<QString> frameSizeKeyOf(const CaptureSource& source) {
  if (!source.isWindow) return std::nullopt;
  return source.id.value_or(QStringLiteral("browser"));
}

CaptureSource withSize(CaptureSource source, int width, int height) {
  source.width = width;
  source.height = height;
  return source;
}

CaptureSource withThumbnail(CaptureSource source, QByteArray thumbnail) {
  source.thumbnail = std::move(thumbnail);
  return source;
}

// Walks the segments from the start of the file until a frame header gives the size. Anything
// malformed, cut short or without a frame before the scan gives none, and no read goes past the
// end of the bytes.
std::optional<std::pair<int, int>> jpegSizeOf(const QByteArray& bytes) {
  if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8 || uchar(bytes[2]) != 0xFF) {
    return std::nullopt;
  }
  qsizetype at = 2;
  // Four bytes are needed for the marker and the length that follows it.
  while (at + 4 <= bytes.size()) {
    if (uchar(bytes[at]) != 0xFF) return std::nullopt;
    const uchar marker = uchar(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone without a length field, so only their own two bytes are skipped.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    // The length is big-endian and counts its own two bytes but not the marker. A segment at 2
    // with length 16 is therefore followed by one at 2 + 2 + 16 = 20, and a length below 2 is
    // invalid.
    const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
    if (length < 2) return std::nullopt;
    // Start-of-frame markers, without the table markers that share the range.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Marker, length, one precision byte, height and width take nine bytes. Height comes first:
      // 04 38 07 80 reads as height 1080 and width 1920.
      if (at + 9 > bytes.size()) return std::nullopt;
      const int height = (uchar(bytes[at + 5]) << 8) | uchar(bytes[at + 6]);
      const int width = (uchar(bytes[at + 7]) << 8) | uchar(bytes[at + 8]);
      if (width <= 0 || height <= 0) return std::nullopt;
      return std::make_pair(width, height);
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or the scan before any frame
    at += 2 + length;
  }
  return std::nullopt;
}

int RunningShare::frameRate() const {
  // A source sized by its short side runs at 30 whatever the quality; otherwise the quality
  // decides.
  return source.sizeKey == calls::ShareSizeKey::shortSide ? 30 : calls::frameRateOf(quality);
}

// The quality is an upper bound: a quality height of 1080 over a source that publishes 720 gives
// 720.
int RunningShare::effectiveSize() const { return std::min(calls::heightOf(quality), source.publishSize()); }

QString RunningShare::barLine(const l10n::AppLocalizations& texts) const {
  const std::optional<QString> label = shortLabelOf(source);
  if (!label) return texts.text("callSessionSharing");
  return texts.text("shareBarLine").arg(*label).arg(effectiveSize()).arg(frameRate());
}

QString RunningShare::pillLine(const l10n::AppLocalizations& texts) const {
  const std::optional<QString> label = shortLabelOf(source);
  if (!label) return texts.text("callSessionSharing");
  return texts.text("sharePillLine").arg(*label).arg(effectiveSize()).arg(frameRate());
}

ShareRefusalLine shareRefusalLine(const l10n::AppLocalizations& texts, ShareRefusal refusal, ShareRefusalHome home) {
  switch (refusal) {
    case ShareRefusal::startFailed:
      return {texts.text("shareRefusalStart"), std::nullopt};
    case ShareRefusal::switchFailed:
      return {texts.text("shareRefusalSwitch"), std::nullopt};
    case ShareRefusal::qualityFailed:
      return {texts.text("shareRefusalQuality"), std::nullopt};
    case ShareRefusal::screenRecordingMissing:
      return {texts.text(home == ShareRefusalHome::bar ? "shareRefusalRecordingBar" : "shareRefusalRecordingSurface"),
              std::nullopt};
  }
  return {};
}

bool LocalShareState::operator==(const LocalShareState& other) const {
  if (running != other.running || isPending != other.isPending || refusal != other.refusal ||
      refusalHome != other.refusalHome || monitors.size() != other.monitors.size()) {
    return false;
  }
  // The sizes were found equal above, so the index is valid in both lists.
  for (qsizetype i = 0; i < monitors.size(); ++i) {
    if (!(monitors[i] == other.monitors[i]) || monitors[i].thumbnail != other.monitors[i].thumbnail) return false;
  }
  return true;
}

LocalShareState withPictures(LocalShareState state, const QHash<QString, QByteArray>& pictures) {
  for (CaptureSource& s : state.monitors) {
    // A picture already present is never replaced, so its window keeps the size it has as well.
    if (!s.id || s.thumbnail || !pictures.contains(*s.id)) continue;
    const QByteArray picture = pictures.value(*s.id);
    s.thumbnail = picture;
    if (s.isWindow) {
      // When the bytes give no size, the window takes the picture but keeps its earlier width and
      // height.
      if (const auto size = jpegSizeOf(picture)) {
        s.width = size->first;
        s.height = size->second;
      }
    }
  }
  return state;
}

std::optional<RunningShare> reduceShare(const std::optional<RunningShare>& running, const ShareTransition& change) {
  if (const auto* started = std::get_if<ShareStarted>(&change)) {
    // A start replaces whatever was running. The fields go in by position, and RunningShare has
    // quality before sound, the reverse of ShareStarted.
    return RunningShare{started->source, started->quality, started->sound};
  }
  if (!running) return std::nullopt;
  RunningShare next = *running;
  // The variant holds one alternative, so at most one of these branches changes the copy.
  if (const auto* switched = std::get_if<ShareMonitorSwitched>(&change)) next.source = switched->source;
  if (const auto* quality = std::get_if<ShareQualityChanged>(&change)) next.quality = quality->quality;
  if (const auto* sound = std::get_if<ShareSoundChanged>(&change)) next.sound = sound->sound;
  if (const auto* resized = std::get_if<ShareResized>(&change)) {
    next.source = withSize(next.source, resized->width, resized->height);
  }
  return next;
}

// verbs_ is a reference chosen once from lease_ or none_, so both must stay declared before it.
// The clock is held by reference too and must outlive the runner.
ShareRunner::ShareRunner(std::shared_ptr<RoomLease> lease, Clock& clock)
    : lease_(std::move(lease)),
      verbs_(lease_ ? static_cast<ShareVerbs&>(*lease_) : static_cast<ShareVerbs&>(none_)),
      clock_(clock) {}

// A missing lease and a failed listing both give an empty list, so callers that look up an id
// afterwards simply do not find it.
QCoro::Task<QList<CaptureSource>> ShareRunner::list() {
  if (!lease_) co_return QList<CaptureSource>();
  try {
    co_return co_await lease_->listSources();
  } catch (...) {
    co_return QList<CaptureSource>();
  }
}

// The fresh list decides which sources exist and their order; the previous one only fills in
// details by id, and sources that have gone are dropped.
QCoro::Task<QList<CaptureSource>> ShareRunner::relistKeepingPictures(QList<CaptureSource> previous) {
  QList<CaptureSource> fresh = co_await list();
  for (CaptureSource& s : fresh) {
    if (!s.id) continue;
    const std::optional<CaptureSource> before = findById(previous, *s.id);
    if (!before) continue;
    if (!s.thumbnail && before->thumbnail) s.thumbnail = before->thumbnail;
    // A window's size came from its picture.
    if (s.isWindow) {
      s.width = before->width;
      s.height = before->height;
    }
  }
  co_return fresh;
}

QCoro::Task<LocalShareState> ShareRunner::askForBox(LocalShareState state) {
  // Cleared before the early return, so an old refusal disappears even when nothing is asked.
  state.refusal.reset();
  if (state.running || !lease_) co_return state;
  bool allowed = false;
  try {
    allowed = co_await lease_->requestScreenRecording();
  } catch (...) {
  }
  // A request that throws leaves allowed false and counts as a denial.
  if (!allowed) state.refusal = ShareRefusal::screenRecordingMissing;
  co_return state;
}

QCoro::Task<LocalShareState> ShareRunner::enumerateMonitors(LocalShareState state) {
  state.monitors = co_await list();
  state.refusal.reset();
  co_return state;
}

QCoro::Task<void> ShareRunner::screenPictures(LocalShareState state,
                                              std::function<void(QHash<QString, QByteArray>)> onPictures) {
  if (!lease_) co_return;
  // The lease is kept while the passes run, so the runner may go meanwhile.
  const std::shared_ptr<RoomLease> lease = lease_;
  // Taken as a local for the same reason: nothing after the first co_await may go through this.
  Clock& clock = clock_;
  QStringList wanted;
  for (const CaptureSource& s : state.monitors) {
    if (s.id && !s.thumbnail) wanted.append(*s.id);
  }
  Millis waited{0};
  while (!wanted.isEmpty()) {
    QHash<QString, QByteArray> arrived;
    for (const QString& id : wanted) {
      try {
        const std::optional<QByteArray> picture = co_await lease->screenPicture(id);
        if (picture) arrived.insert(id, *picture);
      } catch (...) {
        // No picture this pass.
      }
    }
    // Each call carries only the pictures of this pass, not those delivered before.
    if (!arrived.isEmpty()) onPictures(arrived);
    wanted.removeIf([&arrived](const QString& id) { return arrived.contains(id); });
    // Only the delays count towards the budget, not the time spent fetching. With 250 and 3000
    // there are at most 12 delays and 13 passes: at 2750 another delay still fits, at 3000 it does
    // not.
    if (wanted.isEmpty() || waited + kPictureRetry > kPictureBudget) break;
    co_await clock.delay(kPictureRetry);
    waited += kPictureRetry;
  }
}

QCoro::Task<LocalShareState> ShareRunner::start(LocalShareState state, ShareQuality quality, bool soundWanted,
                                                QString sourceId) {
  if (state.running) co_return state;
  // The id is looked up in a new list, so a source that vanished since the picker was filled
  // becomes startFailed without asking the room.
  state.monitors = co_await relistKeepingPictures(state.monitors);
  state.isPending = false;
  const std::optional<CaptureSource> source = findById(state.monitors, sourceId);
  if (!source) {
    state.refusal = ShareRefusal::startFailed;
    co_return state;
  }
  try {
    // The answer tells whether sound is really on, which may differ from soundWanted.
    const bool sound = co_await verbs_.startShare(quality, soundWanted, *source);
    state.running = RunningShare{*source, quality, sound};
    state.refusal.reset();
  } catch (...) {
    state.refusal = ShareRefusal::startFailed;
  }
  co_return state;
}

QCoro::Task<LocalShareState> ShareRunner::startPhoneShare(LocalShareState state, ShareQuality) {
  if (state.running || !lease_) co_return state;
  state.isPending = false;
  try {
    const std::optional<CaptureSource> phone = co_await lease_->requestScreenCapture();
    // No capture without an exception is not treated as a failure, so the refusal is cleared.
    if (!phone) {
      state.refusal.reset();
      co_return state;
    }
    // No mobile share service exists on the desktop to carry the capture.
    state.refusal = ShareRefusal::startFailed;
  } catch (...) {
    state.refusal = ShareRefusal::startFailed;
  }
  co_return state;
}

QCoro::Task<LocalShareState> ShareRunner::switchMonitor(LocalShareState state, QString sourceId) {
  if (!state.running || !lease_) co_return state;
  state.monitors = co_await relistKeepingPictures(state.monitors);
  state.isPending = false;
  const std::optional<CaptureSource> source = findById(state.monitors, sourceId);
  if (!source) {
    state.refusal = ShareRefusal::switchFailed;
    co_return state;
  }
  // A copy of the share before the switch: its quality is kept, and its source is needed to turn
  // the old sound off.
  const RunningShare running = *state.running;
  try {
    co_await verbs_.switchShareMonitor(*source, running.quality);
  } catch (...) {
    state.refusal = ShareRefusal::switchFailed;
    co_return state;
  }
  RunningShare next = running;
  next.source = *source;
  // Sound moves only after the picture has switched. If that fails the switch still stands, with
  // sound recorded as off.
  if (running.sound) next.sound = co_await moveSound(running.source, *source);
  state.running = next;
  state.refusal.reset();
  co_return state;
}

QCoro::Task<LocalShareState> ShareRunner::changeQuality(LocalShareState state, ShareQuality quality) {
  // Choosing the quality already in use only ends the pending mark; the room is not called and an
  // existing refusal stays.
  if (!state.running || !lease_ || state.running->quality == quality) {
    state.isPending = false;
    co_return state;
  }
  const RunningShare running = *state.running;
  state.isPending = false;
  try {
    // A new quality goes through the same operation as a new source, here with the source
    // unchanged.
    co_await verbs_.switchShareMonitor(running.source, quality);
  } catch (...) {
    state.refusal = ShareRefusal::qualityFailed;
    co_return state;
  }
  RunningShare next = running;
  next.quality = quality;
  if (running.sound) next.sound = co_await moveSound(running.source, running.source);
  state.running = next;
  state.refusal.reset();
  co_return state;
}

// A failure to turn the old sound off is ignored, so the new one is still tried; if that fails the
// answer is false.
QCoro::Task<bool> ShareRunner::moveSound(CaptureSource from, CaptureSource to) {
  try {
    co_await verbs_.setShareSound(false, from);
  } catch (...) {
  }
  try {
    co_return co_await verbs_.setShareSound(true, to);
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<LocalShareState> ShareRunner::setSound(LocalShareState state, bool on) {
  if (!state.running) co_return state;
  bool now = false;
  try {
    now = co_await verbs_.setShareSound(on, state.running->source);
  } catch (...) {
  }
  // A failed call is recorded as no sound, even when the request was to turn it off.
  state.running->sound = now;
  co_return state;
}

QCoro::Task<LocalShareState> ShareRunner::setLocalPaused(LocalShareState state, bool paused) {
  if (!state.running) co_return state;
  try {
    co_await verbs_.setLocalSharePaused(paused);
  } catch (...) {
  }
  // The state has no field for the pause, so it comes back unchanged whether or not the call
  // worked.
  co_return state;
}

QCoro::Task<LocalShareState> ShareRunner::resize(LocalShareState state, int width, int height) {
  // Only windows are resized here, and an unchanged size returns below without a call to the room.
  if (!state.running || !state.running->source.isWindow) co_return state;
  const CaptureSource& current = state.running->source;
  if (current.width == width && current.height == height) co_return state;
  const CaptureSource resized = withSize(current, width, height);
  try {
    co_await verbs_.applyShareSize(state.running->quality, resized);
  } catch (...) {
    // The old size stays recorded, so a later report of the same new size is not taken for
    // unchanged and tries again.
    co_return state;
  }
  state.running->source = resized;
  co_return state;
}

QCoro::Task<LocalShareState> ShareRunner::stop(LocalShareState state) {
  if (state.running) {
    try {
      co_await verbs_.stopShare();
    } catch (...) {
    }
  }
  // The share is cleared even when stopping failed; the monitors and their pictures stay in the
  // state.
  state.running.reset();
  state.isPending = false;
  state.refusal.reset();
  co_return state;
}

}  // namespace ravok::roommedia
