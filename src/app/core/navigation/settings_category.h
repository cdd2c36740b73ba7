#pragma once
// Opening one settings category from anywhere in the app: the new-device banner opens Devices, the
// own profile's "Edit profile" opens Profile, the audio device choosers open Voice & Video. On a
// window that is not compact the ask waits in `pendingSettingsCategory` and the router switches to
// the settings branch, whose page takes the ask after its next frame and opens the category in its
// workspace (or pushes its route when the page is too narrow for one); on a compact window the
// category's route is pushed at once.
//
// Main thread only. The holder lives for the process; an ask stays until a settings page takes it.

#include <QObject>
#include <QString>
#include <optional>

namespace ravok::navigation {

class Router;

struct SettingsCategoryAsk {
  QString id;
  QString route;
  bool operator==(const SettingsCategoryAsk&) const = default;
  // "SettingsCategoryAsk(<id>, <route>)"
  QString toString() const;
};

// The one process-wide holder of an asked category.
class PendingSettingsCategory final : public QObject {
  Q_OBJECT
 public:
  const std::optional<SettingsCategoryAsk>& value() const { return value_; }
  void set(std::optional<SettingsCategoryAsk> ask);
  // The ask, and the holder emptied; none when it was empty.
  std::optional<SettingsCategoryAsk> take();

 signals:
  void changed();

 private:
  std::optional<SettingsCategoryAsk> value_;
};

PendingSettingsCategory& pendingSettingsCategory();

// Not compact: the ask goes into the holder and the router goes to "/settings"; compact: the route
// is pushed. Nothing without a router.
void openSettingsCategory(Router* router, bool compactWindow, const QString& id, const QString& route);

}  // namespace ravok::navigation
