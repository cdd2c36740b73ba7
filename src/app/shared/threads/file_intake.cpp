/*
 * Turns drops and pastes into picked files. A drop is filtered in one synchronous pass that keeps
 * the order of the URLs. A paste starts in an application-wide event filter, which launches a
 * detached coroutine that waits for the clipboard's picture and then passes it to the callback.
 */
#include "shared/threads/file_intake.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>

#include "core/base/task.h"

namespace ravok::chats {

QList<media::PickedFile> readDroppedFiles(const QList<QUrl>& urls) {
  QList<media::PickedFile> files;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    // A folder can report a size above zero, so the size test alone would not keep it out.
    if (!info.exists() || info.isDir() || !info.isReadable() || info.size() <= 0) continue;
    files << media::PickedFile::onDisk(info.absoluteFilePath());
  }
  return files;
}

ClipboardPasteDoor::ClipboardPasteDoor(media::MediaPlatform& platform, std::function<bool()> active,
                                       std::function<void(media::PickedFile)> onImage, QObject* parent)
    : QObject(parent), platform_(platform), active_(std::move(active)), onImage_(std::move(onImage)) {
  QCoreApplication::instance()->installEventFilter(this);
}

ClipboardPasteDoor::~ClipboardPasteDoor() {
  // The application object may already be gone when the door is destroyed.
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool ClipboardPasteDoor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The same key press reaches the filter once per object it is delivered to: take it once.
    if (key->key() == Qt::Key_V && !key->isAutoRepeat() && (key->modifiers() & Qt::ControlModifier) &&
        key->spontaneous() && watched->isWindowType() && active_()) {
      runDetached(QStringLiteral("ClipboardPasteDoor.paste"), paste());
    }
  }
  return false;  // never claimed: the focused field pastes text as usual
}

QCoro::Task<void> ClipboardPasteDoor::paste() {
  // The door can be destroyed while the clipboard is being read, so the guard must be tested
  // before any member is touched, active_ included.
  QPointer<ClipboardPasteDoor> self(this);
  std::optional<media::PickedFile> image = co_await platform_.clipboardImage();
  if (!self || !image || !active_()) co_return;
  onImage_(std::move(*image));
}

}  // namespace ravok::chats
