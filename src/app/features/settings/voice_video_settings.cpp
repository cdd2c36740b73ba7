/*
 * Turns device lists, stored choices and test state from a `VoiceVideoSources` into the texts,
 * maps and rows that QML reads, and sends the user's picks back. Almost nothing is cached for
 * display: getters compute from the sources, and one `changed` signal makes QML read them again.
 * Work that waits runs as a detached coroutine holding a weak pointer to `alive_`, which expires
 * with the page, so it must be tested before a member is touched after a wait. Microphone levels
 * take a separate path, through `MicLevelStream` straight into the level line, without `changed`.
 */
#include "features/settings/voice_video_settings.h"

#include <QtMath>
#include <cmath>

#include "core/base/task.h"
#include "shared/callcontrols/call_controls.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::settings_screens {

using roommedia::ChoiceOutcome;

namespace {

const char* wordOf(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::microphone:
      return "voiceVideoMicrophone";
    case DeviceKind::speaker:
      return "voiceVideoSpeaker";
    case DeviceKind::camera:
      return "voiceVideoCamera";
  }
  return "";
}

const char* emptyLineOf(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::microphone:
      return "voiceVideoNoMicrophones";
    case DeviceKind::speaker:
      return "voiceVideoNoSpeakers";
    case DeviceKind::camera:
      return "voiceVideoNoCameras";
  }
  return "";
}

// Untranslated on purpose of use as a key: `rowsOf` builds row keys from it, such as
// "microphone_row_system_default", so they stay the same in every language.
QString rowPrefixOf(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::microphone:
      return QStringLiteral("microphone");
    case DeviceKind::speaker:
      return QStringLiteral("speaker");
    case DeviceKind::camera:
      return QStringLiteral("camera");
  }
  return {};
}

// Reduces the three device types to id and label, so that `deviceEntries` needs only one form.
template <typename Device>
QList<std::pair<QString, QString>> pairsOf(const QList<Device>& devices) {
  QList<std::pair<QString, QString>> out;
  for (const Device& d : devices) out.append({d.deviceId, d.label});
  return out;
}

// Stops a preview the page has let go of.
QCoro::Task<void> stopped(std::unique_ptr<roommedia::CameraPreview> preview) { co_await preview->stop(); }

// A null or undefined from QML means no particular device, and becomes an empty optional; anything
// else is taken as a device id.
std::optional<QString> idOf(const QVariant& id) {
  return id.isValid() && !id.isNull() ? std::optional<QString>(id.toString()) : std::nullopt;
}

}  // namespace

// A label of only spaces counts as blank, while a label with text is kept untrimmed. Order and ids
// pass through unchanged, since ticks and picks are matched by id.
QList<DeviceEntry> deviceEntries(const l10n::AppLocalizations& texts, DeviceKind kind,
                                 const QList<std::pair<QString, QString>>& listed) {
  QList<DeviceEntry> out;
  for (const auto& [id, label] : listed) {
    out.append({id, label.trimmed().isEmpty() ? texts.text(wordOf(kind)) : label});
  }
  return out;
}

// Three states: no list yet gives an empty, closed field; an empty list gives its own line, also
// closed; a list with devices opens. With entries a and b, ticked b shows b's label, and a ticked
// id that is not among them falls through to "System default".
DeviceFieldText deviceFieldText(const l10n::AppLocalizations& texts, DeviceKind kind,
                                const std::optional<QList<DeviceEntry>>& entries,
                                const std::optional<QString>& ticked) {
  if (!entries) return {QString(), true, false};
  if (entries->isEmpty()) return {texts.text(emptyLineOf(kind)), true, false};
  if (ticked) {
    for (const DeviceEntry& e : *entries) {
      if (e.id == *ticked) return {e.label, false, true};
    }
  }
  return {texts.text("voiceVideoSystemDefault"), false, true};
}

// --- the level line's stream ---

struct MicLevelStream::Shared {
  // In order of subscription, each with the id its cancelling looks for.
  std::vector<std::pair<quint64, std::function<void(double)>>> listeners;
  // Counts up and is never reset, so the first id is 1 and a late cancel cannot remove a newer
  // listener.
  quint64 next = 0;
  Subscription room;
  Subscription test;
  void publish(double level) {
    // Walks a copy, because a listener may subscribe or cancel during its call and so change the
    // vector under the loop.
    const auto now = listeners;
    for (const auto& [id, listener] : now) listener(level);
  }
};

// Shares one pair of source subscriptions among all listeners: the first listener opens them and
// the last to leave closes them. The returned subscription must be kept for as long as levels are
// wanted.
Subscription MicLevelStream::listen(std::function<void(double)> listener) {
  if (!shared_) shared_ = std::make_shared<Shared>();
  const std::shared_ptr<Shared> shared = shared_;
  const quint64 id = ++shared->next;
  shared->listeners.emplace_back(id, std::move(listener));
  // True only when going from none to one. A second listener finds size 2 and joins the running
  // feeds; after everyone has left, the next one subscribes afresh.
  if (shared->listeners.size() == 1) {
    VoiceVideoSources* sources = &sources_;
    // Weak, because `Shared` holds the subscriptions to these callbacks and a strong pointer in
    // them would keep it alive through itself. `sources` is a plain pointer, so the sources must
    // outlive the feeds.
    std::weak_ptr<Shared> weak = shared;
    shared->room = sources_.listenRoomLevels([weak, sources](double level) {
      if (auto s = weak.lock(); s && !sources->testRunning()) s->publish(level);
    });
    // The 0 a stopping test sends empties the line.
    shared->test = sources_.listenTestLevels([weak, sources](double level) {
      if (auto s = weak.lock(); s && (sources->testRunning() || level == 0)) s->publish(level);
    });
  }
  std::weak_ptr<Shared> weak = shared;
  // Holds `Shared` weakly, so cancelling after the stream is gone does nothing.
  return Subscription([weak, id] {
    auto s = weak.lock();
    if (!s) return;
    std::erase_if(s->listeners, [id](const auto& e) { return e.first == id; });
    if (s->listeners.empty()) {
      s->room.cancel();
      s->test.cancel();
    }
  });
}

// --- the page ---

VoiceVideoSettingsModel::VoiceVideoSettingsModel(SettingsEnv env, VoiceVideoParts parts, QObject* parent)
    : SettingsBodyModel(env, "settingsVoiceVideo", parent),
      parts_(parts),
      sources_(*parts.sources),
      levels_(*parts.sources) {
  // Texts are looked up at each read, so a new language needs no more than the signal.
  connect(&env_.translations, &l10n::Translations::changed, this, &SettingsBodyModel::changed);
  connect(&sources_, &VoiceVideoSources::chosenChanged, this, &SettingsBodyModel::changed);
  connect(&sources_, &VoiceVideoSources::testChanged, this, &SettingsBodyModel::changed);
  // Remembers the last on or off state, so that a signal which does not flip it causes no re-read
  // of the whole page.
  ownCamera_ = sources_.ownCameraOn();
  connect(&sources_, &VoiceVideoSources::ownCameraChanged, this, [this] {
    if (sources_.ownCameraOn() == ownCamera_) return;
    ownCamera_ = sources_.ownCameraOn();
    emit changed();
  });
  if (parts_.volume) connect(parts_.volume, &settings::SettingsService::changed, this, &SettingsBodyModel::changed);
  if (parts_.autoGain) {
    connect(parts_.autoGain, &settings::SettingsService::changed, this, &SettingsBodyModel::changed);
  }
  const ShortcutControlParts& s = parts_.shortcuts;
  // All five parts or none: with one missing the control pointers stay null and `shortcutsShown`
  // is false. The properties are CONSTANT, so these models have to exist by the end of the
  // constructor.
  if (s.pushToTalk && s.toggles && s.pushToTalkEngine && s.toggleEngine && s.keyboard) {
    pushToTalk_ = new PushToTalkControlModel(env_, s, this);
    mute_ = new ToggleShortcutRowModel(env_, s, settings::ToggleAction::mute, this);
    deafen_ = new ToggleShortcutRowModel(env_, s, settings::ToggleAction::deafen, this);
    notes_ = new GlobalShortcutNotesModel(*s.pushToTalk, *s.toggles, this);
  }
  line_ = new callcontrols::MicLevelModel(this);
  line_->setLevels(nullptr);
  // The line is held through a QPointer, as the feed's callback must not reach a line already
  // deleted.
  lineFeed_ = levels_.listen([line = QPointer<callcontrols::MicLevelModel>(line_)](double level) {
    if (line) line->take(level);
  });
  // Last, because a QCoro task runs at once up to its first real wait, and may therefore use the
  // members set above and emit `changed` from here.
  list();
}

VoiceVideoSettingsModel::~VoiceVideoSettingsModel() {
  *alive_ = false;
  // The feed goes first, so the level sent by a stopping test no longer reaches the line. The
  // preview can still be stopped from here because `closePreview` hands its ownership to a
  // coroutine that does not use the page.
  lineFeed_.cancel();
  sources_.stopTest();
  closePreview();
}

void VoiceVideoSettingsModel::list() {
  // The three lists are asked for at once; each shows as it comes.
  runDetached(QStringLiteral("listing the cameras"), listCameras());
  runDetached(QStringLiteral("listing the microphones"), listMicrophones());
  // Where speakers cannot be picked, `speakers_` stays unset for good; `listed` allows for that.
  if (sources_.picksSpeakers()) runDetached(QStringLiteral("listing the speakers"), listSpeakers());
}

QCoro::Task<void> VoiceVideoSettingsModel::listCameras() {
  // Taken before the wait: afterwards `this` may be gone, and only this local copy can tell.
  const std::weak_ptr<bool> alive = alive_;
  QList<roommedia::CameraDevice> listed;
  try {
    listed = co_await sources_.cameras();
  } catch (...) {
    // A camera list that cannot be read leaves the field empty and closed.
    co_return;
  }
  if (alive.expired()) co_return;
  cameras_ = deviceEntries(env_.texts(), DeviceKind::camera, pairsOf(listed));
  emit changed();
}

// Nothing is caught here, unlike for cameras: the source is declared to give an empty list on
// failure, so the field then shows its no-microphones line instead of staying blank.
QCoro::Task<void> VoiceVideoSettingsModel::listMicrophones() {
  const std::weak_ptr<bool> alive = alive_;
  const QList<roommedia::MicrophoneDevice> listed = co_await sources_.microphones();
  if (alive.expired()) co_return;
  microphones_ = deviceEntries(env_.texts(), DeviceKind::microphone, pairsOf(listed));
  emit changed();
}

QCoro::Task<void> VoiceVideoSettingsModel::listSpeakers() {
  const std::weak_ptr<bool> alive = alive_;
  const QList<roommedia::SpeakerDevice> listed = co_await sources_.speakers();
  if (alive.expired()) co_return;
  speakers_ = deviceEntries(env_.texts(), DeviceKind::speaker, pairsOf(listed));
  emit changed();
}

// An unset optional means the list has not come, or for cameras could not be read; a set but empty
// one means no devices. The callers treat the two differently.
const std::optional<QList<DeviceEntry>>& VoiceVideoSettingsModel::entries(DeviceKind kind) const {
  switch (kind) {
    case DeviceKind::microphone:
      return microphones_;
    case DeviceKind::speaker:
      return speakers_;
    case DeviceKind::camera:
      return cameras_;
  }
  return cameras_;
}

// The chosen device as far as it is in the list. With "b" chosen and only "a" and "c" listed, a
// microphone gives nothing and the field reads "System default", while the stored choice is left
// alone and ticks again once a list contains it.
std::optional<QString> VoiceVideoSettingsModel::ticked(DeviceKind kind) const {
  const auto& listed = entries(kind);
  if (!listed) return std::nullopt;
  const auto has = [&listed](const std::optional<QString>& id) {
    return id && std::any_of(listed->begin(), listed->end(), [&id](const DeviceEntry& e) { return e.id == *id; });
  };
  switch (kind) {
    case DeviceKind::microphone:
      return has(sources_.chosenMicrophone()) ? sources_.chosenMicrophone() : std::nullopt;
    case DeviceKind::speaker:
      return has(sources_.chosenSpeaker()) ? sources_.chosenSpeaker() : std::nullopt;
    case DeviceKind::camera: {
      // Rebuilt as camera devices because `tickedCameraId` takes that type; for cameras it decides
      // the match, not `has`.
      QList<roommedia::CameraDevice> cameras;
      for (const DeviceEntry& e : *listed) cameras.append({e.id, e.label});
      return roommedia::tickedCameraId(cameras, sources_.chosenCamera());
    }
  }
  return std::nullopt;
}

DeviceFieldText VoiceVideoSettingsModel::fieldOf(DeviceKind kind) const {
  return deviceFieldText(env_.texts(), kind, entries(kind), ticked(kind));
}

namespace {
QVariantMap fieldMap(const DeviceFieldText& field, const QString& label) {
  return {{QStringLiteral("text"), field.text},
          {QStringLiteral("muted"), field.muted},
          {QStringLiteral("opens"), field.opens},
          {QStringLiteral("label"), label}};
}
}  // namespace

QVariantMap VoiceVideoSettingsModel::microphoneField() const {
  return fieldMap(fieldOf(DeviceKind::microphone), env_.texts().text("voiceVideoMicrophone"));
}
QVariantMap VoiceVideoSettingsModel::speakerField() const {
  return fieldMap(fieldOf(DeviceKind::speaker), env_.texts().text("voiceVideoOutput"));
}
QVariantMap VoiceVideoSettingsModel::cameraField() const {
  return fieldMap(fieldOf(DeviceKind::camera), env_.texts().text("voiceVideoCamera"));
}

QString VoiceVideoSettingsModel::testLine() const {
  return env_.texts().text(sources_.roomTaken() ? "voiceVideoInCall" : "voiceVideoHearYourself");
}

QString VoiceVideoSettingsModel::testWarning() const {
  return sources_.testFailed() ? env_.texts().text("voiceVideoTestFailed") : QString();
}

QString VoiceVideoSettingsModel::microphoneWarning() const {
  return microphoneWouldNotTake_ ? env_.texts().text("voiceVideoMicrophoneWouldNotTake") : QString();
}

QString VoiceVideoSettingsModel::autoGainWarning() const {
  return gainWouldNotTake_ ? env_.texts().text("voiceVideoAutoGainWouldNotTake") : QString();
}

// Rounded to a whole percent: 0.456 becomes 46. Without a volume service `volume` is 1.0, which
// reads as 100.
QString VoiceVideoSettingsModel::volumeText() const {
  return env_.texts().text("voiceVideoPercent").arg(qRound(volume() * 100));
}

// The live own camera wins over an open preview. A stopped preview counts as none, and the result
// is then an invalid QVariant.
QVariant VoiceVideoSettingsModel::picture() const {
  if (sources_.ownCameraOn()) return QVariant::fromValue(sources_.liveCamera());
  if (preview_ && !preview_->isStopped()) return QVariant::fromValue(calls::media::VideoTrackRef{preview_->track()});
  return {};
}

// Follows the same choice as `picture` but also asks for a track: with the own camera on and its
// track still null, `picture` is valid and this is false, even if a preview is open.
bool VoiceVideoSettingsModel::hasPicture() const {
  return sources_.ownCameraOn() ? sources_.liveCamera().track != nullptr
                                : preview_ && !preview_->isStopped() && preview_->track();
}

QString VoiceVideoSettingsModel::cameraRefusal() const {
  return refusal_ ? roommedia::cameraRefusalLine(env_.texts(), *refusal_).text : QString();
}

// Empty until the list has come. The system row is ticked exactly when no listed device is, and
// cameras have no such row.
QVariantList VoiceVideoSettingsModel::rowsOf(int kindValue) const {
  const auto kind = static_cast<DeviceKind>(kindValue);
  const auto& listed = entries(kind);
  QVariantList rows;
  if (!listed) return rows;
  const std::optional<QString> tick = ticked(kind);
  const QString prefix = rowPrefixOf(kind);
  if (kind != DeviceKind::camera) {
    rows.append(QVariantMap{{QStringLiteral("key"), prefix + QStringLiteral("_row_system_default")},
                            {QStringLiteral("label"), env_.texts().text("voiceVideoSystemDefault")},
                            {QStringLiteral("ticked"), !tick},
                            {QStringLiteral("id"), QVariant()}});
  }
  for (const DeviceEntry& e : *listed) {
    rows.append(QVariantMap{{QStringLiteral("key"), prefix + QStringLiteral("_row_") + e.id},
                            {QStringLiteral("label"), e.label},
                            {QStringLiteral("ticked"), tick == e.id},
                            {QStringLiteral("id"), e.id}});
  }
  return rows;
}

void VoiceVideoSettingsModel::openField(int kind, QQuickItem* field) {
  // Closed fields, those without a list or with an empty one, ignore the press.
  if (!fieldOf(static_cast<DeviceKind>(kind)).opens) return;
  runDetached(QStringLiteral("a device field"), openPopover(static_cast<DeviceKind>(kind), field));
}

// The item is held by QPointer since QML may delete it while the popover waits for its answer.
// Title and rows are fixed when it opens.
QCoro::Task<void> VoiceVideoSettingsModel::openPopover(DeviceKind kind, QPointer<QQuickItem> field) {
  const std::weak_ptr<bool> alive = alive_;
  design::PopoverSpec popover;
  popover.trigger = field;
  popover.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/DeviceRowsPopover.qml"));
  // Speakers are titled with the output word, the same as their field's label, and not with the
  // word that stands in for a blank speaker label.
  const QString title =
      kind == DeviceKind::speaker ? env_.texts().text("voiceVideoOutput") : env_.texts().text(wordOf(kind));
  popover.content.properties = {{QStringLiteral("title"), title},
                                {QStringLiteral("rows"), rowsOf(static_cast<int>(kind))}};
  popover.label = title;
  popover.width = field ? field->width() : 320;
  const std::optional<QVariant> answer = co_await env_.overlays.showAnchoredPopover(std::move(popover));
  // No answer, or an invalid one, means nothing was picked. That differs from "System default",
  // which is a valid map whose id is null and goes on to `picking` as an empty optional.
  if (alive.expired() || !answer || !answer->isValid()) co_return;
  co_await picking(kind, idOf(answer->toMap().value(QStringLiteral("id"))));
}

void VoiceVideoSettingsModel::choose(int kind, const QVariant& id) {
  runDetached(QStringLiteral("choosing a device"), picking(static_cast<DeviceKind>(kind), idOf(id)));
}

QCoro::Task<void> VoiceVideoSettingsModel::picking(DeviceKind kind, std::optional<QString> id) {
  const std::weak_ptr<bool> alive = alive_;
  switch (kind) {
    case DeviceKind::microphone: {
      // Cleared before the wait, so a warning from an earlier pick does not stand while the new
      // one is tried.
      microphoneWouldNotTake_ = false;
      emit changed();
      const ChoiceOutcome outcome = co_await sources_.pickMicrophone(id);
      if (alive.expired()) co_return;
      if (outcome == ChoiceOutcome::wouldNotTake) {
        microphoneWouldNotTake_ = true;
        emit changed();
      }
      co_return;
    }
    // The outcome is dropped: a speaker has no warning. No member is used after the wait, so no
    // check of `alive` is needed either.
    case DeviceKind::speaker:
      co_await sources_.pickSpeaker(id);
      co_return;
    case DeviceKind::camera:
      co_await chooseCamera(id);
      co_return;
  }
}

// The order matters: the choice is stored first because `previewing` reads it back through
// `chosenCamera`, then the live camera is switched, and last an open preview is reopened on the
// new device.
QCoro::Task<void> VoiceVideoSettingsModel::chooseCamera(std::optional<QString> id) {
  const std::weak_ptr<bool> alive = alive_;
  co_await sources_.setCamera(id);
  if (alive.expired()) co_return;
  try {
    co_await sources_.switchLiveCamera(id);
  } catch (...) {
    // The live call keeps its camera; the choice stays stored for the next one.
    co_return;
  }
  if (alive.expired() || !preview_) co_return;
  closePreview();
  emit changed();
  co_await previewing();
}

// A running test can be stopped at any time, but a new one starts only while no call or voice
// channel holds the room; otherwise the press does nothing.
void VoiceVideoSettingsModel::toggleTest() {
  if (sources_.testRunning()) {
    sources_.stopTest();
  } else if (!sources_.roomTaken()) {
    sources_.startTest();
  }
}

void VoiceVideoSettingsModel::setAutoGain(bool on) { runDetached(QStringLiteral("automatic gain"), gaining(on)); }

QCoro::Task<void> VoiceVideoSettingsModel::gaining(bool on) {
  const std::weak_ptr<bool> alive = alive_;
  // Same pattern as the microphone pick: drop the old warning, wait, and warn only if the choice
  // was not taken.
  gainWouldNotTake_ = false;
  emit changed();
  const ChoiceOutcome outcome = co_await sources_.chooseAutoGain(on);
  if (alive.expired() || outcome != ChoiceOutcome::wouldNotTake) co_return;
  gainWouldNotTake_ = true;
  emit changed();
}

void VoiceVideoSettingsModel::dragVolume(double value) {
  if (parts_.volume) runDetached(QStringLiteral("the output volume"), parts_.volume->setVolume(value, false));
}

void VoiceVideoSettingsModel::endVolumeDrag(double value) {
  if (!parts_.volume) return;
  runDetached(QStringLiteral("the output volume"), parts_.volume->setVolume(value, true));
}

void VoiceVideoSettingsModel::resetVolume() {
  if (parts_.volume) runDetached(QStringLiteral("the output volume"), parts_.volume->reset());
}

void VoiceVideoSettingsModel::startPreview() { runDetached(QStringLiteral("the camera preview"), previewing()); }

// Opens one preview at a time: `starting_` turns away further calls until this one ends. Each way
// out that leaves the page alive must therefore clear it, or no preview could start again.
QCoro::Task<void> VoiceVideoSettingsModel::previewing() {
  if (starting_) co_return;
  const std::weak_ptr<bool> alive = alive_;
  starting_ = true;
  refusal_.reset();
  emit changed();
  const std::optional<QString> chosen = sources_.chosenCamera();
  std::unique_ptr<roommedia::CameraPreview> opened;
  try {
    opened = co_await sources_.openPreview(chosen);
  } catch (...) {
    if (alive.expired()) co_return;
    // Has to be read inside the handler, where the current exception still exists; it becomes the
    // line that `cameraRefusal` shows.
    refusal_ = roommedia::cameraRefusalOf(std::current_exception());
    starting_ = false;
    emit changed();
    co_return;
  }
  if (alive.expired()) {
    // The page went meanwhile: the new track stops at once.
    if (opened) runDetached(QStringLiteral("stopping a camera preview"), stopped(std::move(opened)));
    co_return;
  }
  // A preview may already be open when another start is asked for. Closing it first gets its
  // `stop` called, which overwriting the pointer would not do here.
  closePreview();
  preview_ = std::move(opened);
  starting_ = false;
  emit changed();
}

void VoiceVideoSettingsModel::stopPreview() {
  if (!preview_) return;
  closePreview();
  emit changed();
}

// Moving the pointer leaves `preview_` null at once, while the coroutine keeps the preview alive
// until its `stop` has finished. It does not emit `changed`, which is left to the callers.
void VoiceVideoSettingsModel::closePreview() {
  if (!preview_) return;
  runDetached(QStringLiteral("stopping the camera preview"), stopped(std::move(preview_)));
}

// Uncovering does not start the test again; the user has to press the button.
void VoiceVideoSettingsModel::setCovered(bool covered) {
  if (covered) sources_.stopTest();
}

}  // namespace ravok::settings_screens
