/*
 * Carries one picture change from the picker to the caller's upload, with the cropper's JPEG
 * passed between them as bytes. Both public methods copy the flow's state into free coroutines and
 * end in runStep, the one place where a thrown failure becomes a toast. A cancelled pick or crop
 * returns before runStep, which is why it stays silent.
 */
#include "features/people/picture_flow.h"

#include "core/network/api_exception.h"
#include "features/people/avatar_cropper.h"

namespace ravok::people {
namespace {

// The bot wording stands after the switch, so a value outside the four cases still gets a text key
// instead of running off the end.
const char* genericLine(PictureSurface surface) {
  switch (surface) {
    case PictureSurface::photo:
      return "pictureFailedPhoto";
    case PictureSurface::groupPicture:
      return "pictureFailedGroup";
    case PictureSurface::serverPicture:
      return "pictureFailedServer";
    case PictureSurface::botPicture:
      break;
  }
  return "pictureFailedBot";
}

const char* tooLargeLine(PictureSurface surface) {
  switch (surface) {
    case PictureSurface::photo:
      return "pictureTooLargePhoto";
    case PictureSurface::groupPicture:
      return "pictureTooLargeGroup";
    case PictureSurface::serverPicture:
      return "pictureTooLargeServer";
    case PictureSurface::botPicture:
      break;
  }
  return "pictureTooLargeBot";
}

}  // namespace

// Picks the wording from the general to the particular: an error that is no ApiException gets the
// surface's generic line, three known codes get their own lines, and the rest goes to refusalLine.
// A refusal without a code becomes an empty string, matches none of the three and so also reaches
// refusalLine.
QString PictureFlow::refusalCopy(const l10n::AppLocalizations& texts, const std::exception_ptr& error,
                                 PictureSurface surface) {
  const std::optional<network::ApiException> refusal = network::apiExceptionOf(error);
  if (!refusal) return texts.text(genericLine(surface));
  const QString code = refusal->code().value_or(QString());
  if (code == QLatin1String("AVATAR_RATE_LIMITED")) return texts.text("pictureRateLimited");
  if (code == QLatin1String("AVATAR_TOO_LARGE")) return texts.text(tooLargeLine(surface));
  if (code == QLatin1String("AVATAR_BAD_FORMAT")) return texts.text("pictureBadFormat");
  return network::refusalLine(texts, *refusal);
}

// The flow's parts travel by value: the object that started a flow may go while it runs.
static QCoro::Task<bool> runStep(PeopleEnv env, PictureSurface surface, QPointer<QObject> context,
                                 PictureFlow::Step step) {
  try {
    // The step is a parameter held in this coroutine's frame, so the captures of a lambda
    // coroutine inside it stay alive until the await ends.
    co_await step();
    co_return true;
  } catch (...) {
    if (context) env.toast(PictureFlow::refusalCopy(env.texts(), std::current_exception(), surface), true);
  }
  co_return false;
}

static QCoro::Task<bool> pickCropUpload(PeopleEnv env, media::MediaPlatform& media, PictureSurface surface,
                                        QPointer<QObject> context, PictureFlow::Upload upload) {
  const std::optional<media::PickedFile> picked = co_await media.pickImageFromLibrary();
  // The view may close while the picker is open, so a picked file alone is not enough to open the
  // cropper.
  if (!picked || !context) co_return false;
  const std::optional<QByteArray> jpeg = co_await showAvatarCropper(env, *picked);
  if (!jpeg || !context) co_return false;
  const QByteArray bytes = *jpeg;
  // Copies the upload and the bytes into the step, which then depends on neither the flow nor the
  // calling view.
  auto step = [upload, bytes] { return upload(bytes); };
  co_return co_await runStep(env, surface, context, std::move(step));
}

QCoro::Task<bool> PictureFlow::pickAndUpload(QPointer<QObject> context, Upload upload) {
  return pickCropUpload(env_, media_, surface_, std::move(context), std::move(upload));
}

QCoro::Task<bool> PictureFlow::run(QPointer<QObject> context, Step step) {
  return runStep(env_, surface_, std::move(context), std::move(step));
}

}  // namespace ravok::people
