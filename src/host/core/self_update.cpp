/*
 * Answers which version runs and takes an installer through check, start and exit. Install locks
 * the file, parks the reply in pending_ and starts a worker, which stores its verdict in the
 * shared outcome and posts a message. OnSetupChecked then takes the pending install, starts or
 * refuses it, and answers. From a successful start, processHeld_ and waitRegistered_ record what
 * must be released, until OnSetupEnded does so and tells the app. state() is derived from these
 * members, and a new install is accepted only when it is Idle.
 */
#include "self_update.h"

#include <system_error>
#include <thread>

#include "build_version.h"
#include "text_convert.h"

namespace ravok::host {
namespace {

EncodableValue Answer(bool started, const std::u16string& why = {}) {
  EncodableMap map{{EncodableValue("started"), EncodableValue(started)}};
  if (!started) map[EncodableValue("why")] = EncodableValue(Utf16ToUtf8(why));
  return map;
}

// A text of the "install" map converted to UTF-16: missing, not a text or not valid UTF-8 is empty.
std::u16string PathOf(const EncodableMap& map, std::string_view key) {
  const EncodableValue* value = FindKey(map, key);
  const std::string* text = value ? value->AsString() : nullptr;
  return text ? Utf8ToUtf16(*text) : std::u16string();
}

std::u16string Decimal(uint32_t value) { return Ascii16(std::to_string(value)); }

}  // namespace

const char* RunningVersion() { return RAVOK_VERSION_NAME; }
const char* RunningBuild() { return RAVOK_BUILD_NUMBER; }

std::u16string SetupCommandLine(const std::u16string& setupPath, const std::u16string& logPath) {
  // The quoted path comes first because a Windows command line starts with the program's own name.
  // An empty log path leaves out the /LOG switch.
  std::u16string line = u"\"" + setupPath + u"\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART";
  if (!logPath.empty()) line += u" /LOG=\"" + logPath + u"\"";
  return line;
}

StartWorker DetachedThreadWorker() {
  return [](std::function<void()> work) {
    // The std::thread constructor throws system_error when no thread can be started; callers get
    // false instead and can still answer the app.
    try {
      std::thread(std::move(work)).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  };
}

SelfUpdateChannel::SelfUpdateChannel(BinaryMessenger& messenger, Ports ports)
    : channel_(&messenger, kSelfUpdateChannel), ports_(std::move(ports)) {
  // The handler captures this, so the destructor has to clear it.
  channel_.SetMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    HandleMethodCall(call, std::move(result));
  });
}

SelfUpdateChannel::~SelfUpdateChannel() {
  if (pending_) pending_->file.reset();
  // Waits for a running exit callback, so the process handle never goes away under it.
  if (waitRegistered_) ports_.launcher.UnwatchExit(true);
  if (processHeld_) ports_.launcher.CloseProcess();
  channel_.SetMethodCallHandler(nullptr);
  pending_.reset();  // its reply is never answered; a worker still running keeps its own outcome
}

// Nothing stores the state separately, so clearing processHeld_ and pending_ is all it takes to be
// Idle again.
SelfUpdateChannel::State SelfUpdateChannel::state() const {
  if (processHeld_) return State::Running;
  return pending_ ? State::Checking : State::Idle;
}

void SelfUpdateChannel::HandleMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> result) {
  if (call.method == "state") {
    const std::u16string path = ports_.programPath ? ports_.programPath() : std::u16string();
    return result->Success(EncodableMap{
        {EncodableValue("runningVersion"), EncodableValue(RunningVersion())},
        {EncodableValue("runningBuild"), EncodableValue(RunningBuild())},
        {EncodableValue("runningFrom"), EncodableValue(Utf16ToUtf8(path))},
    });
  }
  if (call.method == "install") {
    // Install dereferences the map without a test of its own and relies on this one.
    if (!call.arguments.AsMap()) return result->Success(Answer(false, u"install takes {setup, releaseSigner, log}"));
    return Install(call.arguments, std::move(result));
  }
  // Only acknowledged; no state changes.
  if (call.method == "later") return result->Success();
  result->NotImplemented();
}

void SelfUpdateChannel::Install(const EncodableValue& arguments, std::unique_ptr<MethodResult> result) {
  if (state() != State::Idle) return result->Success(Answer(false, u"Setup runs already"));
  const EncodableMap& map = *arguments.AsMap();
  std::u16string setup = PathOf(map, "setup"), log = PathOf(map, "log");
  if (setup.empty() || !ports_.files.Exists(setup)) return result->Success(Answer(false, u"no Setup at " + setup));
  // Locked before the check, so that the file being judged is the one started later. The lock
  // travels in pending_ until the install is answered.
  FileLock::Result locked = ports_.files.Lock(setup);
  if (!locked.file) {
    return result->Success(Answer(false, u"Setup could not be opened (error " + Decimal(locked.error) + u")"));
  }

  // Every installer is checked, whatever "releaseSigner" says; from here only the check answers.
  auto outcome = std::make_shared<CheckOutcome>();
  // Filled before the worker starts, so the posted message finds a pending install however quickly
  // the check ends.
  pending_.emplace(PendingInstall{std::move(result), setup, std::move(log), std::move(locked.file), outcome});
  // The worker gets copies and shared pointers, not this, because it may outlive the channel.
  const bool started = ports_.startWorker([outcome, setup, verifier = ports_.verifier, post = ports_.post] {
    std::optional<Refusal> refusal = verifier->Verify(setup);
    {
      // The verdict is stored and the mutex released before the post, so the main thread finds it
      // complete and need not wait for the lock.
      std::lock_guard lock(outcome->mutex);
      outcome->refusal = std::move(refusal);
    }
    post(kSetupCheckedMessage, 0, 0);
  });
  if (!started) {
    // Taken out of pending_ before answering, so the channel is Idle again when the reply goes
    // out. The file lock ends with this local.
    PendingInstall failed = std::move(*pending_);
    pending_.reset();
    failed.reply->Success(Answer(false, u"Setup could not be checked (no worker thread)"));
  }
}

void SelfUpdateChannel::OnSetupChecked() {
  // A message with no install waiting is ignored.
  if (!pending_) return;
  PendingInstall install = std::move(*pending_);
  pending_.reset();
  std::optional<Refusal> refusal;
  {
    std::lock_guard lock(install.outcome->mutex);
    refusal = install.outcome->refusal;
  }
  if (refusal) {
    install.reply->Success(Answer(false, u"Setup is not the Release signer's (" + refusal->text + u")"));
  } else {
    install.reply->Success(StartSetup(install.setupPath, install.logPath));
  }
  // Let go only after StartSetup has returned; an earlier release would allow the file to change
  // between check and launch.
  install.file.reset();
}

EncodableValue SelfUpdateChannel::StartSetup(const std::u16string& setupPath, const std::u16string& logPath) {
  const std::u16string line = SetupCommandLine(setupPath, logPath);
  // The first attempt asks to leave the host's job. Only error 5 leads to a second one, and the
  // error reported is that of the last attempt.
  ProcessLauncher::Started started = ports_.launcher.Start(setupPath, line, true);
  // A job that allows no breakaway refuses the flag: start inside the job instead.
  if (!started.ok && started.error == kErrorAccessDenied) started = ports_.launcher.Start(setupPath, line, false);
  if (!started.ok) return Answer(false, u"Setup did not start (error " + Decimal(started.error) + u")");
  processHeld_ = true;
  if (ports_.launcher.WatchExit()) {
    waitRegistered_ = true;
  } else {
    // The installer runs on, but no "setupEnded" will follow and the channel is free again.
    ports_.launcher.CloseProcess();
    processHeld_ = false;
  }
  return Answer(true);
}

// The wait is unregistered before the process is closed, as in the destructor, but without
// blocking. Both flags are cleared before the app is told, so an "install" sent in response finds
// the channel Idle.
void SelfUpdateChannel::OnSetupEnded(uintptr_t exitCode) {
  if (waitRegistered_) {
    ports_.launcher.UnwatchExit(false);
    waitRegistered_ = false;
  }
  if (processHeld_) {
    ports_.launcher.CloseProcess();
    processHeld_ = false;
  }
  // Cut to 32 bits and then read as signed, so an exit code of 0xFFFFFFFF reaches the app as -1.
  channel_.InvokeMethod("setupEnded", EncodableValue(static_cast<int32_t>(static_cast<uint32_t>(exitCode))));
}

std::optional<intptr_t> SelfUpdateChannel::HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t) {
  if (message == kSetupEndedMessage) {
    OnSetupEnded(wparam);
    return 0;
  }
  if (message == kSetupCheckedMessage) {
    OnSetupChecked();
    return 0;
  }
  return std::nullopt;
}

}  // namespace ravok::host
