#include "features/notifications/linux/freedesktop_notifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <stdexcept>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include "core/base/log.h"
#include "core/media/private_files.h"
#include "core/storage/storage_paths.h"
#include "features/notifications/notifications_log.h"

namespace ravok::notifications {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
const QString kInlineReply = QStringLiteral("inline-reply");
const QString kIdsFile = QStringLiteral("ids.json");
const QString kSpareFile = QStringLiteral(".ids.json.spare");
constexpr int kCallTimeoutMs = 5000;
constexpr int kPictureSide = 128;

QString bodyOf(const QString& body, const std::optional<QString>& subtitle, bool markup) {
  QString text = body;
  if (subtitle) text += QLatin1Char('\n') + *subtitle;
  return markup ? text.toHtmlEscaped() : text;
}

QDBusMessage method(const QString& name) {
  return QDBusMessage::createMethodCall(kFreedesktopService, kFreedesktopPath, kInterface, name);
}

// The reply; a D-Bus error (no server within the time, a refusal) throws with its message.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message) {
  QDBusPendingCall pending = bus.asyncCall(message, kCallTimeoutMs);
  QDBusPendingCallWatcher watcher(pending);
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  QDBusMessage reply = pending.reply();
  if (reply.type() == QDBusMessage::ErrorMessage) {
    throw std::runtime_error((reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
  }
  co_return reply;
}

// The one thread that writes id maps, in the order they are handed over: an atomic write ends in
// a flush to the disk, which would stall the window for every toast whose payloads changed.
QThreadPool& idWrites() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    return p;
  }();
  return *pool;
}

// The map is handed over while the main thread is still at the toast's last steps. Woken as an
// ordinary thread, the writer takes the main thread's core there and then and keeps it for the
// file's creation and the write until the flush puts it to sleep: up to half a millisecond on a
// busy machine, each time a toast offers a reply to a newer message. As a batch thread it keeps
// its full share of the processor (nothing starves it while it holds the file system's journal)
// but waits for the main thread to sleep, or for the next tick, instead of cutting in. The write,
// its order and its flush stay as they are.
void writeWithoutCuttingIn() {
#ifdef SCHED_BATCH
  thread_local const bool batch = [] {
    const sched_param none{};
    return pthread_setschedparam(pthread_self(), SCHED_BATCH, &none) == 0;
  }();
  Q_UNUSED(batch);
#endif
}

[[noreturn]] void failWith(const char* what, const QByteArray& path) {
  throw std::runtime_error(std::string(what) + " " + path.toStdString() + ": " + std::strerror(errno));
}

// Writes `bytes` as the folder's map, atomically and flushed like any private file, but through a
// spare that the two names trade: the spare is written in place and flushed, then swapped with the
// map in one step, which leaves the spare holding the map before. A new file for each write, and
// the old one's removal, cost the file system an inode taken and one given back each time: on a
// busy machine that work competed with the next toast's own, as a toast that offers a reply to a
// newer message rewrites the map. The map itself is never written in place: it is whole at every
// moment, the old one or the new one, as before, and only the spare is ever half written. The
// flush before the swap stays, as without it a crash could leave the swapped-in map empty. Where
// the file system cannot swap two names, the spare is renamed over the map instead.
void writeIdMap(const QString& folder, const QByteArray& bytes) {
  const QByteArray map = QFile::encodeName(QDir(folder).filePath(kIdsFile));
  const QByteArray spare = QFile::encodeName(QDir(folder).filePath(kSpareFile));
  const int fd = ::open(spare.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) failWith("cannot open", spare);
  try {
    if (::fchmod(fd, 0600) != 0) failWith("cannot make private", spare);
    for (qsizetype done = 0; done < bytes.size();) {
      const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failWith("cannot write", spare);
      done += n;
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0) failWith("cannot write", spare);
    if (::fsync(fd) != 0) failWith("cannot flush", spare);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (::renameat2(AT_FDCWD, spare.constData(), AT_FDCWD, map.constData(), RENAME_EXCHANGE) == 0) return;
  // No map yet, or no swap on this file system.
  if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) failWith("cannot swap", spare);
  if (::rename(spare.constData(), map.constData()) != 0) failWith("cannot rename", spare);
}

}  // namespace

// The newest map waiting to be written; a write takes whatever is newest when it begins.
struct FreedesktopNotifications::IdsFile {
  QMutex lock;
  QByteArray newest;
  bool queued = false;
};

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString folder, QObject* parent)
    : FreedesktopNotifications([bus] { return bus; }, std::move(folder), parent) {
  this->bus();
}

FreedesktopNotifications::FreedesktopNotifications(std::function<QDBusConnection()> bus, QString folder,
                                                   QObject* parent)
    : DesktopNotifications(parent),
      connectBus_(std::move(bus)),
      folder_(std::move(folder)),
      ids_(std::make_shared<IdsFile>()) {
  // Quitting can end the process before the services are taken down: the last map handed over is
  // on the disk before the loop ends, so the next run still replaces the toasts drawn just before.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    connect(application, &QCoreApplication::aboutToQuit, this, [] { idWrites().waitForDone(); });
  }
  load();
}

QDBusConnection& FreedesktopNotifications::bus() {
  if (bus_) return *bus_;
  bus_.emplace(connectBus_());
  bus_->connect(kFreedesktopService, kFreedesktopPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
  bus_->connect(kFreedesktopService, kFreedesktopPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
  bus_->connect(kFreedesktopService, kFreedesktopPath, kInterface, QStringLiteral("NotificationReplied"), this,
                SLOT(onReplied(uint, QString)));
  return *bus_;
}

// What was handed over is on the disk before the service goes.
FreedesktopNotifications::~FreedesktopNotifications() { idWrites().waitForDone(); }

QCoro::Task<QStringList> FreedesktopNotifications::capabilities() {
  if (capabilities_) co_return QStringList(*capabilities_);
  QPointer<FreedesktopNotifications> self(this);
  const QDBusMessage reply = co_await call(bus(), method(QStringLiteral("GetCapabilities")));
  const QStringList listed = reply.arguments().value(0).toStringList();
  if (self) capabilities_ = listed;
  co_return listed;
}

QString FreedesktopNotifications::picture(quint32 id, const QString& source) {
  if (source.isEmpty()) return {};
  QFile file(source);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const size_t key = qHash(bytes);
  const auto before = rendered_.constFind(id);
  if (before != rendered_.constEnd() && before->source == source && before->key == key &&
      QFileInfo::exists(before->path)) {
    return before->path;
  }
  rendered_.remove(id);
  QImage image = QImage::fromData(bytes);
  if (image.isNull()) return {};
  const int side = std::min(image.width(), image.height());
  image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
              .scaled(kPictureSide, kPictureSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage round(kPictureSide, kPictureSide, QImage::Format_ARGB32_Premultiplied);
  round.fill(Qt::transparent);
  {
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, kPictureSide, kPictureSide);
    painter.setClipPath(circle);
    painter.drawImage(0, 0, image);
  }
  try {
    const QString folder = QDir(folder_).filePath(QStringLiteral("pictures"));
    storage::createPrivateFolder(folder_);
    storage::createPrivateFolder(folder);
    const QString path = QDir(folder).filePath(QString::number(id) + QStringLiteral(".png"));
    media::writeFileAtomicallyWith(path, [&round](QFile& file) {
      if (!round.save(&file, "PNG")) throw std::runtime_error("the picture could not be written");
    });
    rendered_.insert(id, Rendered{source, key, path});
    return path;
  } catch (const std::exception& e) {
    log::failure(logCategory(), QStringLiteral("writing a toast's picture"), QString::fromUtf8(e.what()));
    return {};
  }
}

QCoro::Task<uint> FreedesktopNotifications::notify(const DesktopToast& toast, uint replaces, bool quiet) {
  QPointer<FreedesktopNotifications> self(this);
  const QStringList listed = co_await capabilities();
  if (!self) throw std::runtime_error("the notification service is gone");
  QStringList actions{kDefaultAction, toast.title};
  for (const ToastButton& button : toast.buttons) actions << button.payload << button.label;
  QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("com.ravok.chatapp")}};
  if (toast.reply && listed.contains(kInlineReply)) {
    actions << kInlineReply << toast.reply->label;
    hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), toast.reply->label);
  }
  const QString image = picture(toast.id, toast.picturePath);
  if (!image.isEmpty()) hints.insert(QStringLiteral("image-path"), image);
  if (quiet || toast.quiet) hints.insert(QStringLiteral("suppress-sound"), true);
  if (!toast.category.isEmpty()) hints.insert(QStringLiteral("category"), toast.category);
  if (toast.urgent) hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
  QDBusMessage message = method(QStringLiteral("Notify"));
  message << QStringLiteral("Ravok") << replaces << QString() << toast.title
          << bodyOf(toast.body, toast.subtitle, listed.contains(QStringLiteral("body-markup"))) << actions << hints
          << int(-1);
  const QDBusMessage reply = co_await call(bus(), message);
  co_return reply.arguments().value(0).toUInt();
}

QCoro::Task<void> FreedesktopNotifications::show(DesktopToast toast) {
  QPointer<FreedesktopNotifications> self(this);
  auto wait = gate_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  if (!self) co_return;
  const uint replaces = drawn_.value(toast.id).serverId;
  const uint serverId = co_await notify(toast, replaces, false);
  if (!self) co_return;
  Drawn drawn{serverId, toast.launchPayload, {}, toast.reply ? toast.reply->payload : QString()};
  for (const ToastButton& button : std::as_const(toast.buttons)) drawn.buttons << button.payload;
  if (replaces != 0 && replaces != serverId) drawnHere_.remove(replaces);
  // A toast replaced in place with the same payloads leaves the file as it is.
  const bool changed = drawn_.value(toast.id) != drawn;
  drawn_.insert(toast.id, drawn);
  drawnHere_.insert(serverId);
  shown_.insert(toast.id);
  last_.insert(toast.id, std::move(toast));
  if (changed) save();
}

QCoro::Task<bool> FreedesktopNotifications::update(quint32 id, QString title, QString body, QString subtitle) {
  QPointer<FreedesktopNotifications> self(this);
  auto wait = gate_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  if (!self || !shown_.contains(id) || !last_.contains(id)) co_return false;
  DesktopToast toast = last_.value(id);
  toast.title = title;
  toast.body = body;
  toast.subtitle = subtitle.isEmpty() ? std::nullopt : std::optional<QString>(subtitle);
  const uint serverId = drawn_.value(id).serverId;
  uint answered = 0;
  try {
    answered = co_await notify(toast, serverId, true);
  } catch (const std::exception&) {
    co_return false;
  }
  if (!self) co_return false;
  if (answered != serverId) {
    // The server drew it afresh under a new id (it had dropped the old one unannounced): the new
    // toast is ours to replace and close.
    drawnHere_.remove(serverId);
    drawnHere_.insert(answered);
    drawn_[id].serverId = answered;
    save();
  }
  last_.insert(id, std::move(toast));
  co_return true;
}

QCoro::Task<void> FreedesktopNotifications::close(uint serverId) {
  QDBusMessage message = method(QStringLiteral("CloseNotification"));
  message << serverId;
  co_await call(bus(), message);
}

QCoro::Task<void> FreedesktopNotifications::cancel(quint32 id) {
  QPointer<FreedesktopNotifications> self(this);
  auto wait = gate_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  if (!self || !drawn_.contains(id)) co_return;
  const uint serverId = drawn_.value(id).serverId;
  drawn_.remove(id);
  shown_.remove(id);
  last_.remove(id);
  save();
  co_await close(serverId);
}

QCoro::Task<void> FreedesktopNotifications::cancelAll() {
  auto wait = gate_.wait();
  const SerialGate::Turn turn = co_await std::move(wait);
  const QHash<quint32, Drawn> drawn = std::exchange(drawn_, {});
  shown_.clear();
  last_.clear();
  save();
  // Sign-out goes on to erase the account's files: the emptied map is written first.
  QFuture<void> written = lastWrite_;
  co_await written;
  rendered_.clear();
  QDir(QDir(folder_).filePath(QStringLiteral("pictures"))).removeRecursively();
  QPointer<FreedesktopNotifications> self(this);
  std::optional<std::string> failed;
  for (const Drawn& toast : drawn) {
    try {
      co_await close(toast.serverId);
    } catch (const std::exception& e) {
      if (!failed) failed = e.what();
    }
    if (!self) co_return;
  }
  if (failed) throw std::runtime_error(*failed);
}

std::optional<quint32> FreedesktopNotifications::ourId(uint serverId) const {
  if (!drawnHere_.contains(serverId)) return std::nullopt;
  for (auto it = drawn_.cbegin(); it != drawn_.cend(); ++it) {
    if (it->serverId == serverId) return it.key();
  }
  return std::nullopt;
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString& action) {
  const std::optional<quint32> id = ourId(serverId);
  if (!id || action == kInlineReply) return;
  const Drawn drawn = drawn_.value(*id);
  ToastActivation activation;
  if (action == kDefaultAction) {
    activation.payload = drawn.launch;
  } else if (drawn.buttons.contains(action)) {
    activation.payload = action;
    activation.button = true;
    activation.actionId = action;
  } else {
    return;
  }
  emit activated(activation);
}

void FreedesktopNotifications::onReplied(uint serverId, const QString& text) {
  const std::optional<quint32> id = ourId(serverId);
  if (!id || drawn_.value(*id).reply.isEmpty()) return;
  ToastActivation activation;
  activation.payload = drawn_.value(*id).reply;
  activation.button = true;
  activation.actionId = kInlineReply;
  activation.input.insert(QStringLiteral("reply"), text);
  emit activated(activation);
}

void FreedesktopNotifications::onClosed(uint serverId, uint) {
  const std::optional<quint32> id = ourId(serverId);
  if (!id) return;
  shown_.remove(*id);
  last_.remove(*id);
  drawn_.remove(*id);
  drawnHere_.remove(serverId);
  save();
}

void FreedesktopNotifications::load() {
  idWrites().waitForDone();  // a map still being written by a service of this process
  QFile file(QDir(folder_).filePath(kIdsFile));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QJsonObject ids = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = ids.begin(); it != ids.end(); ++it) {
    bool ok = false;
    const quint32 id = it.key().toUInt(&ok);
    const QJsonObject row = it.value().toObject();
    const uint serverId = static_cast<uint>(row.value(QStringLiteral("server")).toInteger());
    if (!ok || serverId == 0) continue;
    Drawn drawn{
        serverId, row.value(QStringLiteral("launch")).toString(), {}, row.value(QStringLiteral("reply")).toString()};
    for (const QJsonValue& b : row.value(QStringLiteral("buttons")).toArray()) drawn.buttons << b.toString();
    drawn_.insert(id, drawn);
  }
}

void FreedesktopNotifications::save() {
  QJsonObject ids;
  for (auto it = drawn_.cbegin(); it != drawn_.cend(); ++it) {
    ids.insert(QString::number(it.key()),
               QJsonObject{{QStringLiteral("server"), qint64(it->serverId)},
                           {QStringLiteral("launch"), it->launch},
                           {QStringLiteral("buttons"), QJsonArray::fromStringList(it->buttons)},
                           {QStringLiteral("reply"), it->reply}});
  }
  {
    const QMutexLocker locked(&ids_->lock);
    ids_->newest = QJsonDocument(ids).toJson(QJsonDocument::Compact);
    if (ids_->queued) return;
    ids_->queued = true;
  }
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  lastWrite_ = done->future();
  idWrites().start([state = ids_, folder = folder_, done] {
    writeWithoutCuttingIn();
    QByteArray bytes;
    {
      const QMutexLocker locked(&state->lock);
      bytes = state->newest;
      state->queued = false;
    }
    try {
      storage::createPrivateFolder(folder);
      writeIdMap(folder, bytes);
    } catch (const std::exception& e) {
      log::failure(logCategory(), QStringLiteral("keeping the toasts' ids"), QString::fromUtf8(e.what()));
    }
    done->finish();
  });
}

}  // namespace ravok::notifications
