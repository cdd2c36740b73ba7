/*
 * Starts an installer and reports its end back to the main window. WinSelfUpdate gives the core a
 * file lock, a process launcher, a signature verifier, a way to post messages and a worker, and
 * hands window messages back to it. A lock lasts as long as the held-file object that Lock
 * returns. The launcher's steps go in order, start, watch, unwatch, close, because the exit
 * callback reads the process handle on another thread.
 */
#include "win/self_update.h"

#include "win/release_signer.h"
#include "win/win_text.h"

namespace ravok::host {
namespace {

class WinHeldFile final : public HeldFile {
 public:
  explicit WinHeldFile(HANDLE file) : file_(file) {}
  ~WinHeldFile() override { CloseHandle(file_); }

 private:
  HANDLE file_;
};

}  // namespace

bool WinFileLock::Exists(const std::u16string& path) {
  const std::wstring wide = AsWide(path);
  return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileLock::Result WinFileLock::Lock(const std::u16string& path) {
  const std::wstring wide = AsWide(path);
  // Read sharing only: nobody writes or deletes the file between the check and the start.
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {nullptr, GetLastError()};
  return {std::make_unique<WinHeldFile>(file), 0};
}

WinProcessLauncher::~WinProcessLauncher() {
  UnwatchExit(true);
  CloseProcess();
}

ProcessLauncher::Started WinProcessLauncher::Start(const std::u16string& application, const std::u16string& commandLine,
                                                   bool breakaway) {
  const std::wstring app = AsWide(application);
  // CreateProcessW may write to the command line, so it gets a mutable copy.
  std::wstring line = AsWide(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Breakaway fails with an access error when the job forbids it; the caller can then start again
  // with breakaway false.
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, breakaway ? CREATE_BREAKAWAY_FROM_JOB : 0,
                      nullptr, nullptr, &startup, &info)) {
    return {false, GetLastError()};
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  return {true, 0};
}

void CALLBACK WinProcessLauncher::OnExit(void* self, BOOLEAN) {
  auto* launcher = static_cast<WinProcessLauncher*>(self);
  DWORD code = 0;
  if (!GetExitCodeProcess(launcher->process_, &code)) code = 0;
  PostMessageW(launcher->window_, kSetupEndedMessage, code, 0);
}

bool WinProcessLauncher::WatchExit() {
  return RegisterWaitForSingleObject(&wait_, process_, &WinProcessLauncher::OnExit, this, INFINITE, WT_EXECUTEONLYONCE);
}

void WinProcessLauncher::UnwatchExit(bool blocking) {
  if (!wait_) return;
  // The blocking form returns only after a running OnExit has finished, so the launcher can then
  // be destroyed; called from OnExit itself it would deadlock. The other form may return while the
  // callback still runs.
  if (blocking) {
    UnregisterWaitEx(wait_, INVALID_HANDLE_VALUE);
  } else {
    UnregisterWait(wait_);
  }
  wait_ = nullptr;
}

void WinProcessLauncher::CloseProcess() {
  if (process_) CloseHandle(process_);
  process_ = nullptr;
}

std::u16string FullProgramPath() {
  std::wstring buffer(260, L'\0');
  for (;;) {
    // A full buffer means the path was cut: for 300 characters the first call returns 260, the
    // buffer grows to 520, and the second call returns 300, which fits.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return AsU16(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

WinSelfUpdate::WinSelfUpdate(HWND mainWindow, BinaryMessenger& messenger, std::shared_ptr<SignatureVerifier> verifier)
    : launcher_(mainWindow) {
  if (!verifier) verifier = std::make_shared<WinSignatureVerifier>();
  core_ = std::make_unique<SelfUpdateChannel>(
      messenger, SelfUpdateChannel::Ports{files_, launcher_, std::move(verifier),
                                          [mainWindow](uint32_t message, uintptr_t wparam, intptr_t lparam) {
                                            PostMessageW(mainWindow, message, wparam, lparam);
                                          },
                                          DetachedThreadWorker(), &FullProgramPath});
}

// The core goes first, while files_ and launcher_, which it works through, still exist.
WinSelfUpdate::~WinSelfUpdate() { core_.reset(); }

std::optional<intptr_t> WinSelfUpdate::HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return core_->HandleWindowMessage(message, wparam, lparam);
}

}  // namespace ravok::host
