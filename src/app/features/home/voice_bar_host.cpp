#include "features/home/voice_bar_host.h"

#include "core/navigation/route_table.h"
#include "shared/design/tokens/layout.h"

namespace ravok::home {

FurnitureRule furnitureFor(const QString& location, bool compact) {
  const QString path = navigation::pathOf(location);
  const bool callPage = path.startsWith(QLatin1String("/calls/"));
  const bool shell = navigation::isShellLocation(path);
  FurnitureRule rule;
  rule.callStripMayShow = !callPage && !(shell && compact);
  rule.voiceBarMayShow = !shell && !callPage && path != QLatin1String("/voice/room");
  return rule;
}

VoiceBarHostViewModel::VoiceBarHostViewModel(navigation::Router& router, CallSource* call, VoiceSource* voice,
                                             QObject* parent)
    : QObject(parent), router_(router), call_(call), voice_(voice) {
  connect(&router_, &navigation::Router::changed, this, &VoiceBarHostViewModel::changed);
  if (call) connect(call, &CallSource::changed, this, &VoiceBarHostViewModel::changed);
  if (voice) connect(voice, &VoiceSource::changed, this, &VoiceBarHostViewModel::changed);
}

FurnitureRule VoiceBarHostViewModel::rule() const { return furnitureFor(navigation::topLocationOf(router_), compact_); }

bool VoiceBarHostViewModel::callStripShown() const {
  if (!call_ || !rule().callStripMayShow) return false;
  const CallSource::State state = call_->state();
  return state == CallSource::State::connecting || state == CallSource::State::active;
}

bool VoiceBarHostViewModel::voiceBarShown() const { return voice_ && rule().voiceBarMayShow && voice_->barShows(); }

void VoiceBarHostViewModel::setWindowSize(QSizeF size) {
  windowSize_ = size;
  const bool compact = design::shellSizeOf(size) == design::ShellSize::compact;
  if (compact == compact_) return;
  compact_ = compact;
  emit changed();
}

void VoiceBarHostViewModel::returnToCall() {
  if (call_) call_->returnToCall();
}

void VoiceBarHostViewModel::returnToVoice() {
  if (voice_) voice_->reveal();
}

}  // namespace ravok::home
