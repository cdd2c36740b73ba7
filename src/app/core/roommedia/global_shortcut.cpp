/*
 * Sends the bound shortcuts to the host and turns the host's calls back into published presses.
 * bind() changes the map and calls sync(), which starts runSync or, while one is running, only
 * flags another round. Each round sends the whole map through watch() or unwatch(), and rounds
 * repeat until no change came in meanwhile. The hearing set is emptied before a send and filled
 * again only once the host has answered "watching" and no newer change waits.
 */
#include "core/roommedia/global_shortcut.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/roommedia/roommedia_log.h"
#include "core/settings/key_codes.h"

namespace ravok::roommedia {

using settings::KeyShortcut;
using settings::MouseShortcut;
using settings::ShortcutModifier;

namespace {

// Each action has to be listed here: actionNamed searches this array, and presses with a name it
// can't find are dropped.
constexpr GlobalAction kActions[] = {GlobalAction::pushToTalk, GlobalAction::mute, GlobalAction::deafen};

std::optional<GlobalAction> actionNamed(const QString& name) {
  for (const GlobalAction action : kActions) {
    if (nameOf(action) == name) return action;
  }
  return std::nullopt;
}

}  // namespace

QString nameOf(GlobalAction action) {
  switch (action) {
    case GlobalAction::pushToTalk:
      return QStringLiteral("pushToTalk");
    case GlobalAction::mute:
      return QStringLiteral("mute");
    case GlobalAction::deafen:
      return QStringLiteral("deafen");
  }
  return {};
}

bool isExact(GlobalAction action) { return action != GlobalAction::pushToTalk; }

std::optional<QVariantMap> hostBindingOf(const settings::VoiceShortcut& shortcut) {
  if (const auto* mouse = std::get_if<MouseShortcut>(&shortcut)) {
    return QVariantMap{
        {QStringLiteral("kind"), QStringLiteral("mouse")},
        {QStringLiteral("button"),
         mouse->button == settings::MouseSideButton::back ? QStringLiteral("back") : QStringLiteral("forward")}};
  }
  // The modifiers add up as bits, so a key with control and shift goes out with modifiers 5 (1 +
  // 4).
  const auto& key = std::get<KeyShortcut>(shortcut);
  const std::optional<uint32_t> code = keycodes::set1OfUsage(key.usage);
  if (!code) return std::nullopt;
  // The host's bits: control 1, alt 2, shift 4, meta 8, as the shortcut's own.
  return QVariantMap{{QStringLiteral("kind"), QStringLiteral("key")},
                     {QStringLiteral("code"), static_cast<int>(*code)},
                     {QStringLiteral("modifiers"), static_cast<int>(key.modifiers.toInt())}};
}

std::unique_ptr<GlobalShortcut> GlobalShortcut::over(std::optional<MethodChannel> channel) {
  return std::make_unique<GlobalShortcut>(std::move(channel));
}

GlobalShortcut::GlobalShortcut(std::optional<MethodChannel> channel, QObject* parent)
    : QObject(parent), channel_(std::move(channel)) {
  if (channel_) {
    channel_->setMethodCallHandler([this](const MethodCall& call) { return onCall(call); });
  }
}

GlobalShortcut::~GlobalShortcut() {
  *alive_ = false;
  // The handler captures this, so it has to be off before the members are destroyed.
  if (channel_) channel_->setMethodCallHandler(nullptr);
}

// The call is taken by value, so the coroutine owns its copy. Unknown methods and action names
// publish nothing and still get an empty answer.
QCoro::Task<QVariant> GlobalShortcut::onCall(MethodCall call) {
  const std::optional<GlobalAction> action = actionNamed(call.arguments.toString());
  if (action && (call.method == QLatin1String("pressed") || call.method == QLatin1String("released"))) {
    presses_.publish(GlobalPress{*action, call.method == QLatin1String("pressed")});
  }
  co_return QVariant();
}

void GlobalShortcut::bind(GlobalAction action, std::optional<settings::VoiceShortcut> shortcut) {
  if (!channel_) return;
  const auto found = bindings_.find(action);
  if (!shortcut) {
    if (found == bindings_.end()) return;
    bindings_.erase(found);
  } else {
    if (found != bindings_.end() && found->second == *shortcut) return;
    bindings_[action] = *shortcut;
  }
  sync();
}

void GlobalShortcut::appResumed() {
  // An empty hearing set with bindings present means that the host refused, failed or has not
  // answered yet.
  if (bindings_.empty() || !hearing_.isEmpty()) return;
  // Without this the bindings would equal lastSent_ and runSync would skip the request.
  force_ = true;
  sync();
}

void GlobalShortcut::sync() {
  if (syncing_) {
    again_ = true;
    return;
  }
  runDetached(QStringLiteral("sending the global shortcuts"), runSync());
}

QCoro::Task<void> GlobalShortcut::runSync() {
  // This copy lives in the coroutine's own frame, so it can still be read after an await during
  // which the object was destroyed.
  const std::weak_ptr<bool> alive = alive_;
  syncing_ = true;
  try {
    for (;;) {
      // Cleared before the snapshot, so a bind() during the request sets it again and brings
      // another round.
      again_ = false;
      const auto bindings = bindings_;
      const bool forced = std::exchange(force_, false);
      if (forced || bindings != lastSent_) {
        // Noted before the answer comes, so a failed request is not repeated for the same bindings
        // until appResumed() forces it.
        lastSent_ = bindings;
        setHearing({});
        QVariantList described;
        described_.clear();
        for (const auto& [action, shortcut] : bindings) {
          std::optional<QVariantMap> binding = hostBindingOf(shortcut);
          // A key the host can't be told about also stays out of described_, so hears() remains
          // false for its action.
          if (!binding) continue;
          binding->insert(QStringLiteral("name"), nameOf(action));
          binding->insert(QStringLiteral("exact"), isExact(action));
          described.append(*binding);
          described_.insert(action);
        }
        // Also reached when bindings exist but none of them could be described.
        if (described.isEmpty()) {
          watchResult_.reset();
          co_await unwatch();
        } else {
          const ShortcutWatch result = co_await watch(std::move(described));
          // The object may be gone after the await, so no member is touched before this check. The
          // check further down also covers a slot of watchAnswered() that deletes the object.
          if (alive.expired()) co_return;
          watchResult_ = result;
          emit watchAnswered();
        }
        if (alive.expired()) co_return;
      }
      // If deafen is bound while the request for mute is out, the first answer fills nothing; the
      // second round sends both and then both are heard. If the change was undone meanwhile, that
      // round sends nothing and described_ still holds.
      if (!again_ && watchResult_ == ShortcutWatch::watching) setHearing(described_);
      if (!again_) break;
    }
  } catch (...) {
    // Left set, it would make every later sync() only flag a round that nobody runs.
    if (!alive.expired()) syncing_ = false;
    throw;
  }
  syncing_ = false;
}

QCoro::Task<ShortcutWatch> GlobalShortcut::watch(QVariantList bindings) {
  if (!channel_) co_return ShortcutWatch::unavailable;
  QString reply;
  try {
    const QString method = QStringLiteral("watch");
    QVariantMap arguments;
    arguments.insert(QStringLiteral("bindings"), bindings);
    const QVariant answer = co_await channel_->invokeMethod(method, arguments);
    reply = answer.toString();
  } catch (const std::exception& e) {
    log::debug(logCategory(),
               QStringLiteral("the global shortcuts can't be watched: %1").arg(QString::fromUtf8(e.what())));
    co_return ShortcutWatch::failed;
  }
  if (reply == QLatin1String("watching")) co_return ShortcutWatch::watching;
  if (reply == QLatin1String("noPermission")) co_return ShortcutWatch::noPermission;
  // Any other reply, an empty one included, counts as a failure.
  co_return ShortcutWatch::failed;
}

QCoro::Task<void> GlobalShortcut::unwatch() {
  if (!channel_) co_return;
  try {
    const QString method = QStringLiteral("unwatch");
    co_await channel_->invokeMethod(method);
  } catch (...) {
  }
}

void GlobalShortcut::setHearing(QSet<GlobalAction> hearing) {
  if (hearing == hearing_) return;
  // Stored before the signal, so that slots already read the new set.
  hearing_ = std::move(hearing);
  emit hearingChanged();
}

}  // namespace ravok::roommedia
