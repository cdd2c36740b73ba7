/*
 * Decides where a profile appears: in the dialog already open, on a pushed page when the window is
 * compact, or in a new dialog. Only the new dialog is awaited, and the action it hands back runs
 * here after it has closed.
 */
#include "features/people/open_user_profile.h"

#include <QUrl>

#include "features/people/profile_frames.h"

namespace ravok::people {

QString profileLocation(const QString& userId) {
  // "." is named because percent-encoding leaves it alone by default: ".." becomes "%2E%2E" and
  // "a/b" becomes "a%2Fb".
  return QStringLiteral("/users/") + QString::fromLatin1(QUrl::toPercentEncoding(userId, QByteArray(), "."));
}

navigation::UserProfileArgs userProfileArgsFrom(const QString& id, const QVariant& extra) {
  if (extra.metaType() == QMetaType::fromType<navigation::UserProfileArgs>()) {
    return extra.value<navigation::UserProfileArgs>();
  }
  navigation::UserProfileArgs args;
  args.userId = id;
  return args;
}

QCoro::Task<void> showUserProfile(ProfileKit kit, QPointer<QObject> context, ProfileDialogScope* scope,
                                  navigation::UserProfileArgs args) {
  if (scope) {
    scope->showInPlace(std::move(args));
    co_return;
  }
  if (!kit.env.wide()) {
    if (kit.services.navigation.push) {
      kit.services.navigation.push(profileLocation(args.userId), QVariant::fromValue(args));
    }
    co_return;
  }
  design::SurfaceModel<ProfileDialogModel> dialog(new ProfileDialogModel(kit, std::move(args)));
  design::DialogSpec request;
  request.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/People/ProfileDialog.qml"));
  request.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(dialog.get())}};
  const std::optional<QVariant> answer = co_await kit.env.overlays.showDesignDialog(std::move(request));
  // The action runs only after a true answer, with an action set and the opener still alive.
  if (!answer || !answer->toBool() || !dialog->handBack() || !context) co_return;
  const ProfileAction action = dialog->handBack();
  action(context);
}

}  // namespace ravok::people
