/*
 * Holds both ends of the link between a later start and the running instance. LinuxProcessOps
 * takes the lock file as its mutex, connects to the instance's socket, learns the process behind
 * it and sends frames; InstanceServer accepts connections and turns frames into handler calls. A
 * frame is a kind byte, four length bytes and the payload, and SendFrame and read must agree on
 * it. FindMainWindow has to succeed before anything can be sent or the process opened, and
 * OpenWindowProcess comes before reading its path or waiting for it.
 */
#include "linux/instance_link.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cstring>

#include "core/text_convert.h"

namespace ravok::host {
namespace {

// Largest payload the server takes, not counting the five header bytes.
constexpr int kMaxFrame = 64 * 1024;
// Stands for the connection in socket_. The methods that receive a WindowId ignore it and use
// socket_, so it only has to differ from 0, the value for nothing found.
constexpr ProcessOps::WindowId kSocketWindow = 1;

QString RuntimeFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  QDir().mkpath(dir);
  return dir;
}

// Empty when the link cannot be read; callers take that as an unknown program.
QString ExeOf(pid_t pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }

std::optional<ucred> PeerCredentials(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
  return cred;
}

}  // namespace

QString InstanceLockPath() { return RuntimeFolder() + QStringLiteral("/com.ravok.chatapp.one-copy.lock"); }
QString InstanceSocketPath() { return RuntimeFolder() + QStringLiteral("/com.ravok.chatapp.one-copy.sock"); }

LinuxProcessOps::LinuxProcessOps() = default;

LinuxProcessOps::~LinuxProcessOps() {
  CloseProcess();
  if (socket_ >= 0) close(socket_);
}

ProcessOps::MutexCreation LinuxProcessOps::CreateInstanceMutex() {
  lock_ = std::make_unique<QLockFile>(InstanceLockPath());
  // A held lock is never stale by age: only a dead owner gives it up.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return {true, MutexError::None};
  // When another process holds the lock, lock_ is kept so that WaitForMutex can try again. The
  // other failures drop it, and WaitForMutex then answers Failed.
  switch (lock_->error()) {
    case QLockFile::LockFailedError:
      return {true, MutexError::AlreadyExists};
    case QLockFile::PermissionError:
      lock_.reset();
      return {false, MutexError::AccessDenied};
    default:
      lock_.reset();
      return {false, MutexError::Other};
  }
}

ProcessOps::WaitResult LinuxProcessOps::WaitForMutex(uint32_t ms) {
  if (!lock_) return WaitResult::Failed;
  return lock_->tryLock(int(ms)) ? WaitResult::Acquired : WaitResult::Timeout;
}

void LinuxProcessOps::Sleep(uint32_t ms) { QThread::msleep(ms); }

// Keeps the lock object, so the lock can be taken again; CloseMutex destroys it, which also
// releases a lock still held.
void LinuxProcessOps::ReleaseMutex() {
  if (lock_) lock_->unlock();
}

void LinuxProcessOps::CloseMutex() { lock_.reset(); }

ProcessOps::WindowId LinuxProcessOps::FindMainWindow() {
  // A plain socket: a later start has no Qt event loop, and needs none for one short frame.
  const QByteArray path = QFile::encodeName(InstanceSocketPath());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Refusing an equal length keeps one zero byte after the path, which the zeroed address already
  // holds.
  if (size_t(path.size()) >= sizeof address.sun_path) return 0;
  memcpy(address.sun_path, path.constData(), size_t(path.size()));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return 0;
  }
  // The earlier connection is closed only once the new one stands, so a failed search leaves it in
  // place.
  if (socket_ >= 0) close(socket_);
  socket_ = fd;
  return kSocketWindow;
}

std::optional<std::u16string> LinuxProcessOps::OwnProgramPath() {
  const QString path = ExeOf(getpid());
  if (path.isEmpty()) return std::nullopt;
  return path.toStdU16String();
}

ProcessOps::OpenResult LinuxProcessOps::OpenWindowProcess(WindowId) {
  const auto cred = socket_ >= 0 ? PeerCredentials(socket_) : std::nullopt;
  if (!cred || cred->uid != getuid()) return OpenResult::Refused;
  // A pid can be given to a new process after its owner ends, while a pidfd stays with the process
  // it was opened for. ESRCH means that the peer had already gone.
  const int fd = int(syscall(SYS_pidfd_open, cred->pid, 0));
  if (fd < 0) return errno == ESRCH ? OpenResult::Ended : OpenResult::Refused;
  pidfd_ = fd;
  pid_ = cred->pid;
  return OpenResult::Opened;
}

// The path is looked up by pid, which could belong to another process by now. Finding the pidfd's
// process still running after the read shows that the pid was still its own.
std::optional<std::u16string> LinuxProcessOps::ProcessImagePath() {
  const QString path = ExeOf(pid_);
  // Read after the pidfd was opened: a process that ended meanwhile shows as ended on the pidfd.
  if (path.isEmpty() || WaitForProcess(0)) return std::nullopt;
  return path.toStdU16String();
}

bool LinuxProcessOps::SamePath(const std::u16string& a, const std::u16string& b) { return a == b; }

void LinuxProcessOps::SendFrame(char kind, const QByteArray& payload) {
  if (socket_ < 0) return;
  QByteArray frame;
  frame.append(kind);
  const quint32 size = quint32(payload.size());
  // The length goes lowest byte first: 300 is 0x12C and is sent as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) frame.append(char(size >> (8 * i)));
  frame.append(payload);
  for (qsizetype sent = 0; sent < frame.size();) {
    // send may take only part of the frame, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error here instead of a SIGPIPE that would end this process.
    const ssize_t n = send(socket_, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += n;
  }
}

void LinuxProcessOps::PostQuitCommand(WindowId) { SendFrame('Q', {}); }

// A pidfd turns readable when its process ends, so 0 ms just asks whether it has. With no process
// open the answer is true.
bool LinuxProcessOps::WaitForProcess(uint32_t ms) {
  if (pidfd_ < 0) return true;
  pollfd entry{pidfd_, POLLIN, 0};
  return poll(&entry, 1, int(ms)) > 0;
}

void LinuxProcessOps::TerminateProcess() {
  if (pidfd_ >= 0) syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
}

void LinuxProcessOps::CloseProcess() {
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
}

void LinuxProcessOps::SendAppLink(WindowId, const std::u16string& link) {
  SendFrame('L', QString::fromStdU16String(link).toUtf8());
}

void LinuxProcessOps::RestoreAndFocus(WindowId) { SendFrame('R', {}); }

InstanceServer::InstanceServer(Handlers handlers, QObject* parent) : QObject(parent), handlers_(std::move(handlers)) {
  // Set before listen, because the option takes effect when the socket is created.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

bool InstanceServer::listen() {
  // Only the lock's owner gets here, so a socket left at the path is a dead instance's.
  QLocalServer::removeServer(InstanceSocketPath());
  return server_.listen(InstanceSocketPath());
}

void InstanceServer::accept() {
  // One signal can stand for several waiting connections, so the queue is emptied each time.
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    const auto cred = PeerCredentials(int(socket->socketDescriptor()));
    if (!cred || cred->uid != getuid()) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never finishes its frame is not kept waiting on.
    QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
    // Bytes that arrived before readyRead was connected would raise no signal of their own, so
    // they are read now.
    read(socket);
  }
}

void InstanceServer::read(QLocalSocket* socket) {
  while (socket->bytesAvailable() >= 5) {
    // The header is only peeked at, so an incomplete frame stays buffered and is parsed from its
    // start on the next readyRead. A payload of 300 bytes is taken once 305 are there.
    const QByteArray head = socket->peek(5);
    quint32 size = 0;
    for (int i = 0; i < 4; ++i) size |= quint32(quint8(head[1 + i])) << (8 * i);
    if (size > kMaxFrame) {
      socket->abort();
      return;
    }
    if (socket->bytesAvailable() < qint64(5 + size)) return;
    socket->read(5);
    const QByteArray payload = socket->read(size);
    switch (head[0]) {
      case 'L': {
        const std::u16string link = Utf8ToUtf16(std::string_view(payload.constData(), payload.size()));
        if (!link.empty() && StartsWithIgnoringAsciiCase(link, u"ravok:") && handlers_.link) {
          handlers_.link(QString::fromStdU16String(link));
        }
        break;
      }
      case 'R':
        if (handlers_.raise) handlers_.raise();
        break;
      case 'Q':
        if (handlers_.quit) handlers_.quit();
        break;
      default:
        socket->abort();
        return;
    }
  }
}

}  // namespace ravok::host
