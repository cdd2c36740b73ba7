/*
 * Translates the application's key and mouse events into the shortcuts' own event types and passes
 * them to registered listeners. The event filter builds each event and calls key() or pointer();
 * the answer of key() becomes the filter's result, and true stops Qt from delivering the event
 * further. pressed_ follows the physical keys, while taken_ remembers where a press went so that
 * auto-repeat releases follow it. Losing the keyboard runs through key() as well, so handlers
 * learn of it as ordinary releases.
 */
#include "core/roommedia/voice_input.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "core/settings/key_events.h"

namespace ravok::roommedia {

using settings::ShortcutModifier;

// Held by shared pointer, with only weak ones in the subscriptions, so a subscription may outlive
// the VoiceInput. Both lists draw ids from one counter, and no id is reused.
struct VoiceInput::Handlers {
  quint64 nextId = 0;
  std::vector<std::pair<quint64, KeyHandler>> keys;
  std::vector<std::pair<quint64, PointerRoute>> pointers;
};

VoiceInput::VoiceInput(QObject* parent) : QObject(parent), handlers_(std::make_shared<Handlers>()) {}

VoiceInput::~VoiceInput() {
  if (installed_ && qApp) qApp->removeEventFilter(this);
}

void VoiceInput::install() {
  // A repeated call would connect the focus signal twice. Without an application nothing is marked
  // installed, so a later call still works.
  if (installed_ || !qApp) return;
  installed_ = true;
  qApp->installEventFilter(this);
  if (auto* gui = qobject_cast<QGuiApplication*>(qApp)) {
    connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
      // The focus window is null only when none of the app's windows has focus; moving between two
      // of them keeps the keys held.
      if (!focused) keyboardLost();
    });
  }
}

Subscription VoiceInput::addKeyHandler(KeyHandler handler) {
  const quint64 id = ++handlers_->nextId;
  handlers_->keys.emplace_back(id, std::move(handler));
  std::weak_ptr<Handlers> weak = handlers_;
  return Subscription([weak, id] {
    if (auto h = weak.lock()) std::erase_if(h->keys, [id](const auto& e) { return e.first == id; });
  });
}

Subscription VoiceInput::addPointerRoute(PointerRoute route) {
  const quint64 id = ++handlers_->nextId;
  handlers_->pointers.emplace_back(id, std::move(route));
  std::weak_ptr<Handlers> weak = handlers_;
  return Subscription([weak, id] {
    if (auto h = weak.lock()) std::erase_if(h->pointers, [id](const auto& e) { return e.first == id; });
  });
}

settings::ShortcutModifiers VoiceInput::modifiersHeld() const {
  settings::ShortcutModifiers held;
  for (const quint32 usage : pressed_) {
    // Left and right keys give the same flag: with both Ctrl keys down, releasing one still leaves
    // Ctrl held.
    if (const auto modifier = settings::KeyShortcut::modifierOf(usage)) held |= *modifier;
  }
  return held;
}

bool VoiceInput::key(ShortcutKeyEvent event) {
  // Keys outside the table all share usage 0, so tracking it would let one key's release free
  // another. Handlers still hear them.
  if (event.usage != 0) {
    if (event.kind == ShortcutKeyEvent::Kind::up) {
      pressed_.remove(event.usage);
    } else {
      pressed_.insert(event.usage);
    }
  }
  // Every handler hears the event, in the order they came; any one of them may take it.
  bool taken = false;
  // Walks a copy, since a handler may add or drop handlers while it runs; one removed midway still
  // hears this event.
  const auto handlers = handlers_->keys;
  // The call stands left of the ||, or short-circuiting would skip the handlers after the first
  // that takes the event.
  for (const auto& [id, handler] : handlers) taken = handler(event) || taken;
  return taken;
}

void VoiceInput::pointer(const VoicePointerEvent& event) {
  const auto routes = handlers_->pointers;
  for (const auto& [id, route] : routes) route(event);
}

void VoiceInput::keyboardLost() {
  // Emptied before the first release goes out: with Ctrl and M held, a handler hearing Ctrl go up
  // already finds M not pressed. It also leaves key() free to change pressed_ during the loop.
  const QSet<quint32> held = std::exchange(pressed_, {});
  for (const quint32 usage : held) key(ShortcutKeyEvent{ShortcutKeyEvent::Kind::up, usage, 0, true});
}

bool VoiceInput::eventFilter(QObject* watched, QEvent* event) {
  // A window's events only: the window hands a key on to its items, and the filter sees that too.
  if (!qobject_cast<QWindow*>(watched)) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* k = static_cast<QKeyEvent*>(event);
      ShortcutKeyEvent e;
      e.kind = event->type() == QEvent::KeyRelease ? ShortcutKeyEvent::Kind::up
               : k->isAutoRepeat()                 ? ShortcutKeyEvent::Kind::repeat
                                                   : ShortcutKeyEvent::Kind::down;
      e.usage = settings::usageOfKeyEvent(k->nativeScanCode(), k->key()).value_or(0);
      e.logicalKey = k->key();
      // X11's auto-repeat sends a release before each repeated press; only the press counts, and
      // the release goes where the press went.
      if (event->type() == QEvent::KeyRelease && k->isAutoRepeat()) return taken_.contains(e.usage);
      const bool taken = key(e);
      // A real release ends the record. A repeat that no handler takes clears it too, so the next
      // auto-repeat release passes through to the app.
      if (e.kind == ShortcutKeyEvent::Kind::up) {
        taken_.remove(e.usage);
      } else if (taken) {
        taken_.insert(e.usage);
      } else {
        taken_.remove(e.usage);
      }
      return taken;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      const auto* m = static_cast<QMouseEvent*>(event);
      VoicePointerEvent e;
      e.kind = event->type() == QEvent::MouseButtonPress     ? VoicePointerEvent::Kind::down
               : event->type() == QEvent::MouseButtonRelease ? VoicePointerEvent::Kind::up
               : m->buttons() == Qt::NoButton                ? VoicePointerEvent::Kind::hover
                                                             : VoicePointerEvent::Kind::move;
      // Events synthesized from touch don't count as mouse; one without a device does.
      e.mouse = m->source() == Qt::MouseEventNotSynthesized &&
                (!m->device() || m->device()->type() == QInputDevice::DeviceType::Mouse);
      e.device = m->pointingDevice() ? static_cast<quint64>(m->pointingDevice()->systemId()) : 0;
      // A bit mask of all buttons down: left and back together give 1 + 8 = 9.
      e.buttons = static_cast<int>(m->buttons().toInt());
      pointer(e);
      return false;
    }
    default:
      return false;
  }
}

}  // namespace ravok::roommedia
