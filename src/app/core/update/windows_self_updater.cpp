/*
 * Finds, downloads, verifies and hands over a new installer. start() asks the host what runs, then
 * launches a first check and a periodic one; runCheck() goes from feed to verified file and
 * records it in downloaded_. From there either readyTest() announces it once the window is shown,
 * or a waiting install() request starts it directly through runInstaller(). The flags ready_,
 * installWhenReady_ and setupRunning_ hold the stage between these calls. Since the updater can be
 * destroyed during any wait, its coroutines test a QPointer to themselves before touching members
 * again.
 */
#include "core/update/windows_self_updater.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <stdexcept>

#include "core/base/task.h"
#include "core/storage/storage_paths.h"
#include "core/update/installer_check.h"

namespace ravok::update {
namespace {

// A failure of a check step, carried as its text.
class CheckFailure : public std::runtime_error {
 public:
  explicit CheckFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString decodeUtf8(const QByteArray& bytes) {
  // Stateless makes a character cut off at the end an error instead of a remainder kept for later
  // input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  // Asked only after the conversion to QString, because decode() does its work when its result is
  // converted.
  if (decoder.hasError()) throw CheckFailure(QStringLiteral("the feed is not valid UTF-8"));
  return text;
}

QCoro::Task<void> nothing() { co_return; }

void removeQuietly(const QString& file) { QFile::remove(file); }

}  // namespace

WindowsSelfUpdater::WindowsSelfUpdater(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
  if (!parts_.clock) parts_.clock = &Clock::system();
  if (!parts_.installerCheck) parts_.installerCheck = installerVerifies;
}

WindowsSelfUpdater::~WindowsSelfUpdater() {
  if (parts_.native) parts_.native->onSetupEnded({});
}

// An updater is made even without a release key: state() then reports notStarted, and no check
// runs.
std::unique_ptr<WindowsSelfUpdater> WindowsSelfUpdater::forThisApp(lifecycle::WindowManager& window) {
  Parts parts;
  parts.config = WindowsUpdateConfig::forBuild();
  parts.notStarted = QStringLiteral("this build has no release key");
  parts.native = std::make_shared<ChannelWindowsUpdateNative>();
  parts.http = std::make_shared<IoUpdateHttp>(IoUpdateHttp::Options{});
  parts.downloadsFolder = [] { return QDir(storage::sharedStorageRoot()).filePath(QStringLiteral("updates")); };
  parts.shown = std::make_shared<WindowShown>(window);
  return std::make_unique<WindowsSelfUpdater>(std::move(parts));
}

QString WindowsSelfUpdater::folder() const { return parts_.downloadsFolder(); }

std::optional<QString> WindowsSelfUpdater::downloadedFile() const {
  return downloaded_ ? std::optional<QString>(downloaded_->file) : std::nullopt;
}

QCoro::Task<void> WindowsSelfUpdater::start(Listener listener) {
  listener_ = std::move(listener);
  // An empty listener removes the host's handler and starts no check.
  if (!listener_) {
    parts_.native->onSetupEnded({});
    co_return;
  }
  QPointer<WindowsSelfUpdater> self(this);
  // Registered before the first wait, so that a notice arriving while the host is being asked is
  // not lost.
  parts_.native->onSetupEnded([self](int code) {
    if (self) self->setupEnded(code);
  });
  try {
    QVariantMap answer = co_await parts_.native->state();
    if (!self) co_return;
    runnerState_ = std::move(answer);
  } catch (...) {
    if (!self) co_return;
    // With an empty map a check stops at the unknown running version, before any request is sent.
    runnerState_.clear();
    lastError_ = QStringLiteral("the runner did not say what runs: ") + describeException(std::current_exception());
  }
  if (!parts_.config) co_return;
  // A second start() must not connect again, or each window change would call readyTest twice.
  if (!listening_) {
    listening_ = true;
    connect(parts_.shown.get(), &WindowShown::changed, this, [this] { readyTest(); });
  }
  // Must come before the check, which writes files of the same names.
  clearOldDownloads();
  runDetached(QStringLiteral("update check"), check());
  periodic_ =
      parts_.clock->periodic(parts_.checkInterval, [this] { runDetached(QStringLiteral("update check"), check()); });
}

void WindowsSelfUpdater::clearOldDownloads() {
  const QDir dir(folder());
  if (!dir.exists()) return;
  // Matches "setup-1.3.0.exe" and its ".part" file, but not "setup.log".
  for (const QString& name : dir.entryList({QStringLiteral("setup-*")}, QDir::Files | QDir::Hidden | QDir::System)) {
    removeQuietly(dir.filePath(name));
  }
}

QCoro::Task<void> WindowsSelfUpdater::check() {
  // While a check is in flight the call always goes on to check_. Otherwise nothing is fetched
  // when there is no config, an installer is already waiting or Setup runs.
  if (!check_.inFlight() && (!parts_.config || downloaded_ || setupRunning_)) return nothing();
  return check_.run([this] { return runCheck(); });
}

QCoro::Task<void> WindowsSelfUpdater::runCheck() {
  QPointer<WindowsSelfUpdater> self(this);
  // Set at the start, so a failed check counts as the last one too.
  lastCheckMs_ = parts_.clock->nowMs();
  const QString key = parts_.config->releasePublicKey;
  try {
    const QVariant running = runnerState_.value(QStringLiteral("runningVersion"));
    if (running.typeId() != QMetaType::QString) throw CheckFailure(QStringLiteral("the running version is not known"));
    const QString runningVersion = running.toString();

    const QByteArray document = co_await parts_.http->read(parts_.config->feed, kFeedLimitBytes);
    if (!self) co_return;
    // Verified before decoding and parsing, so that only signed bytes reach the parser.
    const std::optional<QByteArray> feed = signedFeed(document, key);
    if (!feed) throw CheckFailure(QStringLiteral("the feed's signature does not verify"));
    const std::optional<FeedItem> chosen = newestAbove(readAppcast(decodeUtf8(*feed)), runningVersion);
    if (!chosen) {
      // Finding nothing newer is not an error, unless install() is waiting for a result; then
      // reportFailure sets the text again.
      lastError_.reset();
      if (installWhenReady_) reportFailure(QStringLiteral("nothing newer than ") + runningVersion);
      co_return;
    }
    // Set before the download, so state() names the version even if the download fails.
    version_ = chosen->shortVersionString;

    const QString dir = folder();
    if (!QDir().mkpath(dir)) throw CheckFailure(QStringLiteral("the folder %1 could not be made").arg(dir));
    // Version 1.3.0 gives "setup-1.3.0.exe". newestAbove lets through only characters that cannot
    // form a path.
    const QString file =
        QDir(dir).filePath(QStringLiteral("setup-") + chosen->shortVersionString + QStringLiteral(".exe"));
    const QUrl address(chosen->url);
    co_await parts_.http->download(address, file, chosen->length);
    if (!self) co_return;
    const bool verified = co_await parts_.installerCheck(file, *chosen, key);
    if (!self) co_return;
    if (!verified) {
      removeQuietly(file);
      throw CheckFailure(QStringLiteral("the installer's signature does not verify"));
    }
    lastError_.reset();
    // Set only after verification, so a filled downloaded_ always names a file that passed the
    // check once.
    downloaded_ = Downloaded{file, *chosen};
    if (installWhenReady_) {
      // Cleared first, since the request is now being served; "ready" is not announced on this
      // path.
      installWhenReady_ = false;
      const std::optional<QString> failure = co_await runInstaller();
      if (self && failure) reportFailure(*failure);
    } else {
      readyTest();
    }
  } catch (...) {
    if (!self) co_return;
    const QString text = describeException(std::current_exception());
    lastError_ = text;
    if (installWhenReady_) reportFailure(text);
  }
}

void WindowsSelfUpdater::readyTest() {
  // Called after a download and on each window change. ready_ keeps the same installer from being
  // announced twice.
  if (!downloaded_ || ready_ || setupRunning_ || !parts_.shown->value()) return;
  // Set before the listener runs, because the listener may call install() or later(), which clear
  // it.
  ready_ = true;
  if (listener_) listener_(QStringLiteral("ready"), downloaded_->item.shortVersionString);
}

void WindowsSelfUpdater::reportFailure(const QString& text) {
  installWhenReady_ = false;
  lastError_ = text;
  if (listener_) listener_(QStringLiteral("failed"), text);
}

void WindowsSelfUpdater::forgetDownload() {
  if (!downloaded_) return;
  // Copied out first, as reset() destroys the string that holds the path.
  const QString file = downloaded_->file;
  downloaded_.reset();
  removeQuietly(file);
}

// True means the installation is under way, not that Setup has started. Without a download the
// request is remembered and a later failure arrives as a "failed" event; a failure in the direct
// path gives false and is left in lastError_.
QCoro::Task<bool> WindowsSelfUpdater::install() {
  if (!parts_.config) co_return false;
  if (setupRunning_) co_return true;
  if (!downloaded_) {
    // Set before check(), so that a check already in flight sees it when its download is done.
    installWhenReady_ = true;
    runDetached(QStringLiteral("update check"), check());
    co_return true;
  }
  ready_ = false;
  QPointer<WindowsSelfUpdater> self(this);
  const std::optional<QString> failure = co_await runInstaller();
  if (!self) co_return false;
  if (failure) {
    lastError_ = *failure;
    co_return false;
  }
  co_return true;
}

// Needs a filled downloaded_. An empty result means that Setup runs, or that the updater is gone,
// so callers test their pointer first.
QCoro::Task<std::optional<QString>> WindowsSelfUpdater::runInstaller() {
  QPointer<WindowsSelfUpdater> self(this);
  // A copy, because later() may drop the download during the waits below.
  const Downloaded installer = *downloaded_;
  bool verified = false;
  try {
    // Checked again right before the hand-over: the file may have changed on disk since.
    verified = co_await parts_.installerCheck(installer.file, installer.item, parts_.config->releasePublicKey);
  } catch (...) {
    verified = false;
  }
  if (!self) co_return std::nullopt;
  std::optional<QString> failure;
  if (verified) {
    const QString log = QDir(QFileInfo(installer.file).absolutePath()).filePath(QStringLiteral("setup.log"));
    failure = co_await parts_.native->install(installer.file, parts_.config->releaseSignerRequired, log);
    if (!self) co_return std::nullopt;
  } else {
    failure = QStringLiteral("the installer's signature does not verify");
  }
  if (failure) {
    // Dropped so that the next check can fetch it anew; check() does nothing while a download is
    // held.
    forgetDownload();
  } else {
    setupRunning_ = true;
  }
  co_return failure;
}

// Reported as a failure whatever the code, even 0, because the app was not replaced while it ran.
void WindowsSelfUpdater::setupEnded(int code) {
  setupRunning_ = false;
  forgetDownload();
  reportFailure(QStringLiteral("Setup ended (%1) with Ravok still running").arg(code));
}

QCoro::Task<void> WindowsSelfUpdater::later() {
  ready_ = false;
  forgetDownload();
  co_return;
}

QCoro::Task<QVariantMap> WindowsSelfUpdater::state() {
  QVariantMap map;
  const bool configured = parts_.config.has_value();
  map.insert(QStringLiteral("available"), configured);
  map.insert(QStringLiteral("notStarted"), configured ? QVariant() : QVariant(parts_.notStarted));
  map.insert(QStringLiteral("feed"), configured ? QVariant(parts_.config->feed.toString()) : QVariant());
  // Inserted before the updater's own flags, so a host key such as "ready" cannot hide the value
  // set below.
  for (auto it = runnerState_.begin(); it != runnerState_.end(); ++it) map.insert(it.key(), it.value());
  map.insert(QStringLiteral("ready"), ready_);
  map.insert(QStringLiteral("downloaded"), downloaded_.has_value());
  map.insert(QStringLiteral("version"), version_ ? QVariant(*version_) : QVariant());
  map.insert(QStringLiteral("lastCheck"), lastCheckMs_ ? QVariant(*lastCheckMs_) : QVariant());
  map.insert(QStringLiteral("checking"), check_.inFlight());
  map.insert(QStringLiteral("setupRunning"), setupRunning_);
  map.insert(QStringLiteral("lastError"), lastError_ ? QVariant(*lastError_) : QVariant());
  co_return map;
}

}  // namespace ravok::update
