#pragma once
// Opens a received file with the desktop's default program. A file whose type can run a program
// (by the lower-cased last extension of its safe name) is opened only after the user confirms a
// destructive-looking question naming the type and the file, since anyone can name a file to look
// like a document. Callers pass the named copy of the stored file (MediaStore's openableFileSync),
// never the stored file itself: that one has no extension, so the desktop would pick a program by
// sniffing its content and skip its own warning for runnable files.
//
// Main thread; texts from the installed table. Completes once the file was handed over or the user
// declined; the platform's failure passes to the caller.

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/media/media_platform.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::chats {

QCoro::Task<void> openReceivedFile(design::OverlayPresenter& overlays, QString path, media::MediaPlatform& platform);

}  // namespace ravok::chats
