#include "linux/host_channels.h"

#include "core/push_to_talk.h"
#include "core/sharing_frame.h"
#include "linux/x11_push_to_talk.h"

namespace ravok::host {
namespace {

// No border window can be left out of captures here, so none is ever made.
class NoCaptureExclusion final : public BorderOps {
 public:
  std::optional<ScreenRect> WindowFrame(uint64_t) override { return std::nullopt; }
  std::optional<ScreenRect> DisplayArea(int) override { return std::nullopt; }
  bool CreateBorder() override { return false; }
  void DestroyBorder() override {}
  void SetBrush(uint32_t) override {}
  void DeleteBrush() override {}
  void SetRing(int, int, int) override {}
  void MoveBorder(const ScreenRect&) override {}
  void HideBorderWindow() override {}
  void StartFollowTimer(uint32_t) override {}
};

// No global hooks: every installation is refused, so nothing is ever watched.
class NoGlobalHooks final : public PushToTalkOps {
 public:
  bool IsDown(uint32_t) const override { return false; }
  HookId InstallHook(Hook) override { return 0; }
  void RemoveHook(HookId) override {}
  void StartTimer(uintptr_t, uint32_t) override {}
  void StopTimer(uintptr_t) override {}
  void Post(uint32_t, uintptr_t, intptr_t) override {}
};

// The X11 watcher when the session's X server can watch keys, else none.
PushToTalkOps& HooksOf(std::unique_ptr<X11PushToTalkOps>& x11, NoGlobalHooks& none) {
  if (!X11PushToTalkOps::WaylandSession()) {
    x11 = std::make_unique<X11PushToTalkOps>();
    if (x11->Connected()) return *x11;
    x11.reset();
  }
  return none;
}

}  // namespace

struct LinuxHostChannels::Parts {
  explicit Parts(BinaryMessenger& messenger)
      : sharingFrame(messenger, border), pushToTalk(messenger, HooksOf(x11, none)) {
    if (x11) x11->Attach(&pushToTalk);
  }
  ~Parts() {
    if (x11) x11->Attach(nullptr);
  }
  NoCaptureExclusion border;
  NoGlobalHooks none;
  std::unique_ptr<X11PushToTalkOps> x11;
  SharingFrameChannel sharingFrame;
  PushToTalkChannel pushToTalk;
};

LinuxHostChannels::LinuxHostChannels(BinaryMessenger& messenger) : parts_(std::make_unique<Parts>(messenger)) {}

LinuxHostChannels::~LinuxHostChannels() = default;

}  // namespace ravok::host
