#pragma once
// The bottom furniture over every routed page while a call or a voice channel runs elsewhere:
// which strips may show at the router's top location and window size, and which do show by the
// call and voice holders. Inside the home shell the shell carries its own (the rail's voice mark,
// the compact tab bar's strips), so the host leaves those out there. The view measures the
// furniture and clears the page's bottom by its height.
//
// Main thread; nothing fails.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "core/navigation/router.h"
#include "features/home/shell_sources.h"

namespace ravok::home {

struct FurnitureRule {
  bool callStripMayShow = false;
  bool voiceBarMayShow = false;
  bool operator==(const FurnitureRule&) const = default;
};

// On a call page nothing; in the shell no voice bar, and no call strip on a compact window; on the
// voice room page no voice bar.
FurnitureRule furnitureFor(const QString& location, bool compact);

class VoiceBarHostViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the voice bar host")
  Q_PROPERTY(bool callStripShown READ callStripShown NOTIFY changed)
  Q_PROPERTY(bool voiceBarShown READ voiceBarShown NOTIFY changed)
  Q_PROPERTY(QString callName READ callName NOTIFY changed)
  Q_PROPERTY(QString voiceName READ voiceName NOTIFY changed)
  Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY changed)

 public:
  VoiceBarHostViewModel(navigation::Router& router, CallSource* call, VoiceSource* voice, QObject* parent = nullptr);

  bool callStripShown() const;
  bool voiceBarShown() const;
  QString callName() const { return call_ ? call_->peerName() : QString(); }
  QString voiceName() const { return voice_ ? voice_->channelName() : QString(); }

  QSizeF windowSize() const { return windowSize_; }
  void setWindowSize(QSizeF size);
  void setWindowSize(qreal width, qreal height) { setWindowSize(QSizeF(width, height)); }
  Q_INVOKABLE void returnToCall();
  Q_INVOKABLE void returnToVoice();

 signals:
  void changed();

 private:
  FurnitureRule rule() const;

  navigation::Router& router_;
  QPointer<CallSource> call_;
  QPointer<VoiceSource> voice_;
  bool compact_ = false;
  QSizeF windowSize_;
};

}  // namespace ravok::home
