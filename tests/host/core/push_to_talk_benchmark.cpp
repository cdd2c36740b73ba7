// The cost of one keyboard event in the push-to-talk hook's decision (OnLowLevelKey) over three
// bindings, against an anchor measured in the same run: a bare loop that only compares each event's
// code with the three bound codes. The target is under 1 µs per event. Build in Release; not run by
// CTest. Key states come from a table here (GetAsyncKeyState on Windows adds its own cost).

#include <chrono>
#include <cstdio>
#include <vector>

#include "core/push_to_talk.h"

using namespace ravok::host;

namespace {

struct TableKeys : KeyStateQuery {
  bool down[256] = {};
  bool IsDown(uint32_t vk) const override { return vk < 256 && down[vk]; }
};

struct CountingPoster : HookPoster {
  std::size_t posts = 0;
  void Post(bool, std::size_t) override { ++posts; }
};

std::vector<LowLevelKey> Events() {
  // Typing with the bound keys mixed in: most events match nothing, some press and release.
  std::vector<LowLevelKey> events;
  const uint32_t typing[][2] = {{0x1E, 0x41}, {0x30, 0x42}, {0x2E, 0x43}, {0x20, 0x44}, {0x12, 0x45}, {0x39, 0x20}};
  for (int round = 0; round < 1000; ++round) {
    for (const auto& key : typing) {
      events.push_back({key[0], key[1], false});
      events.push_back({key[0], key[1], true});
    }
    events.push_back({0x1D, kVkLControl, false});
    events.push_back({0x2D, 0x58, false});
    events.push_back({0x2D, 0x58, true});
    events.push_back({0x1D, kVkLControl, true});
    events.push_back({0xE01D, kVkRControl, false});
    events.push_back({0xE01D, kVkRControl, true});
  }
  return events;
}

template <typename Fn>
double NanosPerEvent(const std::vector<LowLevelKey>& events, int rounds, Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const auto& event : events) fn(event);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / (double(events.size()) * rounds);
}

}  // namespace

int main() {
  const auto events = Events();
  std::vector<PushToTalkBinding> bindings(3);
  bindings[0].name = "pushToTalk";
  bindings[0].code = 0x39;
  bindings[1].name = "mute";
  bindings[1].code = 0x2D;
  bindings[1].modifiers = kModCtrl;
  bindings[1].exact = true;
  bindings[2].name = "deafen";
  bindings[2].code = 0xE01D;
  TableKeys keys;
  CountingPoster poster;
  const int rounds = 200;
  volatile std::size_t matches = 0;
  const double anchor = NanosPerEvent(events, rounds, [&](const LowLevelKey& e) {
    for (const auto& b : bindings) matches = matches + (e.code == b.code);
  });
  const double decide = NanosPerEvent(events, rounds, [&](const LowLevelKey& e) {
    keys.down[e.virtualKey & 0xFF] = false;
    OnLowLevelKey(bindings, e, keys, poster);
    keys.down[e.virtualKey & 0xFF] = !e.up;
  });
  std::printf("OnLowLevelKey, 3 bindings: %.1f ns per event (target < 1000 ns)\n", decide);
  std::printf("anchor, bare code comparison: %.1f ns per event; ratio %.1f\n", anchor, decide / anchor);
  std::printf("posts: %zu over %zu events\n", poster.posts, events.size() * rounds);
  return decide < 1000 ? 0 : 1;
}
