/*
 * Holds the state of editing one's own profile, keeping the typed texts beside the last saved ones
 * and deriving the counters and the dirty flag from them. Loading and saving set both sides to the
 * service's answer; edits change only the typed side. State changes end in touched(), which
 * notifies the view and reports a flip of the dirty flag. Requests run as detached coroutines that
 * keep a guarded pointer to the model, because it may go while they wait. The page model wraps the
 * body and uses its dirty state to decide whether leaving needs a question.
 */
#include "features/people/profile_body.h"

#include <QMetaObject>

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/network/api_exception.h"

namespace ravok::people {
namespace {

constexpr int kNameLimit = 32;
constexpr int kBioLimit = 190;

// Four code points against the name limit read "4/32". A character outside the basic plane takes
// two QString units but counts once here.
QString counterOf(const QString& cleaned, int limit) {
  return QStringLiteral("%1/%2").arg(identity::codePointCount(cleaned)).arg(limit);
}

}  // namespace

// The stamp is recorded before it is returned, so a caller that receives one knows the face
// directory has been told as well.
QCoro::Task<std::optional<QString>> rereadOwnPictureStamp(OwnProfileSources& sources) {
  const network::UserProfile me = co_await sources.getMe();
  co_await sources.recordOwnStamp(me.userId, me.avatar);
  co_return me.avatar;
}

ProfileBodyModel::ProfileBodyModel(PeopleEnv env, OwnProfileSources& sources, QObject* parent)
    : QObject(parent), env_(env), sources_(sources), flow_(env, sources.media(), PictureSurface::photo) {
  // Lines such as handleLine and visibilityLine are built on each read, so a language change only
  // has to make the view read them again.
  connect(&env_.translations, &l10n::Translations::changed, this, &ProfileBodyModel::changed);
}

ProfileBodyModel::~ProfileBodyModel() = default;

// Loading outranks an old failure, so a retry shows as 0 at once. After loading, an empty failure
// line is what marks the profile as ready.
int ProfileBodyModel::phase() const {
  if (loading_) return 0;
  return loadFailure_.isEmpty() ? 2 : 1;
}

// Emits changed on every call but reports the dirty flag only when it flips: with "Ann" saved,
// typing "Anna" reports true, and typing further reports nothing until the text matches again. The
// report is queued so that the callback does not run inside the setter or task that caused it, and
// it carries the value from the moment of the flip.
void ProfileBodyModel::touched() {
  emit changed();
  const bool now = dirty();
  if (now == reportedDirty_) return;
  reportedDirty_ = now;
  QPointer<ProfileBodyModel> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, now] {
        if (self && self->onDirtyChanged_) self->onDirtyChanged_(now);
      },
      Qt::QueuedConnection);
}

void ProfileBodyModel::setDisplayName(const QString& text) {
  // Without this return, a field bound to the property could send its own text back and raise
  // changed again for nothing.
  if (text == nameText_) return;
  nameText_ = text;
  touched();
}

void ProfileBodyModel::setBio(const QString& text) {
  if (text == bioText_) return;
  bioText_ = text;
  touched();
}

QString ProfileBodyModel::faceName() const {
  const QString cleaned = identity::cleanDisplayName(nameText_).text;
  return identity::resolveUserName(cleaned, userId_, username_);
}

QString ProfileBodyModel::handleLine() const { return env_.texts().text("profileHandle").arg(username_); }

QString ProfileBodyModel::nameCounter() const {
  return counterOf(identity::cleanDisplayName(nameText_).text, kNameLimit);
}
bool ProfileBodyModel::nameOver() const {
  return identity::codePointCount(identity::cleanDisplayName(nameText_).text) > kNameLimit;
}
QString ProfileBodyModel::bioCounter() const { return counterOf(identity::cleanBio(bioText_).text, kBioLimit); }
bool ProfileBodyModel::bioOver() const {
  return identity::codePointCount(identity::cleanBio(bioText_).text) > kBioLimit;
}

// Does not look at the phase, so save() tests that separately before it sends anything.
bool ProfileBodyModel::saveEnabled() const {
  return !saving_ && !identity::cleanDisplayName(nameText_).refused && !identity::cleanBio(bioText_).refused;
}

bool ProfileBodyModel::dirty() const {
  if (phase() != 2) return false;
  return identity::cleanDisplayName(nameText_).text != savedName_ || identity::cleanBio(bioText_).text != savedBio_;
}

// Public visibility wins whatever the friend count is. Otherwise a count of 0 gets its own
// sentence, and a count of 3, say, goes through the plural-aware text.
QString ProfileBodyModel::visibilityLine() const {
  const l10n::AppLocalizations texts = env_.texts();
  if (visibility_ == AvatarVisibility::public_) return texts.text("profileVisiblePublic");
  if (friendCount_ == 0) return texts.text("profileVisibleNoFriends");
  return texts.count("profileVisibleFriends", friendCount_);
}

void ProfileBodyModel::load() {
  // loading_ starts out true, so the first call has to pass while it is set; only a profile that
  // is already ready is turned away.
  if (!loading_ && phase() == 2) return;
  runDetached(QStringLiteral("profile load"), runLoad());
}

// Settings are loaded first because appearOffline() and visibility() are plain reads of what that
// step brought in. The sources are held in a local reference, since the later requests go on even
// when the model has gone.
QCoro::Task<void> ProfileBodyModel::runLoad() {
  QPointer<ProfileBodyModel> self(this);
  OwnProfileSources& sources = sources_;
  loading_ = true;
  loadFailure_.clear();
  touched();
  try {
    co_await sources.loadSettings();
    const network::UserProfile me = co_await sources.getMe();
    co_await sources.recordOwnStamp(me.userId, me.avatar);
    const int friends = co_await sources.friendCount();
    // The fields are set together after the last await, so a failure in any request leaves the
    // earlier values whole instead of mixing old and new.
    if (self) {
      userId_ = me.userId;
      stamp_ = me.avatar;
      username_ = me.username.value_or(QString());
      savedName_ = me.displayName.value_or(QString());
      savedBio_ = me.bio.value_or(QString());
      nameText_ = savedName_;
      bioText_ = savedBio_;
      appearOffline_ = sources.appearOffline();
      visibility_ = sources.visibility();
      friendCount_ = friends;
    }
  } catch (...) {
    if (self) {
      const l10n::AppLocalizations texts = env_.texts();
      // Falls back to a general line when the failure has none of its own, because phase() would
      // take an empty line for success.
      loadFailure_ =
          network::requestFailureLine(texts, std::current_exception()).value_or(texts.text("profileTryLater"));
    }
  }
  if (!self) co_return;
  loading_ = false;
  touched();
}

void ProfileBodyModel::save() {
  if (!saveEnabled() || phase() != 2) return;
  // Set before the request starts, so a second press is stopped by saveEnabled().
  saving_ = true;
  touched();
  runDetached(QStringLiteral("profile save"), runSave());
}

// Sends only what differs from the saved texts: with "Ann" and "Hi" saved and only the name
// changed to "Anna", the name is given and the bio stays unset. An emptied field is sent as a
// present but empty text, which keeps it apart from one left unchanged.
QCoro::Task<void> ProfileBodyModel::runSave() {
  QPointer<ProfileBodyModel> self(this);
  OwnProfileSources& sources = sources_;
  const PeopleEnv env = env_;
  const QString name = identity::cleanDisplayName(nameText_).text;
  const QString bio = identity::cleanBio(bioText_).text;
  network::Given<QString> nameChange;
  network::Given<QString> bioChange;
  if (name != savedName_) nameChange = std::optional<QString>(name);
  if (bio != savedBio_) bioChange = std::optional<QString>(bio);
  try {
    const network::UserProfile saved = co_await sources.updateProfile(nameChange, bioChange);
    co_await sources.setOwnNames(saved.userId, saved.displayName, saved.username);
    if (self) {
      savedName_ = saved.displayName.value_or(QString());
      savedBio_ = saved.bio.value_or(QString());
      nameText_ = savedName_;
      bioText_ = savedBio_;
      // Cleared before onSaved_ runs, since that callback may close the page and take this model
      // with it.
      saving_ = false;
      touched();
      env.toast(env.texts().text("profileSaved"));
      if (onSaved_) onSaved_();
    }
  } catch (...) {
    if (self) env.toast(network::apiFailureLine(env.texts(), std::current_exception()), true);
  }
  // Only a failed save with a living model goes on from here; it keeps the typed texts for another
  // try. The pointer is tested first because saving_ cannot be read once the model has gone.
  if (!self || !saving_) co_return;
  saving_ = false;
  touched();
}

void ProfileBodyModel::chooseVisibility(bool everyone) {
  const AvatarVisibility next = everyone ? AvatarVisibility::public_ : AvatarVisibility::friends;
  if (phase() != 2 || next == visibility_) return;
  // Kept for runVisibility, which puts it back if the service refuses the new choice.
  const AvatarVisibility old = visibility_;
  visibility_ = next;
  touched();
  runDetached(QStringLiteral("profile visibility"), runVisibility(old, next));
}

QCoro::Task<void> ProfileBodyModel::runVisibility(AvatarVisibility old, AvatarVisibility next) {
  QPointer<ProfileBodyModel> self(this);
  const PeopleEnv env = env_;
  try {
    co_await sources_.setVisibility(next);
  } catch (...) {
    if (self) {
      visibility_ = old;
      touched();
      env.toast(env.texts().text("profileUpdateFailed"), true);
    }
  }
}

void ProfileBodyModel::chooseAppearOffline(bool on) {
  if (phase() != 2 || on == appearOffline_) return;
  appearOffline_ = on;
  touched();
  runDetached(QStringLiteral("profile appear offline"), runAppearOffline(on));
}

QCoro::Task<void> ProfileBodyModel::runAppearOffline(bool on) {
  QPointer<ProfileBodyModel> self(this);
  const PeopleEnv env = env_;
  try {
    co_await sources_.setAppearOffline(on);
  } catch (...) {
    if (self) {
      // The opposite of the request is the earlier value, because chooseAppearOffline returns
      // early when nothing would change.
      appearOffline_ = !on;
      touched();
      env.toast(env.texts().text("profileUpdateFailed"), true);
    }
  }
}

void ProfileBodyModel::pickAvatar() {
  if (photoBusy_ || phase() != 2) return;
  runDetached(QStringLiteral("profile photo"), runPickAvatar());
}

QCoro::Task<void> ProfileBodyModel::runPickAvatar() {
  QPointer<ProfileBodyModel> self(this);
  OwnProfileSources& sources = sources_;
  const PeopleEnv env = env_;
  // The upload step marks the photo busy: choosing and cropping leave the buttons as they are.
  auto upload = [self, &sources](QByteArray jpeg) -> QCoro::Task<void> {
    if (self) {
      self->photoBusy_ = true;
      self->touched();
    }
    co_await sources.uploadAvatar(std::move(jpeg));
  };
  // The flow hands copies of its environment and surface onward, so the model may go while the
  // picker or cropper is open.
  const bool uploaded = co_await flow_.pickAndUpload(self.data(), upload);
  if (!self) co_return;
  // Reached after a cancel too, where the flag was never set; clearing it again does no harm.
  photoBusy_ = false;
  touched();
  if (!uploaded) co_return;
  std::optional<QString> stamp;
  try {
    // The upload returns no stamp, so the profile is read again to learn the one the service gave
    // the new picture.
    stamp = co_await rereadOwnPictureStamp(sources);
  } catch (...) {
    co_return;  // stored at the service; the page keeps its stamp and says nothing
  }
  if (!self) co_return;
  stamp_ = stamp;
  touched();
  env.toast(env.texts().text("profilePhotoUpdated"));
}

void ProfileBodyModel::removeAvatar() {
  // Without a stamp there is no photo to remove, so no request is made.
  if (photoBusy_ || phase() != 2 || !stamp_) return;
  photoBusy_ = true;
  touched();
  runDetached(QStringLiteral("profile photo removal"), runRemoveAvatar());
}

QCoro::Task<void> ProfileBodyModel::runRemoveAvatar() {
  QPointer<ProfileBodyModel> self(this);
  OwnProfileSources& sources = sources_;
  const PeopleEnv env = env_;
  // Copied now because the face directory is updated after the await, when the model may no longer
  // be there to ask.
  const QString userId = userId_;
  auto removal = [&sources]() { return sources.deleteAvatar(); };
  const bool removed = co_await flow_.run(self.data(), removal);
  if (self) {
    photoBusy_ = false;
    touched();
  }
  if (!removed) co_return;
  // Comes before the check on the model, so the directory forgets the picture even if the page
  // closed during the removal.
  co_await sources.recordOwnStamp(userId, std::nullopt);
  if (!self) co_return;
  stamp_.reset();
  touched();
  env.toast(env.texts().text("profilePhotoRemoved"));
}

void ProfileBodyModel::revert() {
  nameText_ = savedName_;
  bioText_ = savedBio_;
  touched();
}

ProfilePageModel::ProfilePageModel(PeopleEnv env, OwnProfileSources& sources, std::function<void()> pop,
                                   QObject* parent)
    : QObject(parent), env_(env), body_(env, sources), pop_(std::move(pop)) {
  // The body queues its report, so dirty_, and with it leavable, follows an edit one event-loop
  // turn later.
  body_.onDirtyChanged([this](bool dirty) {
    dirty_ = dirty;
    emit leavableChanged();
  });
  body_.onSaved([this] {
    if (pop_) pop_();
  });
}

void ProfilePageModel::back() {
  // Asks the body directly instead of reading dirty_, which may still lag behind the last edit.
  if (!body_.dirty()) {
    if (pop_) pop_();
    return;
  }
  // Pressing back again while the question is open must not stack a second dialog.
  if (asking_) return;
  runDetached(QStringLiteral("profile discard"), askToDiscard());
}

QCoro::Task<void> ProfilePageModel::askToDiscard() {
  QPointer<ProfilePageModel> self(this);
  asking_ = true;
  const l10n::AppLocalizations texts = env_.texts();
  design::ConfirmSpec confirm;
  confirm.title = texts.text("profileDiscardTitle");
  confirm.message = texts.text("profileDiscardBody");
  confirm.confirmLabel = texts.text("profileDiscard");
  confirm.cancelLabel = texts.text("profileKeepEditing");
  const bool discard = co_await env_.overlays.showConfirm(std::move(confirm));
  if (!self) co_return;
  asking_ = false;
  if (!discard) co_return;
  // Reverting before the pop leaves the body without unsaved changes, so another back() would
  // leave without asking again.
  body_.revert();
  if (pop_) pop_();
}

}  // namespace ravok::people
