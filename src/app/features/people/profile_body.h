#pragma once
// The own profile ("/settings/profile"): the photo (set, replaced and removed at once through the
// picture flow), the permanent handle, the display name and bio saved together by "Save", who may
// see the profile and appearing offline (each shown at once, sent, stored, and turned back with
// "Couldn't update. Try again." on a refusal). Names and bios are cleaned as typed: the counters
// count code points of the cleaned text, and a control character or an over-long text disables
// Save. Save is enabled without changes too (it sends an empty change and counts as saved).
//
// `ProfileBodyModel` stands alone in the wide settings pane; `ProfilePageModel` is the compact
// page around it: a title bar, a guard against leaving with unsaved changes, closed after a save.
//
// Main thread. Every step that ends after the body went checks before it changes state or shows
// a toast; a save that ends then still updates the face directory.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/identity/name_cleanup.h"
#include "core/network/user_api.h"
#include "core/values/avatar_visibility.h"
#include "features/people/people_env.h"
#include "features/people/picture_flow.h"

namespace ravok::people {

// What the own profile reads and changes.
class OwnProfileSources {
 public:
  virtual ~OwnProfileSources() = default;
  // Loads the appear-offline and visibility settings (once per run of the app).
  virtual QCoro::Task<void> loadSettings() = 0;
  virtual bool appearOffline() const = 0;
  virtual AvatarVisibility visibility() const = 0;
  // Each sends the setting, then stores it; a refusal throws and changes nothing.
  virtual QCoro::Task<void> setAppearOffline(bool on) = 0;
  virtual QCoro::Task<void> setVisibility(AvatarVisibility visibility) = 0;
  virtual QCoro::Task<network::UserProfile> getMe() = 0;
  virtual QCoro::Task<network::UserProfile> updateProfile(network::Given<QString> displayName,
                                                          network::Given<QString> bio) = 0;
  // The own picture stamp into the face directory (none: no picture; the cached one is evicted).
  virtual QCoro::Task<void> recordOwnStamp(QString userId, std::optional<QString> stamp) = 0;
  virtual QCoro::Task<void> setOwnNames(QString userId, std::optional<QString> displayName,
                                        std::optional<QString> username) = 0;
  virtual QCoro::Task<int> friendCount() = 0;
  virtual QCoro::Task<void> uploadAvatar(QByteArray jpeg) = 0;
  virtual QCoro::Task<void> deleteAvatar() = 0;
  virtual media::MediaPlatform& media() = 0;
};

// The own profile again from the service; its picture stamp into the face directory. The stamp,
// none without a picture. Throws the request's failure.
QCoro::Task<std::optional<QString>> rereadOwnPictureStamp(OwnProfileSources& sources);

class ProfileBodyModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the profile page")
  // 0 loading, 1 failed, 2 ready.
  Q_PROPERTY(int phase READ phase NOTIFY changed)
  Q_PROPERTY(QString loadFailureLine READ loadFailureLine NOTIFY changed)
  Q_PROPERTY(QString userId READ userId NOTIFY changed)
  Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
  Q_PROPERTY(QString bio READ bio WRITE setBio NOTIFY changed)
  // The name the photo's initials follow: the cleaned display name, else the handle, else the label.
  Q_PROPERTY(QString faceName READ faceName NOTIFY changed)
  Q_PROPERTY(QString handleLine READ handleLine NOTIFY changed)
  Q_PROPERTY(QString nameCounter READ nameCounter NOTIFY changed)
  Q_PROPERTY(bool nameOver READ nameOver NOTIFY changed)
  Q_PROPERTY(QString bioCounter READ bioCounter NOTIFY changed)
  Q_PROPERTY(bool bioOver READ bioOver NOTIFY changed)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
  Q_PROPERTY(bool photoBusy READ photoBusy NOTIFY changed)
  Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY changed)
  Q_PROPERTY(bool publicProfile READ publicProfile NOTIFY changed)
  Q_PROPERTY(QString visibilityLine READ visibilityLine NOTIFY changed)
  Q_PROPERTY(bool appearOffline READ appearOffline NOTIFY changed)
  Q_PROPERTY(bool dirty READ dirty NOTIFY changed)

 public:
  ProfileBodyModel(PeopleEnv env, OwnProfileSources& sources, QObject* parent = nullptr);
  ~ProfileBodyModel() override;

  // After a successful save; with the page's dirty flag whenever it changes (on the next turn).
  void onSaved(std::function<void()> saved) { onSaved_ = std::move(saved); }
  void onDirtyChanged(std::function<void(bool)> changed) { onDirtyChanged_ = std::move(changed); }

  int phase() const;
  const QString& loadFailureLine() const { return loadFailure_; }
  const QString& userId() const { return userId_; }
  const QString& displayName() const { return nameText_; }
  void setDisplayName(const QString& text);
  const QString& bio() const { return bioText_; }
  void setBio(const QString& text);
  QString faceName() const;
  QString handleLine() const;
  QString nameCounter() const;
  bool nameOver() const;
  QString bioCounter() const;
  bool bioOver() const;
  bool saving() const { return saving_; }
  bool saveEnabled() const;
  bool photoBusy() const { return photoBusy_; }
  bool hasPhoto() const { return stamp_.has_value(); }
  bool publicProfile() const { return visibility_ == AvatarVisibility::public_; }
  QString visibilityLine() const;
  bool appearOffline() const { return appearOffline_; }
  // The cleaned text of either field differs from its saved value; false while loading or failed.
  bool dirty() const;

  // Called by the view after its first frame; "Try again" calls it again.
  Q_INVOKABLE void load();
  Q_INVOKABLE void save();
  Q_INVOKABLE void chooseVisibility(bool everyone);
  Q_INVOKABLE void chooseAppearOffline(bool on);
  Q_INVOKABLE void pickAvatar();
  Q_INVOKABLE void removeAvatar();
  // Both fields back to the saved texts.
  Q_INVOKABLE void revert();

 signals:
  void changed();

 private:
  QCoro::Task<void> runLoad();
  QCoro::Task<void> runSave();
  QCoro::Task<void> runVisibility(AvatarVisibility old, AvatarVisibility next);
  QCoro::Task<void> runAppearOffline(bool on);
  QCoro::Task<void> runPickAvatar();
  QCoro::Task<void> runRemoveAvatar();
  void touched();

  PeopleEnv env_;
  OwnProfileSources& sources_;
  PictureFlow flow_;
  std::function<void()> onSaved_;
  std::function<void(bool)> onDirtyChanged_;
  bool loading_ = true;
  bool saving_ = false;
  bool photoBusy_ = false;
  bool appearOffline_ = false;
  AvatarVisibility visibility_ = AvatarVisibility::friends;
  int friendCount_ = 0;
  QString userId_;
  QString username_;
  QString savedName_;
  QString savedBio_;
  QString nameText_;
  QString bioText_;
  std::optional<QString> stamp_;
  QString loadFailure_;
  bool reportedDirty_ = false;
};

class ProfilePageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the profile page")
  Q_PROPERTY(ravok::people::ProfileBodyModel* body READ body CONSTANT)
  // Whether the route may be popped without asking.
  Q_PROPERTY(bool leavable READ leavable NOTIFY leavableChanged)

 public:
  ProfilePageModel(PeopleEnv env, OwnProfileSources& sources, std::function<void()> pop, QObject* parent = nullptr);

  ProfileBodyModel* body() { return &body_; }
  bool leavable() const { return !dirty_; }
  // The title bar's back: with unsaved changes it asks "Discard changes?" first.
  Q_INVOKABLE void back();

 signals:
  void leavableChanged();

 private:
  QCoro::Task<void> askToDiscard();

  PeopleEnv env_;
  ProfileBodyModel body_;
  std::function<void()> pop_;
  bool dirty_ = false;
  bool asking_ = false;
};

}  // namespace ravok::people
