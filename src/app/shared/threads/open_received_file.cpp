/*
 * Checks the file's name for a runnable type, asks the user if there is one, and then hands the
 * path to the platform.
 */
#include "shared/threads/open_received_file.h"

#include <QFileInfo>

#include "core/media/safe_file_name.h"

namespace ravok::chats {

// The path is taken by value so that it lives in the coroutine across the question; the two
// references must stay valid until it completes.
QCoro::Task<void> openReceivedFile(design::OverlayPresenter& overlays, QString path, media::MediaPlatform& platform) {
  const QString name = QFileInfo(path).fileName();
  if (const std::optional<QString> type = media::runnableTypeOf(name)) {
    design::ConfirmSpec question;
    question.title = qtTrId("chatOpenRunnableTitle").arg(type->toUpper());
    question.message = qtTrId("chatOpenRunnableText").arg(name);
    question.confirmLabel = qtTrId("chatOpenAnyway");
    question.confirmKey = QStringLiteral("attachment-open-anyway");
    question.cancelKey = QStringLiteral("attachment-open-cancel");
    question.destructive = true;
    const bool confirmed = co_await overlays.showConfirm(std::move(question));
    if (!confirmed) co_return;
  }
  co_await platform.openWithOs(path);
}

}  // namespace ravok::chats
