/*
 * Drives the device list and the device picker: both hold the data, build rows on demand in the
 * current language and emit changed() when anything shown may differ. The list loads through
 * runLoad() and signs a device out through runTap(), which asks first and then reloads. The picker
 * repeats a refused sign-in through its own cubit and reads the outcome in onState(). The list's
 * coroutines can outlive their view model, so after each wait they check a QPointer before
 * touching members.
 */
#include "features/account/device_view_models.h"

#include "core/base/task.h"
#include "features/account/device_rows.h"
#include "features/account/refusal_placement.h"

namespace ravok::account {

QVariantMap deviceRowView(const network::DeviceRow& device, const l10n::AppLocalizations& texts) {
  return QVariantMap{{"id", device.id},
                     {"title", platformLabel(device.platform, texts)},
                     {"subtitle", deviceSubtitle(device, texts)},
                     {"icon", platformIcon(device.platform)},
                     {"current", device.isCurrent}};
}

// On the page path only the arguments travel with the route; service and enter are used for the
// dialog alone. The dialog path keeps the view model in this coroutine's frame, so it lives until
// the awaited sheet completes.
QCoro::Task<void> showDevicePicker(AccountViewEnv env, AccountService& service, SessionEntry enter,
                                   navigation::DevicePickerArgs args, bool desktopSurfaces) {
  if (!desktopSurfaces) {
    env.navigation.push(QStringLiteral("/auth/devices"), QVariant::fromValue(args));
    co_return;
  }
  design::OverlayPresenter& overlays = env.overlays;
  // The cancel callback is empty here, so cancel() only emits cancelled() and the dialog's view
  // has to react to that signal.
  const design::SurfaceModel<DevicePickerViewModel> model(new DevicePickerViewModel(
      std::move(env), service, std::move(enter), std::move(args), true, std::function<void()>()));
  design::SheetSpec overlay;
  overlay.content.url = QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Account/DevicePickerBody.qml"));
  overlay.content.properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(model.get()));
  overlay.barrierDismissible = false;
  overlay.maxWidth = 480;
  overlay.scrollable = false;
  co_await overlays.showAdaptiveSheet(std::move(overlay));
}

// Device list ----------------------------------------------------------------------------------

DeviceListViewModel::DeviceListViewModel(AccountViewEnv env, DeviceService& devices, std::function<void()> signOut,
                                         QObject* parent)
    : QObject(parent), env_(std::move(env)), devices_(devices), signOut_(std::move(signOut)) {
  // A language change only needs the signal: the texts are not stored but built again when the
  // views read the properties.
  connect(&env_.translations, &l10n::Translations::changed, this, &DeviceListViewModel::changed);
}

QString DeviceListViewModel::countLine() const {
  if (!listing_) return {};
  const auto texts = env_.texts();
  // Both places are filled in one arg() call, so a percent sign in the phrase is not taken for
  // another placeholder.
  return texts.text("accountDevicesSignedIn")
      .arg(QString::number(listing_->devices.size()), texts.count("accountDevicesPhrase", int(listing_->limit)));
}

QVariantList DeviceListViewModel::rows() const {
  QVariantList rows;
  if (!listing_) return rows;
  const auto texts = env_.texts();
  for (const network::DeviceRow& device : listing_->devices) rows << deviceRowView(device, texts);
  return rows;
}

void DeviceListViewModel::setSigningOut(bool signingOut) {
  if (signingOut == signingOut_) return;
  signingOut_ = signingOut;
  emit changed();
}

void DeviceListViewModel::load() { runDetached(QStringLiteral("load devices"), runLoad()); }

void DeviceListViewModel::tapDevice(qint64 id) {
  if (busy()) return;
  runDetached(QStringLiteral("sign a device out"), runTap(id));
}

// Each load takes a new generation number, and only the newest may publish. If load 2 starts while
// load 1 waits, the answer of load 1 finds 2 in loadGeneration_ and is dropped, and loading_ stays
// true until load 2 ends. A failed load leaves listing_ alone, so earlier rows remain available
// beside failed_.
QCoro::Task<void> DeviceListViewModel::runLoad() {
  const quint64 generation = ++loadGeneration_;
  loading_ = true;
  failed_ = false;
  emit changed();
  QPointer<DeviceListViewModel> self(this);
  std::optional<network::DeviceListing> listing;
  try {
    listing = co_await devices_.listMyDevices();
  } catch (...) {
  }
  // self is tested first, because reading loadGeneration_ of a destroyed view model would be
  // invalid.
  if (!self || generation != loadGeneration_) co_return;
  if (listing) {
    listing->devices = currentFirst(std::move(listing->devices));
    listing_ = std::move(listing);
  } else {
    failed_ = true;
  }
  loading_ = false;
  emit changed();
}

// Works on a copy of the row, since a load may replace listing_ while the question is open. An id
// that is no longer listed ends the call silently.
QCoro::Task<void> DeviceListViewModel::runTap(qint64 id) {
  if (!listing_) co_return;
  std::optional<network::DeviceRow> device;
  for (const network::DeviceRow& d : listing_->devices) {
    if (d.id == id) device = d;
  }
  if (!device) co_return;
  QPointer<DeviceListViewModel> self(this);
  design::OverlayPresenter& overlays = env_.overlays;
  const auto texts = env_.texts();
  if (device->isCurrent) {
    design::ConfirmSpec overlay;
    overlay.message = texts.text("accountEraseBody") + QStringLiteral("\n\n") + texts.text("accountEraseAgain");
    overlay.confirmLabel = texts.text("accountEraseTitle");
    overlay.title = texts.text("accountEraseTitle");
    overlay.cancelLabel = texts.text("accountCancel");
    const bool confirmed = co_await overlays.showConfirm(std::move(overlay));
    // The view model may have gone while the question was open; signOut_ is a member, so self is
    // tested before it.
    if (confirmed && self && signOut_) signOut_();
    co_return;
  }
  if (revoking_) co_return;
  const QString platform = platformLabel(device->platform, texts);
  const QString date = formatAddedDate(device->createdAt, texts.localeName());
  // The detailed sentence needs both platform and date; if either is blank, the plain one avoids a
  // gap in the text.
  const QString first = !platform.trimmed().isEmpty() && !date.trimmed().isEmpty()
                            ? texts.text("accountRevokeOtherBody").arg(platform, date)
                            : texts.text("accountRevokeOtherBodyPlain");
  design::ConfirmSpec overlay;
  overlay.message = first + QStringLiteral("\n\n") + texts.text("accountRevokeWarning");
  overlay.confirmLabel = texts.text("accountSignOutDevice");
  overlay.title = texts.text("accountRevokeOtherTitle");
  overlay.cancelLabel = texts.text("accountCancel");
  const bool confirmed = co_await overlays.showConfirm(std::move(overlay));
  // Checked again after the wait, because busy() stays false while a question is open. If two
  // questions are confirmed, the second stops here while the first deletion is still running.
  if (!confirmed || !self || revoking_) co_return;
  revoking_ = true;
  emit changed();
  bool revoked = false;
  try {
    co_await devices_.deleteDevice(id);
    revoked = true;
  } catch (...) {
  }
  if (!self) co_return;
  if (!revoked) overlays.showToast(texts.text("accountRevokeFailed"), true, QString());
  // Cleared before the reload, so the list is no longer busy from this deletion while it loads.
  revoking_ = false;
  emit changed();
  if (revoked) overlays.showToast(texts.text("accountRevoked").arg(platform, date), false, QString());
  // Reloads after failure as well as success, so the rows follow what the service reports and not
  // a local guess.
  co_await runLoad();
}

// Device picker --------------------------------------------------------------------------------

DevicePickerViewModel::DevicePickerViewModel(AccountViewEnv env, AccountService& service, SessionEntry enter,
                                             navigation::DevicePickerArgs args, bool inDialog,
                                             std::function<void()> onCancel, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      cubit_(service, std::move(enter)),
      args_(std::move(args)),
      inDialog_(inDialog),
      onCancel_(std::move(onCancel)) {
  // rows() shows args_.devices as stored, so the order is set here and again in onState() when the
  // service sends a new list.
  args_.devices = sortedByAge(std::move(args_.devices));
  connect(&cubit_, &StateHolderBase::stateChanged, this, &DevicePickerViewModel::onState);
  connect(&env_.translations, &l10n::Translations::changed, this, &DevicePickerViewModel::changed);
}

// Closes the cubit while all other members still exist, before their destruction begins.
DevicePickerViewModel::~DevicePickerViewModel() { cubit_.close(); }

QString DevicePickerViewModel::intro() const { return env_.texts().count("accountPickerIntro", int(args_.limit)); }

// errorId_ keeps the text's id and not the text, so the line follows a language change.
QString DevicePickerViewModel::errorLine() const { return errorId_ ? env_.texts().text(errorId_) : QString(); }

QVariantList DevicePickerViewModel::rows() const {
  QVariantList rows;
  const auto texts = env_.texts();
  for (const network::DeviceRow& device : args_.devices) {
    QVariantMap row = deviceRowView(device, texts);
    row.insert("current", false);  // the picker never marks this device
    rows << row;
  }
  return rows;
}

// Ignored during a request, so the marked row stays the one that request was sent for.
void DevicePickerViewModel::choose(qint64 id) {
  if (inflight()) return;
  chosen_ = id;
  emit changed();
}

void DevicePickerViewModel::retry() {
  // canSignOut() also guarantees that chosen_ holds a value, which the dereference below relies
  // on.
  if (!canSignOut()) return;
  runDetached(QStringLiteral("sign in over a device"), cubit_.submit(args_.email, args_.password, *chosen_));
}

void DevicePickerViewModel::cancel() {
  if (inflight()) return;
  emit cancelled();
  // Deferred to the next loop turn because the callback may destroy this view model, which must
  // not happen while its handler runs.
  if (onCancel_) later(this, onCancel_);
}

// Signals every state change, then handles the failure of each attempt once. While attempt 3 is in
// flight nothing more happens; when it fails, seenAttempt_ becomes 3, and further changes of
// attempt 3 show no second toast and do not clear a new choice.
void DevicePickerViewModel::onState() {
  const LoginState& state = cubit_.state();
  emit changed();
  if (state.attempt == seenAttempt_ || state.inflight || !state.failure) return;
  seenAttempt_ = state.attempt;
  const AuthFailure& failure = *state.failure;
  // Without a code the list, the choice and the error line stay as they are, so the same device
  // can be tried again.
  if (!failure.code) {
    env_.toast("accountReachToast", true);
    return;
  }
  // Both codes are handled as a sign that the shown list is out of date. An "active_devices" array
  // replaces it, skipping entries that are no objects; without an array the old list stays.
  if (failure.hasCode("REVOKE_DEVICE_INVALID") || failure.hasCode("DEVICE_LIMIT_REACHED")) {
    const QJsonValue active = failure.details.value(QStringLiteral("active_devices"));
    if (active.isArray()) {
      QList<network::DeviceRow> devices;
      for (const QJsonValue& entry : active.toArray()) {
        if (entry.isObject()) devices << network::DeviceRow::fromJson(entry.toObject());
      }
      args_.devices = sortedByAge(std::move(devices));
    }
    if (failure.details.value(QStringLiteral("limit")).isDouble()) {
      // A number outside the range of detailInt() keeps the previous limit.
      args_.limit = failure.detailInt(QStringLiteral("limit")).value_or(args_.limit);
    }
    // Dropping the choice makes canSignOut() false, so the user has to pick from the updated list
    // before retrying. Other codes keep the choice.
    chosen_.reset();
    errorId_ = "accountPickerAlreadyOut";
  } else {
    errorId_ = "accountSomethingWentWrong";
  }
  // The signal at the top went out before the list, limit and error line changed, so the views
  // need this second one.
  emit changed();
}

void DeviceListViewModel::back() { env_.backLater(this); }

void DevicePickerViewModel::back() { env_.backLater(this); }

}  // namespace ravok::account
