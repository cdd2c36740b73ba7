/*
 * Runs the box where the user picks a screen or window, sound and quality, then starts, switches
 * or stops a share. showShareBox joins it to the bloc: choices go out as events through
 * ShareBoxActions, and new state comes back through setShare, so the box does not assume that a
 * request succeeded. Before a share runs, picks are held in the dialog until primary() sends them;
 * while one runs, sound and quality go out at once and only a new source waits for primary().
 */
#include "features/voice/share_box.h"

#include "features/voice/bloc/voice_channel_bloc.h"

namespace ravok::voice {

namespace {

const QUrl kShareBox(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/ShareBox.qml"));
constexpr calls::ShareQuality kQualities[] = {calls::ShareQuality::clear, calls::ShareQuality::smooth,
                                              calls::ShareQuality::clearAndSmooth};

}  // namespace

QString shareQualityCaption(const l10n::AppLocalizations& texts, calls::ShareQuality quality) {
  return texts.text("shareBoxQualityCaption").arg(calls::heightOf(quality)).arg(calls::frameRateOf(quality));
}

QString shareQualityLabel(const l10n::AppLocalizations& texts, calls::ShareQuality quality) {
  switch (quality) {
    case calls::ShareQuality::smooth:
      return texts.text("shareBoxSmooth");
    case calls::ShareQuality::clearAndSmooth:
      return texts.text("shareBoxClearAndSmooth");
    // Clear leaves the switch for the final return, so a value outside the enum is also labelled
    // clear.
    case calls::ShareQuality::clear:
      break;
  }
  return texts.text("shareBoxClear");
}

QString shareQualityKey(calls::ShareQuality quality) {
  switch (quality) {
    case calls::ShareQuality::smooth:
      return QStringLiteral("share-quality-smooth");
    case calls::ShareQuality::clearAndSmooth:
      return QStringLiteral("share-quality-clearAndSmooth");
    case calls::ShareQuality::clear:
      break;
  }
  return QStringLiteral("share-quality-clear");
}

ShareBoxDialog::ShareBoxDialog(roommedia::LocalShareState share, ShareBoxActions actions,
                               l10n::Translations* translations, QObject* parent)
    : QObject(parent), share_(std::move(share)), actions_(std::move(actions)), translations_(translations) {
  if (translations) connect(translations, &l10n::Translations::changed, this, &ShareBoxDialog::changed);
  // Seeds at once for a source list that is already known; if it is still empty, setShare tries
  // again.
  seed();
}

// Looked up on each call, so after a language change the getters answer in the new language as
// soon as changed() makes QML read them again. Without translations or a locale name it is
// English.
l10n::AppLocalizations ShareBoxDialog::texts_() const {
  const QString locale = translations_ ? translations_->localeName() : QString();
  return l10n::AppLocalizations::lookup(locale.isEmpty() ? QStringLiteral("en") : locale);
}

void ShareBoxDialog::setShare(roommedia::LocalShareState share) {
  // Compared before share_ is replaced. Only the step from not running to running closes the box,
  // so one opened over a running share stays open through later updates.
  const bool started = !share_.running && share.running;
  share_ = std::move(share);
  seed();
  emit changed();
  if (started) close();
}

// Sets the first selection once: the running source, else the primary monitor, else the first
// entry. With A and a primary B it picks B. After that seeded_ keeps later state updates from
// overwriting the user's own pick.
void ShareBoxDialog::seed() {
  if (seeded_) return;
  if (share_.running) {
    picked_ = share_.running->source.id;
  } else if (share_.monitors.isEmpty()) {
    // Returns without setting seeded_, so the first list that arrives later can still choose the
    // default.
    return;
  } else {
    picked_ = share_.monitors.first().id;
    for (const calls::CaptureSource& source : share_.monitors) {
      if (source.primary) {
        picked_ = source.id;
        break;
      }
    }
  }
  seeded_ = true;
}

QString ShareBoxDialog::title() const {
  return texts_().text(share_.running ? "shareBoxTitleSharing" : "shareBoxTitle");
}

// A single window in the list is enough to ask for separate sections; tiles() then delivers each
// kind by its flag.
bool ShareBoxDialog::sectioned() const {
  return std::any_of(share_.monitors.begin(), share_.monitors.end(),
                     [](const calls::CaptureSource& s) { return s.isWindow; });
}

QVariantList ShareBoxDialog::tiles(bool windows) const {
  QVariantList out;
  for (const calls::CaptureSource& source : share_.monitors) {
    if (source.isWindow != windows) continue;
    QString picture;
    if (source.thumbnail && !source.thumbnail->isEmpty()) {
      // The thumbnail travels inside the URL itself, so QML can show it without an image provider.
      picture = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(source.thumbnail->toBase64());
    }
    out.append(QVariantMap{{QStringLiteral("id"), source.id.value_or(QString())},
                           {QStringLiteral("caption"), roommedia::captionOf(source)},
                           {QStringLiteral("picked"), bool(source.id) && source.id == picked_},
                           {QStringLiteral("picture"), picture},
                           {QStringLiteral("window"), source.isWindow},
                           {QStringLiteral("pickable"), bool(source.id)}});
  }
  return out;
}

// A running share's own quality hides the local choice, which is kept for the next start from this
// box.
calls::ShareQuality ShareBoxDialog::shownQuality() const { return share_.running ? share_.running->quality : quality_; }

QString ShareBoxDialog::qualityCaption() const { return shareQualityCaption(texts_(), shownQuality()); }

QVariantList ShareBoxDialog::qualities() const {
  QVariantList out;
  for (calls::ShareQuality q : kQualities) {
    out.append(QVariantMap{{QStringLiteral("label"), shareQualityLabel(texts_(), q)},
                           {QStringLiteral("key"), shareQualityKey(q)}});
  }
  return out;
}

QString ShareBoxDialog::refusalLine() const {
  if (!share_.refusal) return {};
  switch (*share_.refusal) {
    case roommedia::ShareRefusal::switchFailed:
      return texts_().text("shareBoxSwitchFailed");
    case roommedia::ShareRefusal::qualityFailed:
      return texts_().text("shareBoxQualityFailed");
    // The remaining refusals, a missing screen-recording permission among them, share the start
    // line.
    default:
      return texts_().text("shareBoxStartFailed");
  }
}

QString ShareBoxDialog::secondaryLabel() const {
  return texts_().text(share_.running ? "shareBoxStop" : "shareBoxCancel");
}

QString ShareBoxDialog::secondaryKey() const {
  return share_.running ? QStringLiteral("share-box-stop") : QStringLiteral("share-box-cancel");
}

QString ShareBoxDialog::primaryLabel() const {
  if (share_.running) return texts_().text(share_.isPending ? "shareBoxSwitching" : "shareBoxChange");
  return texts_().text(share_.isPending ? "shareBoxStarting" : "shareBoxGoLive");
}

// Needs a pick and no request under way. During a share it also needs another source, so choosing
// the one already shown does not send a switch. primary() relies on this check before it reads
// *picked_.
bool ShareBoxDialog::primaryEnabled() const {
  if (share_.isPending || !picked_) return false;
  return !share_.running || share_.running->source.id != picked_;
}

void ShareBoxDialog::pick(const QString& sourceId) {
  // Picking the same source again stays silent, which spares QML a needless refresh.
  if (sourceId.isEmpty() || picked_ == sourceId) return;
  picked_ = sourceId;
  emit changed();
}

void ShareBoxDialog::chooseQuality(int quality) {
  if (!qualityEnabled() || quality < 0 || quality > 2) return;
  // The number is cast straight to the enum, so callers must pass the enum's own value, and the
  // range test above has to change with the enum.
  const auto q = calls::ShareQuality(quality);
  if (share_.running) {
    // quality_ is left alone here: the caption follows the running share and changes once the bloc
    // reports the new quality through setShare.
    if (actions_.setQuality) actions_.setQuality(q);
    return;
  }
  quality_ = q;
  emit changed();
}

void ShareBoxDialog::chooseSound(bool withSound) {
  if (share_.running) {
    // As with quality, a running share gets the request and the local choice stays as it was.
    if (actions_.setSound) actions_.setSound(withSound);
    return;
  }
  sound_ = withSound;
  emit changed();
}

void ShareBoxDialog::primary() {
  if (!primaryEnabled()) return;
  if (share_.running) {
    if (actions_.switchSource) actions_.switchSource(*picked_);
  } else if (actions_.start) {
    // The box stays open after the request. It closes when setShare sees the share running, so a
    // refusal can still be read here and tried again.
    actions_.start(*picked_, sound_, quality_);
  }
}

void ShareBoxDialog::secondary() {
  if (!secondaryEnabled()) return;
  // Stop is requested only for a running share; otherwise this is a plain cancel. The box closes
  // at once either way, without waiting for the stop.
  if (share_.running && actions_.stop) actions_.stop();
  close();
}

void ShareBoxDialog::dismiss() { close(); }

void ShareBoxDialog::close() {
  // A started share, the secondary button and a dismissal can all lead here, even one after
  // another; the flag lets closeRequested go out once.
  if (closed_) return;
  closed_ = true;
  emit closeRequested();
}

// The coroutine waits until the dialog ends. overlays is held by reference and must outlive that
// wait, while the bloc may go away during it, so each callback checks its QPointer first.
QCoro::Task<void> showShareBox(design::OverlayPresenter& overlays, QPointer<VoiceChannelBloc> bloc,
                               l10n::Translations* translations) {
  if (!bloc) co_return;
  // Asks for the sources before the state is read below. If the list is not there yet, it arrives
  // through stateChanged, and setShare then seeds the pick.
  bloc->add(VoiceChannelMonitorsRequested{});
  ShareBoxActions actions;
  actions.start = [bloc](QString id, bool sound, calls::ShareQuality quality) {
    if (bloc) bloc->add(VoiceChannelShareRequested{id, sound, quality, roommedia::ShareRefusalHome::surface});
  };
  actions.setSound = [bloc](bool sound) {
    if (bloc) bloc->add(VoiceChannelShareSoundRequested{sound});
  };
  actions.setQuality = [bloc](calls::ShareQuality quality) {
    if (bloc) bloc->add(VoiceChannelShareQualityRequested{quality});
  };
  actions.switchSource = [bloc](QString id) {
    if (bloc) bloc->add(VoiceChannelShareMonitorRequested{id});
  };
  actions.stop = [bloc] {
    if (bloc) bloc->add(VoiceChannelShareStopRequested{});
  };
  design::SurfaceModel<ShareBoxDialog> box(new ShareBoxDialog(bloc->state().share, std::move(actions), translations));
  QPointer<ShareBoxDialog> watched(box.get());
  // The box is the connection's context object, so Qt drops the connection when the box is
  // destroyed.
  QObject::connect(bloc.data(), &VoiceChannelBloc::stateChanged, box.get(), [bloc, watched] {
    if (bloc && watched) watched->setShare(bloc->state().share);
  });
  design::DialogSpec dialog;
  dialog.content.url = kShareBox;
  dialog.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(box.get())}};
  co_await overlays.showDesignDialog(std::move(dialog));
}

QCoro::Task<void> askForShareBox(design::OverlayPresenter& overlays, QPointer<VoiceChannelBloc> bloc,
                                 l10n::Translations* translations, roommedia::ShareRefusalHome) {
  // The desktop's box starts every share with the surface as its refusal home.
  co_await showShareBox(overlays, std::move(bloc), translations);
}

}  // namespace ravok::voice
