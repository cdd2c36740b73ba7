#pragma once
// The one way a square picture is set: the user's own photo, a group's, a server's or a bot's.
// The flow picks an image from the device, opens the cropper on it and hands the JPEG to the
// caller's upload step; the step runner turns a failed upload or removal into a toast worded for
// the surface. The device checks neither the size nor the type of the picked file: the cropper
// decodes what it can (within the decoder's bounds) and the service judges what is uploaded.
//
// Main thread. Every step after an await checks that the calling view still lives before it shows
// anything; nothing picked and a closed cropper give false without a toast.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/media/media_platform.h"
#include "features/people/people_env.h"

namespace ravok::people {

enum class PictureSurface { photo, groupPicture, serverPicture, botPicture };

class PictureFlow {
 public:
  using Upload = std::function<QCoro::Task<void>(QByteArray jpeg)>;
  using Step = std::function<QCoro::Task<void>()>;

  PictureFlow(PeopleEnv env, media::MediaPlatform& media, PictureSurface surface)
      : env_(std::move(env)), media_(media), surface_(surface) {}

  // True when the picture was uploaded; false when the user cancelled at any point, the calling
  // view went, or the upload failed (after its toast).
  QCoro::Task<bool> pickAndUpload(QPointer<QObject> context, Upload upload);
  // Awaits the step: true when it completes; on failure the surface's refusal toast (while the
  // calling view lives) and false. Removals call it with their removal request.
  QCoro::Task<bool> run(QPointer<QObject> context, Step step);

  static QString refusalCopy(const l10n::AppLocalizations& texts, const std::exception_ptr& error,
                             PictureSurface surface);

 private:
  PeopleEnv env_;
  media::MediaPlatform& media_;
  PictureSurface surface_;
};

}  // namespace ravok::people
