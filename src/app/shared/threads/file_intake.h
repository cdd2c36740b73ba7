#pragma once
// Files that come into a conversation without the file dialog. `readDroppedFiles` turns the URLs of
// a drop into picked files: folders, empty files and files that cannot be read are left out; each
// file is named by its own file name (never its path, which would travel to every recipient) and
// sized from the file system, so that even a huge file is not read until it is sent.
// `ClipboardPasteDoor` watches every key of the application for the paste shortcut and, while its
// chat is on screen, hands the clipboard's picture on; it never takes the key, so the focused field
// still pastes text as usual.
//
// Main thread. Nothing here reports a failure: an unreadable clipboard or drop does nothing.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "core/media/media_platform.h"

namespace ravok::chats {

QList<media::PickedFile> readDroppedFiles(const QList<QUrl>& urls);

class ClipboardPasteDoor final : public QObject {
  Q_OBJECT

 public:
  // `active` is asked on the key and again when the picture has come.
  ClipboardPasteDoor(media::MediaPlatform& platform, std::function<bool()> active,
                     std::function<void(media::PickedFile)> onImage, QObject* parent = nullptr);
  ~ClipboardPasteDoor() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> paste();

  media::MediaPlatform& platform_;
  std::function<bool()> active_;
  std::function<void(media::PickedFile)> onImage_;
};

}  // namespace ravok::chats
