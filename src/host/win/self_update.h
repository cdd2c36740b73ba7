#pragma once
// The self-update channel's Windows end: the installer file held with read-only sharing
// (CreateFileW), the installer started with CreateProcessW (job breakaway first), a one-time
// thread-pool wait on it whose callback posts the exit code to the main window, and the check worker
// over the Authenticode check (win/release_signer.h). The rules are the core's (core/self_update.h).
// Main thread but for the wait callback and the worker, which only post.

#include <windows.h>

#include <memory>

#include "core/self_update.h"

namespace ravok::host {

class WinFileLock final : public FileLock {
 public:
  bool Exists(const std::u16string& path) override;
  Result Lock(const std::u16string& path) override;
};

class WinProcessLauncher final : public ProcessLauncher {
 public:
  explicit WinProcessLauncher(HWND mainWindow) : window_(mainWindow) {}
  ~WinProcessLauncher() override;
  Started Start(const std::u16string& application, const std::u16string& commandLine, bool breakaway) override;
  bool WatchExit() override;
  void UnwatchExit(bool blocking) override;
  void CloseProcess() override;

 private:
  static void CALLBACK OnExit(void* self, BOOLEAN timedOut);

  HWND window_;
  HANDLE process_ = nullptr;
  HANDLE wait_ = nullptr;
};

// The program's full path, however long (the buffer grows until it fits); empty when unreadable.
std::u16string FullProgramPath();

class WinSelfUpdate final : public ChannelHost {
 public:
  WinSelfUpdate(HWND mainWindow, BinaryMessenger& messenger, std::shared_ptr<SignatureVerifier> verifier = nullptr);
  ~WinSelfUpdate() override;
  std::optional<intptr_t> HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

 private:
  WinFileLock files_;
  WinProcessLauncher launcher_;
  std::unique_ptr<SelfUpdateChannel> core_;
};

}  // namespace ravok::host
