/*
 * Drives the audio device menu, the microphone level line and the noise suppression control of a
 * call. CallControlsKit holds the shared parts, and the models created without arguments fetch
 * theirs from it at construction, so a kit installed later does not reach them. Device lists,
 * picks and the availability question are coroutines started with runDetached; nothing keeps their
 * object alive meanwhile, so each holds a QPointer to it and checks that after a wait before
 * touching members. Display texts are looked up from the current locale when they are needed.
 */
#include "shared/callcontrols/call_controls.h"

#include <QUrl>
#include <cmath>

#include "core/base/qml_singleton.h"
#include "core/base/task.h"

namespace ravok::callcontrols {

namespace {

using roommedia::HighOffered;
using roommedia::NoiseSuppressionPick;

// Without translations, or with an empty locale name, the English texts are used, so callers need
// no null check of their own.
l10n::AppLocalizations textsOf(const l10n::Translations* translations) {
  const QString locale = translations ? translations->localeName() : QString();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

// The answer a menu row gives back; runAudioDevices takes it apart again under the same three
// keys. An invalid id stands for the system default, which has no device id.
QVariantMap choiceOf(bool speaker, const std::optional<QString>& id, const QString& label) {
  return {{QStringLiteral("speaker"), speaker},
          {QStringLiteral("id"), id ? QVariant(*id) : QVariant()},
          {QStringLiteral("label"), label}};
}

// "System default" and one row per device, the ticked one (else the default) ticked.
template <typename Device>
QVariantList deviceRows(const l10n::AppLocalizations& texts, const QList<Device>& devices,
                        const std::optional<QString>& ticked, bool speaker) {
  const QString heading = texts.text(speaker ? "callDevicesOutput" : "callDevicesInput");
  const QString prefix =
      speaker ? QStringLiteral("audio-devices-speaker-") : QStringLiteral("audio-devices-microphone-");
  const QString fallback = texts.text(speaker ? "callDevicesSpeaker" : "callDevicesMicrophone");
  // Builds one row; the leading heading in accessibleLabel tells an input from an output where two
  // rows share a label, as both "System default" rows do.
  const auto row = [&](const QString& key, const QString& label, const std::optional<QString>& id, bool on) {
    return QVariantMap{{QStringLiteral("key"), key},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("accessibleLabel"), heading + QStringLiteral(": ") + label},
                       {QStringLiteral("ticked"), on},
                       // Output rows are never focused first.
                       {QStringLiteral("focused"), on && !speaker},
                       {QStringLiteral("choice"), choiceOf(speaker, id, label)}};
  };
  QVariantList rows;
  // The default row is ticked only when `ticked` is empty. An id that is not among the devices
  // would leave no row ticked, so the id has to be resolved against the same list, as
  // runAudioDevices does.
  rows.append(
      row(prefix + QStringLiteral("system-default"), texts.text("callDevicesSystemDefault"), std::nullopt, !ticked));
  for (const Device& device : devices) {
    // A label of nothing but white space is replaced by the generic name; any other label is kept
    // untrimmed. Several unnamed devices then read alike, but their keys still differ by device
    // id.
    const QString label = device.label.trimmed().isEmpty() ? fallback : device.label;
    rows.append(row(prefix + device.deviceId, label, device.deviceId, ticked == device.deviceId));
  }
  return rows;
}

}  // namespace

QString noiseSuppressionLevelLine(const l10n::AppLocalizations& texts, NoiseSuppressionLevel level) {
  switch (level) {
    case NoiseSuppressionLevel::off:
      return texts.text("noiseLineOff");
    case NoiseSuppressionLevel::medium:
      return texts.text("noiseLineMedium");
    case NoiseSuppressionLevel::high:
      return texts.text("noiseLineHigh");
  }
  // Reached only by a value outside the enumerators, since each named level returns above.
  return {};
}

NoiseStatus noiseStatusOf(const l10n::AppLocalizations& texts, std::optional<bool> engineAvailable,
                          NoiseSuppressionLevel stored, bool fellBack, HighOffered offered) {
  using Kind = NoiseStatus::Kind;
  // The checks run from the gravest down and the first match wins, so an engine that is
  // unavailable hides a fallback or a running check. An empty engineAvailable does not equal
  // false, so no warning shows before the answer is in.
  if (engineAvailable == false) return {Kind::warning, texts.text("noiseUnavailable")};
  // A fallback is worth a warning only while high is the stored level; with medium or off stored,
  // fellBack is passed over.
  if (stored == NoiseSuppressionLevel::high && fellBack) return {Kind::warning, texts.text("noiseFellBack")};
  if (offered == HighOffered::notOffered) return {Kind::warning, texts.text("noiseHighUnavailable")};
  if (offered == HighOffered::checking) return {Kind::checking, texts.text("noiseChecking")};
  return {};
}

std::optional<QString> noisePickToast(const l10n::AppLocalizations& texts, NoiseSuppressionLevel level,
                                      NoiseSuppressionPick pick) {
  // Switching off needs no engine, so it gives no toast whatever the outcome.
  if (level == NoiseSuppressionLevel::off) return std::nullopt;
  if (pick == NoiseSuppressionPick::unavailable) return texts.text("callNoiseCouldNotStart");
  // This line speaks of staying on medium, so it applies to high alone; the same outcome for
  // medium gives no toast.
  if (pick == NoiseSuppressionPick::wouldNotTake && level == NoiseSuppressionLevel::high)
    return texts.text("callNoiseHighStaysMedium");
  return std::nullopt;
}

// --- the kit ---

void CallControlsKit::install(CallControlsKit* kit) { QmlSingleton<CallControlsKit>::provide(kit); }
CallControlsKit* CallControlsKit::create(QQmlEngine*, QJSEngine*) { return QmlSingleton<CallControlsKit>::create(); }
// Can be null when no kit is there; the callers in this code test for it and then do without its
// parts.
CallControlsKit* CallControlsKit::current() { return QmlSingleton<CallControlsKit>::instance(); }

l10n::AppLocalizations CallControlsKit::texts() const { return textsOf(parts_.translations); }

// Without an overlay presenter the message is dropped silently.
void CallControlsKit::toastFailure(const QString& line) const {
  if (parts_.overlays) parts_.overlays->showToast(line, true, QStringLiteral("call-controls-toast"));
}

// The click handler returns at once while the coroutine goes on; the name given to runDetached
// labels the task.
void CallControlsKit::openAudioDevices(QQuickItem* chevron) {
  runDetached(QStringLiteral("the audio devices menu"), runAudioDevices(chevron));
}

// Asks for the devices, shows the menu, then carries out the answer. The chevron is taken as a
// QPointer by value, so the coroutine has its own copy, which turns null if the item is destroyed
// during a wait.
QCoro::Task<void> CallControlsKit::runAudioDevices(QPointer<QQuickItem> chevron) {
  if (!parts_.picks || !parts_.overlays) co_return;
  QPointer<CallControlsKit> self(this);
  const QList<roommedia::MicrophoneDevice> microphones = co_await parts_.picks->microphones();
  if (!self) co_return;
  // Empty means that speakers cannot be picked and the menu has no output section; an empty list
  // still gives the section with its default row.
  std::optional<QList<roommedia::SpeakerDevice>> speakers;
  if (parts_.picks->picksSpeakers()) {
    speakers = co_await parts_.picks->speakers();
    if (!self) co_return;
  }
  // The popover is anchored to the chevron, which may have gone while the devices were being
  // listed.
  if (!chevron) co_return;
  const l10n::AppLocalizations words = texts();
  // A local of the coroutine, so it stays in place through the wait on the popover, whose view
  // reads it as viewModel. The ticked ids are resolved against the very lists shown.
  const design::SurfaceModel<AudioDeviceMenuModel> menu(
      new AudioDeviceMenuModel(words, microphones, parts_.picks->tickedMicrophone(microphones), speakers,
                               speakers ? parts_.picks->tickedSpeaker(*speakers) : std::nullopt));
  design::PopoverSpec popover;
  popover.trigger = chevron;
  popover.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/CallControls/AudioDeviceMenu.qml"));
  popover.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(menu.get())}};
  popover.label = words.text("callAudioDevices");
  popover.width = 280;
  // Set before the wait and taken back right after it, ahead of the checks that may leave, so the
  // chevron does not stay marked open when the menu is dismissed.
  chevron->setProperty("menuOpen", true);
  const std::optional<QVariant> answer = co_await parts_.overlays->showAnchoredPopover(std::move(popover));
  if (chevron) chevron->setProperty("menuOpen", false);
  // No answer, or an invalid one, means that nothing was chosen.
  if (!self || !chevron || !answer || !answer->isValid()) co_return;
  const QVariantMap choice = answer->toMap();
  if (choice.value(QStringLiteral("settings")).toBool()) {
    if (parts_.openVoiceVideoSettings) parts_.openVoiceVideoSettings(chevron);
    co_return;
  }
  // Without this check an answer lacking the key would read as false below and be taken for a
  // microphone pick.
  if (!choice.contains(QStringLiteral("speaker"))) co_return;
  const bool speaker = choice.value(QStringLiteral("speaker")).toBool();
  const QVariant id = choice.value(QStringLiteral("id"));
  // The system default's invalid id has to become an empty optional; toString() would turn it into
  // an empty device id instead.
  const std::optional<QString> deviceId =
      id.isValid() && !id.isNull() ? std::optional<QString>(id.toString()) : std::nullopt;
  const QString label = choice.value(QStringLiteral("label")).toString();
  roommedia::ChoiceOutcome outcome = roommedia::ChoiceOutcome::onlyRemembered;
  if (speaker) {
    outcome = co_await parts_.picks->pickSpeaker(deviceId);
  } else {
    outcome = co_await parts_.picks->pickMicrophone(deviceId);
  }
  // Of the outcomes only wouldNotTake is reported, and only while the chevron is still there.
  if (!self || !chevron || outcome != roommedia::ChoiceOutcome::wouldNotTake) co_return;
  toastFailure(texts().text(speaker ? "callSwitchSpeakerFailed" : "callSwitchMicFailed").arg(label));
}

// --- the menu ---

AudioDeviceMenuModel::AudioDeviceMenuModel(const l10n::AppLocalizations& texts,
                                           const QList<roommedia::MicrophoneDevice>& microphones,
                                           std::optional<QString> tickedMicrophone,
                                           std::optional<QList<roommedia::SpeakerDevice>> speakers,
                                           std::optional<QString> tickedSpeaker, QObject* parent)
    : QObject(parent),
      inputs_(deviceRows(texts, microphones, tickedMicrophone, false)),
      speakersShown_(speakers.has_value()) {
  // Left empty when speakers cannot be picked; speakersShown_ records that case.
  if (speakers) outputs_ = deviceRows(texts, *speakers, tickedSpeaker, true);
}

// --- the level line ---

MicLevelModel::MicLevelModel(QObject* parent) : QObject(parent) {
  if (CallControlsKit* kit = CallControlsKit::current(); kit && kit->parts().picks)
    setLevels(kit->parts().picks->microphoneLevels());
}

MicLevelModel::~MicLevelModel() = default;

void MicLevelModel::setLevels(std::shared_ptr<calls::MicrophoneLevels> levels) {
  // The old subscription ends before the new one starts, so take() is fed by one source at a time.
  // A null source just leaves the model unsubscribed.
  subscription_.cancel();
  levels_ = std::move(levels);
  if (levels_) subscription_ = levels_->listen([this](double level) { take(level); });
}

// Maps a level to 0 to 1 for display. The square root lifts quiet sounds, so 0.04 shows as 0.2 and
// 0.25 as 0.5; NaN and negative levels give 0, and 1 or more gives 1.
void MicLevelModel::take(double level) {
  double shown = 0;
  if (!std::isnan(level) && level > 0) shown = level >= 1 ? 1 : std::sqrt(level);
  // Compares the shown value and not the raw level, so levels of 1.2 and then 3, both shown as 1,
  // signal once.
  if (shown == shownLevel_) return;
  shownLevel_ = shown;
  emit shownLevelChanged();
}

// --- the level control ---

NoiseSuppressionLevelModel::NoiseSuppressionLevelModel(QObject* parent) : QObject(parent) {
  // Without a kit both pointers stay unset; the getters then fall back to medium and to English
  // texts.
  if (CallControlsKit* kit = CallControlsKit::current()) {
    levels_ = kit->parts().noise;
    translations_ = kit->parts().translations;
  }
  attach();
}

NoiseSuppressionLevelModel::NoiseSuppressionLevelModel(NoiseLevels* levels, l10n::Translations* translations,
                                                       QObject* parent)
    : QObject(parent), levels_(levels), translations_(translations) {
  attach();
}

// Shared by both constructors and run last, because it connects to the levels and translations
// they set. A change of either is passed on as changed(), which makes bindings read the texts and
// state again.
void NoiseSuppressionLevelModel::attach() {
  if (levels_) connect(levels_, &NoiseLevels::changed, this, &NoiseSuppressionLevelModel::changed);
  if (translations_) connect(translations_, &l10n::Translations::changed, this, &NoiseSuppressionLevelModel::changed);
  runDetached(QStringLiteral("asking whether noise suppression is available"), ask());
}

// Until the answer arrives engineAvailable_ stays empty, which status() does not treat as a
// failure.
QCoro::Task<void> NoiseSuppressionLevelModel::ask() {
  if (!levels_) co_return;
  QPointer<NoiseSuppressionLevelModel> self(this);
  const bool available = co_await levels_->isAvailable();
  if (!self) co_return;
  engineAvailable_ = available;
  emit changed();
}

l10n::AppLocalizations NoiseSuppressionLevelModel::texts() const { return textsOf(translations_); }

void NoiseSuppressionLevelModel::setReportsPicks(bool on) {
  if (on == reportsPicks_) return;
  reportsPicks_ = on;
  emit changed();
}

// The prefix is part of each option's key, "x" giving "x-off", "x-medium" and "x-high", so a new
// one has to signal changed().
void NoiseSuppressionLevelModel::setKeyPrefix(const QString& prefix) {
  if (prefix == keyPrefix_) return;
  keyPrefix_ = prefix;
  emit changed();
}

// Off and medium can be chosen in every state. High is disabled only once it is known not to be
// offered; during the check it stays enabled and is marked pending. The value is the enumerator's
// number, which pick() turns back into a level.
QVariantList NoiseSuppressionLevelModel::options() const {
  const l10n::AppLocalizations words = texts();
  const HighOffered offered = levels_ ? levels_->highOffered() : HighOffered::unknown;
  const auto option = [this](NoiseSuppressionLevel level, const QString& label, const QString& name, bool enabled,
                             bool pending) {
    return QVariantMap{{QStringLiteral("value"), int(level)},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("key"), keyPrefix_ + QLatin1Char('-') + name},
                       {QStringLiteral("enabled"), enabled},
                       {QStringLiteral("pending"), pending}};
  };
  return {option(NoiseSuppressionLevel::off, words.text("noiseOff"), QStringLiteral("off"), true, false),
          option(NoiseSuppressionLevel::medium, words.text("noiseMedium"), QStringLiteral("medium"), true, false),
          option(NoiseSuppressionLevel::high, words.text("noiseHigh"), QStringLiteral("high"),
                 offered != HighOffered::notOffered, offered == HighOffered::checking)};
}

int NoiseSuppressionLevelModel::selected() const {
  // Medium stands in when there are no levels to ask; line() uses the same fallback so that the
  // two agree.
  return int(levels_ ? levels_->level() : NoiseSuppressionLevel::medium);
}

QString NoiseSuppressionLevelModel::line() const {
  return noiseSuppressionLevelLine(texts(), levels_ ? levels_->level() : NoiseSuppressionLevel::medium);
}

NoiseStatus NoiseSuppressionLevelModel::status() const {
  if (!levels_) return {};
  return noiseStatusOf(texts(), engineAvailable_, levels_->level(), levels_->fellBack(), levels_->highOffered());
}

void NoiseSuppressionLevelModel::pick(int level) {
  // The range is checked before the cast, as the number comes from outside as a plain int. The
  // upper bound relies on high being the largest enumerator.
  if (!takesPicks() || level < 0 || level > int(NoiseSuppressionLevel::high)) return;
  runDetached(QStringLiteral("picking a noise suppression level"), picking(NoiseSuppressionLevel(level)));
}

QCoro::Task<void> NoiseSuppressionLevelModel::picking(NoiseSuppressionLevel level) {
  if (!levels_) co_return;
  QPointer<NoiseSuppressionLevelModel> self(this);
  const NoiseSuppressionPick outcome = co_await levels_->pick(level);
  if (!self) co_return;
  // A pick also tells whether the engine works: unavailable means no, while engaged and
  // wouldNotTake both mean that it ran. Other outcomes say nothing about it, so the earlier answer
  // stands.
  if (outcome == NoiseSuppressionPick::unavailable) {
    engineAvailable_ = false;
  } else if (outcome == NoiseSuppressionPick::engaged || outcome == NoiseSuppressionPick::wouldNotTake) {
    engineAvailable_ = true;
  }
  emit changed();
  // Only a control that has been told to report picks shows the toast, so that a host can handle
  // the outcome itself through onPicked, which is called either way.
  if (reportsPicks_) {
    if (const std::optional<QString> toast = noisePickToast(texts(), level, outcome)) {
      if (CallControlsKit* kit = CallControlsKit::current()) kit->toastFailure(*toast);
    }
  }
  if (onPicked) onPicked(level, outcome);
}

// --- the fallback toasts ---

NoiseSuppressionFallbackToasts::NoiseSuppressionFallbackToasts(QObject* parent) : QObject(parent) {
  // Without a kit the object stays unconnected and shows nothing.
  if (CallControlsKit* kit = CallControlsKit::current()) {
    overlays_ = kit->parts().overlays;
    translations_ = kit->parts().translations;
    attach(kit->parts().noise);
  }
}

NoiseSuppressionFallbackToasts::NoiseSuppressionFallbackToasts(NoiseLevels* levels, design::OverlayPresenter* overlays,
                                                               l10n::Translations* translations, QObject* parent)
    : QObject(parent), overlays_(overlays), translations_(translations) {
  attach(levels);
}

void NoiseSuppressionFallbackToasts::attach(NoiseLevels* levels) {
  if (!levels) return;
  // Only the change to fallen back is announced; the change back is silent. The text is looked up
  // when the signal arrives, so the toast follows a language switched since construction.
  connect(levels, &NoiseLevels::fellBackChanged, this, [this](bool fellBack) {
    if (fellBack && overlays_)
      overlays_->showToast(textsOf(translations_).text("noiseFallbackToast"), true,
                           QStringLiteral("noise-fallback-toast"));
  });
}

}  // namespace ravok::callcontrols
