#pragma once
// Single instance on Linux, run through the same start roads as on Windows: a lock file in the
// user's runtime folder is the mutex (a lock whose owner died is taken over), and a local socket
// beside it is the running instance's "window". A later start connects to it and sends one frame:
// a link, a raise, or the quit request. Before either later road talks to the socket, it reads the
// peer's process id from the socket (SO_PEERCRED) and compares /proc/<pid>/exe with its own, so a
// stranger listening there gets nothing; the quit road then waits on that process (pidfd) and ends
// it with SIGKILL when it does not quit in time.
//
// The running side accepts only connections of the same user (peer credentials), reads at most one
// small frame per connection, and accepts only "ravok:" links that are valid UTF-8. The socket is
// made for the user alone. Main thread only.

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>

#include "core/start_roads.h"

namespace ravok::host {

// The runtime folder's lock file and socket.
QString InstanceLockPath();
QString InstanceSocketPath();

class LinuxProcessOps final : public ProcessOps {
 public:
  LinuxProcessOps();
  ~LinuxProcessOps() override;

  MutexCreation CreateInstanceMutex() override;
  WaitResult WaitForMutex(uint32_t ms) override;
  void Sleep(uint32_t ms) override;
  void ReleaseMutex() override;
  void CloseMutex() override;
  WindowId FindMainWindow() override;
  std::optional<std::u16string> OwnProgramPath() override;
  OpenResult OpenWindowProcess(WindowId window) override;
  std::optional<std::u16string> ProcessImagePath() override;
  bool SamePath(const std::u16string& a, const std::u16string& b) override;
  void PostQuitCommand(WindowId window) override;
  bool WaitForProcess(uint32_t ms) override;
  void TerminateProcess() override;
  void CloseProcess() override;
  void SendAppLink(WindowId window, const std::u16string& link) override;
  void RestoreAndFocus(WindowId window) override;

 private:
  void SendFrame(char kind, const QByteArray& payload);

  std::unique_ptr<QLockFile> lock_;
  int socket_ = -1;
  int pidfd_ = -1;
  int pid_ = 0;
};

// The running instance's end of the socket.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  struct Handlers {
    std::function<void(const QString& link)> link;
    std::function<void()> raise;
    std::function<void()> quit;
  };
  explicit InstanceServer(Handlers handlers, QObject* parent = nullptr);
  // Listens on the socket path (a stale socket of a dead instance is removed first).
  bool listen();

 private:
  void accept();
  void read(QLocalSocket* socket);

  Handlers handlers_;
  QLocalServer server_;
};

}  // namespace ravok::host
