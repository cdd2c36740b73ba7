#pragma once
// The settings page of the shell's fourth branch: below 720 logical pixels a list whose entries
// push their routes (the profile card first), from 720 a workspace of the categories with the
// chosen one's body beside them; below both the feedback, sign-out and delete-account rows. The
// category last chosen in a workspace is remembered for the process (it outlives narrowing, a new
// page and sign-out). An asked category (`pendingSettingsCategory`) is taken a turn after it comes:
// the workspace is made anew on it, or the list pushes its route. "Your bots" shows while the
// signed-in account holds a maker approval, fetched again whenever the page comes back on view.
//
// Bodies come from a directory of views and makers that the settings room and the composition
// fill; a category without one shows a stand-in.
//
// Main thread. The directory, session and services outlive the page.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <functional>

#include <qcoro/qcorotask.h>

#include "features/settings/maker_approval_cubit.h"
#include "features/settings/settings_entries.h"
#include "features/settings/settings_env.h"
#include "features/settings/settings_ports.h"

namespace ravok::settings {
class AutoDownloadPolicyService;
class LanguageChoiceService;
class ThemeModeService;
}  // namespace ravok::settings

namespace ravok::settings_screens {

// The bodies of the categories by id: each a view (loaded with its model as `viewModel`) and the
// maker of that model, given how to select another category of the enclosing workspace.
class SettingsBodies {
 public:
  struct Context {
    std::function<void(const QString& id)> select;
  };
  struct Body {
    QUrl view;
    std::function<QObject*(QObject* parent, const Context& context)> make;
  };
  void add(const QString& id, Body body) { bodies_.insert(id, std::move(body)); }
  const Body* find(const QString& id) const;

 private:
  QHash<QString, Body> bodies_;
};

// The title's text id of a category ("settingsTitle" for an unknown one).
const char* settingsTitleId(const QString& id);

struct SettingsPageParts {
  SessionView* session = nullptr;
  session::MakerApprovalStore* makerApproval = nullptr;  // none: "Your bots" never shows
  settings::ThemeModeService* theme = nullptr;
  settings::LanguageChoiceService* language = nullptr;
  settings::AutoDownloadPolicyService* media = nullptr;
  bool browserNotifications = false;
  std::function<void()> openFeedback;
  std::function<void()> openDeleteAccount;
  // The erase-and-revoke question; true only when confirmed.
  std::function<QCoro::Task<bool>()> askEraseAndRevoke;
};

class SettingsPageViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings screens")
  Q_PROPERTY(QString title READ title NOTIFY textsChanged)
  // [{id, label, icon, route, trailing, group, rowKey}]
  Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
  Q_PROPERTY(bool twoPane READ twoPane NOTIFY layoutChanged)
  Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
  Q_PROPERTY(QString rememberedCategory READ rememberedCategory NOTIFY generationChanged)
  Q_PROPERTY(bool signingOut READ signingOut NOTIFY sessionChanged)
  Q_PROPERTY(QString userId READ userId NOTIFY sessionChanged)
  Q_PROPERTY(QString username READ username NOTIFY sessionChanged)
 public:
  SettingsPageViewModel(SettingsEnv env, SettingsBodies& bodies, SettingsPageParts parts, QObject* parent = nullptr);
  ~SettingsPageViewModel() override;

  QString title() const;
  QVariantList entries() const;
  bool twoPane() const { return twoPane_; }
  int generation() const { return generation_; }
  QString rememberedCategory() const;
  bool signingOut() const;
  QString userId() const;
  QString username() const;

  // The page's width: below 720 the list, from 720 the workspace.
  Q_INVOKABLE void setWidth(qreal width);
  // The list: pushes the entry's route.
  Q_INVOKABLE void openEntry(const QString& id);
  // The workspace's selection, remembered for the process.
  Q_INVOKABLE void selected(const QString& id);
  // The body of a category in the workspace: its view and a new model, the former one of the
  // same workspace going a turn later. A body that selects another category asks through
  // selectCategory().
  Q_INVOKABLE QUrl bodyView(const QString& id) const;
  Q_INVOKABLE QObject* bodyModel(const QString& id);
  Q_INVOKABLE void sendFeedback();
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void deleteAccount();
  // Whether the page is on view (its branch current, nothing opaque over the shell): coming back
  // fetches the maker approval again. Out of view, or narrowed to the list, the workspace's body
  // is told it is covered.
  void setShown(bool shown);

  // For tests: the remembered category of the process, emptied.
  static void forgetRememberedCategory();
  MakerApprovalCubit* makerApproval() const { return approval_; }

 signals:
  void entriesChanged();
  void layoutChanged();
  void generationChanged();
  void sessionChanged();
  void textsChanged();
  // The workspace selects `id` as a click would.
  void selectCategory(const QString& id);

 private:
  QList<SettingsEntry> currentEntries() const;
  QString valueOf(SettingsValue value) const;
  void takeAfterFrame();
  void take();
  QCoro::Task<void> askThenSignOut();
  void coverBody();

  SettingsEnv env_;
  SettingsBodies& bodies_;
  SettingsPageParts parts_;
  MakerApprovalCubit* approval_ = nullptr;
  bool twoPane_ = false;
  bool widthKnown_ = false;
  int generation_ = 0;
  std::optional<bool> shown_;
  QPointer<QObject> body_;
};

}  // namespace ravok::settings_screens
