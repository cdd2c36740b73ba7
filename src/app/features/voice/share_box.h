#pragma once
// The share box: the dialog in which the user picks a screen or window, the quality and the sound
// and goes live, or, while sharing, switches the source, changes quality or sound, or stops. It
// only shows a share state and reports choices through five actions, so a call can show the same
// box over its own share state; `showShareBox` wires it to the voice holder.
//
// Main thread. Window titles and screen names are plain text (StyledText in the view).

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/roommedia/share_runner.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::voice {

class VoiceChannelBloc;

struct ShareBoxActions {
  std::function<void(QString sourceId, bool withSound, calls::ShareQuality quality)> start;
  std::function<void(bool withSound)> setSound;
  std::function<void(calls::ShareQuality quality)> setQuality;
  std::function<void(QString sourceId)> switchSource;
  std::function<void()> stop;
};

// "1080p · 30 fps" and the like.
QString shareQualityCaption(const l10n::AppLocalizations& texts, calls::ShareQuality quality);
QString shareQualityLabel(const l10n::AppLocalizations& texts, calls::ShareQuality quality);
// "share-quality-clear", "share-quality-smooth", "share-quality-clearAndSmooth".
QString shareQualityKey(calls::ShareQuality quality);

class ShareBoxDialog final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("showShareBox makes it")
  Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
  Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
  Q_PROPERTY(bool sectioned READ sectioned NOTIFY changed FINAL)
  // Maps of "id", "caption", "picked", "picture" (a data URL or empty), "window".
  Q_PROPERTY(QVariantList screens READ screens NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList windows READ windows NOTIFY changed FINAL)
  Q_PROPERTY(int quality READ quality NOTIFY changed FINAL)
  Q_PROPERTY(QString qualityCaption READ qualityCaption NOTIFY changed FINAL)
  // Maps of "label", "key".
  Q_PROPERTY(QVariantList qualities READ qualities NOTIFY changed FINAL)
  Q_PROPERTY(bool qualityEnabled READ qualityEnabled NOTIFY changed FINAL)
  Q_PROPERTY(bool sound READ sound NOTIFY changed FINAL)
  Q_PROPERTY(QString refusalLine READ refusalLine NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryLabel READ secondaryLabel NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryKey READ secondaryKey NOTIFY changed FINAL)
  Q_PROPERTY(bool secondaryEnabled READ secondaryEnabled NOTIFY changed FINAL)
  Q_PROPERTY(bool secondaryDanger READ secondaryDanger NOTIFY changed FINAL)
  Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed FINAL)
  Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed FINAL)

 public:
  // The texts follow `translations` (English without one).
  ShareBoxDialog(roommedia::LocalShareState share, ShareBoxActions actions, l10n::Translations* translations,
                 QObject* parent = nullptr);

  // The share state as the holder now has it; the box closes when a share starts to run.
  void setShare(roommedia::LocalShareState share);
  const roommedia::LocalShareState& share() const { return share_; }

  QString title() const;
  bool loading() const { return share_.monitors.isEmpty(); }
  bool sectioned() const;
  QVariantList screens() const { return tiles(false); }
  QVariantList windows() const { return tiles(true); }
  int quality() const { return int(shownQuality()); }
  QString qualityCaption() const;
  QVariantList qualities() const;
  bool qualityEnabled() const { return !share_.isPending; }
  bool sound() const { return share_.running ? share_.running->sound : sound_; }
  QString refusalLine() const;
  QString secondaryLabel() const;
  QString secondaryKey() const;
  bool secondaryEnabled() const { return share_.running || !share_.isPending; }
  bool secondaryDanger() const { return bool(share_.running); }
  QString primaryLabel() const;
  bool primaryEnabled() const;
  const std::optional<QString>& picked() const { return picked_; }
  bool closed() const { return closed_; }

  Q_INVOKABLE void pick(const QString& sourceId);
  Q_INVOKABLE void chooseQuality(int quality);
  Q_INVOKABLE void chooseSound(bool withSound);
  // Go Live or Change screen.
  Q_INVOKABLE void primary();
  // Cancel or Stop.
  Q_INVOKABLE void secondary();
  // A press beside the box, or Escape.
  Q_INVOKABLE void dismiss();

 signals:
  void changed();
  void closeRequested();

 private:
  void seed();
  void close();
  calls::ShareQuality shownQuality() const;
  QVariantList tiles(bool windows) const;

  l10n::AppLocalizations texts_() const;

  roommedia::LocalShareState share_;
  ShareBoxActions actions_;
  QPointer<l10n::Translations> translations_;
  std::optional<QString> picked_;
  bool sound_ = true;
  calls::ShareQuality quality_ = calls::ShareQuality::clear;
  bool seeded_ = false;
  bool closed_ = false;
};

// Opens the box over the voice holder's share state (asking it for fresh sources first); completes
// when the box has closed. The desktop opens it at once; a refusal shows on the surface.
QCoro::Task<void> showShareBox(design::OverlayPresenter& overlays, QPointer<VoiceChannelBloc> bloc,
                               l10n::Translations* translations);
// The desktop's way in: the box at once (shares it starts carry the surface as their refusal home).
QCoro::Task<void> askForShareBox(design::OverlayPresenter& overlays, QPointer<VoiceChannelBloc> bloc,
                                 l10n::Translations* translations,
                                 roommedia::ShareRefusalHome refusalHome = roommedia::ShareRefusalHome::surface);

}  // namespace ravok::voice
