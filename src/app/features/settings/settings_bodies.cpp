#include "features/settings/settings_bodies.h"

#include "features/settings/preference_view_models.h"
#include "features/settings/storage_view_model.h"

namespace ravok::settings_screens {
namespace {

QUrl viewOf(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Settings/") + QLatin1String(file));
}

template <typename Model, typename Service, typename... Extra>
void addBody(SettingsBodies& bodies, const SettingsEnv& env, const char* id, const char* file, Service* service,
             Extra... extra) {
  if (!service) return;
  const QUrl view = viewOf(file);
  bodies.add(QString::fromLatin1(id),
             {view, [env, service, view, extra...](QObject* parent, const SettingsBodies::Context&) {
                // The maker keeps its own copy of env but only the service's pointer, so the
                // service must still exist whenever a body is opened.
                auto* model = new Model(env, *service, extra..., parent);
                model->setView(view);
                return model;
              }});
}

}  // namespace

void addOwnSettingsBodies(SettingsBodies& bodies, SettingsEnv env, OwnBodyServices services) {
  addBody<AppearanceSettingsModel>(bodies, env, "appearance", "AppearanceSettingsBody.qml", services.theme);
  addBody<LanguageSettingsModel>(bodies, env, "language", "LanguageSettingsBody.qml", services.language);
  addBody<MediaSettingsModel>(bodies, env, "media", "MediaSettingsBody.qml", services.media, true);
  addBody<PrivacySettingsModel>(bodies, env, "privacy", "PrivacySettingsBody.qml", services.receipts);
  addBody<NotificationSettingsModel>(bodies, env, "notifications", "NotificationSettingsBody.qml",
                                     services.notifications);
  addBody<WindowsSettingsModel>(bodies, env, "windows", "WindowsSettingsBody.qml", services.tray);
  addBody<StorageSettingsModel>(bodies, env, "storage", "StorageSettingsBody.qml", services.storage);
  const QUrl about = viewOf("AboutSettingsBody.qml");
  // About has no service to test, so it is registered in any case; showWhatsNew goes along even
  // when empty.
  bodies.add(QStringLiteral("about"),
             {about, [env, about, show = services.showWhatsNew](QObject* parent, const SettingsBodies::Context&) {
                auto* model = new AboutSettingsModel(env, show, parent);
                model->setView(about);
                return model;
              }});
}

QObject* makeSettingsBody(const SettingsBodies& bodies, const SettingsEnv& env, const QString& id, QObject* parent,
                          const SettingsBodies::Context& context) {
  if (const SettingsBodies::Body* body = bodies.find(id)) return body->make(parent, context);
  return new StandInBodyModel(env, settingsTitleId(id), parent);
}

}  // namespace ravok::settings_screens
