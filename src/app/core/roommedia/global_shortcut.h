#pragma once
// The voice shortcuts that work while another application has the keyboard: one binding per
// action, sent whole to the host over "chat_app/push_to_talk", whose "pressed" and "released"
// calls come back as presses. `hearing` says which actions the host watches now, so that the
// window's own handlers stand back for exactly those. Requests never overlap and the last
// bindings always win; while one is on its way nothing is heard.
//
// Main thread; one instance for the whole app.

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/method_channel.h"
#include "core/settings/voice_shortcuts.h"

namespace ravok::roommedia {

inline constexpr char pushToTalkChannel[] = "chat_app/push_to_talk";

enum class GlobalAction { pushToTalk, mute, deafen };
inline size_t qHash(GlobalAction action, size_t seed = 0) { return ::qHash(static_cast<int>(action), seed); }
// "pushToTalk", "mute", "deafen"
QString nameOf(GlobalAction action);
// Whether the host requires the held modifiers to equal the binding's exactly: the toggles do,
// push-to-talk lets extra modifiers be held, as the window does.
bool isExact(GlobalAction action);

enum class ShortcutWatch { watching, noPermission, failed, unavailable };
enum class InputMonitoring { notNeeded };

struct GlobalPress {
  GlobalAction action = GlobalAction::pushToTalk;
  bool down = false;
  bool operator==(const GlobalPress&) const = default;
};

// The binding map the host reads, or none for a key without a Windows scan code.
std::optional<QVariantMap> hostBindingOf(const settings::VoiceShortcut& shortcut);

class GlobalShortcut final : public QObject {
  Q_OBJECT
 public:
  // Over the host's channel; without one (a platform with no host channel) every binding is ignored.
  static std::unique_ptr<GlobalShortcut> over(std::optional<MethodChannel> channel);
  explicit GlobalShortcut(std::optional<MethodChannel> channel, QObject* parent = nullptr);
  ~GlobalShortcut() override;

  bool hasChannel() const { return channel_.has_value(); }
  // Binds the action to the shortcut, or with none unbinds it; the host hears of a change only.
  void bind(GlobalAction action, std::optional<settings::VoiceShortcut> shortcut);
  Broadcast<GlobalPress>& presses() { return presses_; }
  const QSet<GlobalAction>& hearing() const { return hearing_; }
  bool hears(GlobalAction action) const { return hearing_.contains(action); }
  InputMonitoring requestInputMonitoring() const { return InputMonitoring::notNeeded; }
  // The app came back to the foreground: bindings the host is not watching are sent again.
  void appResumed();
  // The outcome of the last request; none after an unwatch.
  std::optional<ShortcutWatch> lastWatch() const { return watchResult_; }

 signals:
  void hearingChanged();
  // The host answered a "watch" (see lastWatch()).
  void watchAnswered();

 private:
  QCoro::Task<QVariant> onCall(MethodCall call);
  void sync();
  QCoro::Task<void> runSync();
  QCoro::Task<ShortcutWatch> watch(QVariantList bindings);
  QCoro::Task<void> unwatch();
  void setHearing(QSet<GlobalAction> hearing);

  std::optional<MethodChannel> channel_;
  Broadcast<GlobalPress> presses_;
  std::map<GlobalAction, settings::VoiceShortcut> bindings_;
  std::map<GlobalAction, settings::VoiceShortcut> lastSent_;
  std::optional<ShortcutWatch> watchResult_;
  QSet<GlobalAction> described_;
  bool syncing_ = false;
  bool again_ = false;
  bool force_ = false;
  QSet<GlobalAction> hearing_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ravok::roommedia
