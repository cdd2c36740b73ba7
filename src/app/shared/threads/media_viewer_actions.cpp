/*
 * Passes each viewer action to the platform as a detached task, so the calls return without
 * waiting for the outcome. Saving works from the stored path, while showing and opening first ask
 * the callback for the named copy and stop quietly without one. The platform and the overlays are
 * held by reference and must outlive this object.
 */
#include "shared/threads/media_viewer_actions.h"

#include "core/base/task.h"
#include "core/media/bounded_image.h"
#include "shared/threads/open_received_file.h"

namespace ravok::chats {

MediaViewerActions::MediaViewerActions(QString path, QString fileName, OpenableCopy copy,
                                       media::MediaPlatform& platform, design::OverlayPresenter& overlays,
                                       QObject* parent)
    : QObject(parent),
      path_(std::move(path)),
      fileName_(std::move(fileName)),
      copy_(std::move(copy)),
      platform_(platform),
      overlays_(overlays) {}

void MediaViewerActions::saveAs() {
  runDetached(QStringLiteral("MediaViewer.saveAs"), platform_.saveAs(path_, fileName_));
}

void MediaViewerActions::showInFolder() {
  // Calling an empty std::function throws, so a missing callback is treated like a copy that could
  // not be made.
  const std::optional<QString> copy = copy_ ? copy_() : std::nullopt;
  if (copy) runDetached(QStringLiteral("MediaViewer.showInFolder"), platform_.showInFolder(*copy));
}

void MediaViewerActions::open() {
  const std::optional<QString> copy = copy_ ? copy_() : std::nullopt;
  if (copy) runDetached(QStringLiteral("MediaViewer.open"), openReceivedFile(overlays_, *copy, platform_));
}

QUrl MediaViewerActions::pictureUrl(qreal width, qreal height, qreal ratio) const {
  return media::BoundedImage::forBox(path_, QSizeF(width, height), ratio).url();
}

}  // namespace ravok::chats
