// Benchmark (run by hand, not by ctest): a text channel's state holder alone, over the fake history
// of channel_chat_fakes.h with 100,000 seeded messages, answered at once. It pages the history
// into the holder and sets, run after run, the same work at 100,000 held rows beside 1,000:
//   - merging one older page (50 messages put before the held rows);
//   - a catch-up after the socket came back, when 120 messages came meanwhile (a gap: the newest
//     page replaces what is held, and the rows it drops are let go on later turns of the event
//     loop, after the clock stops; also with them kept until then, which tells the merge from
//     handing them over);
//   - a catch-up when 10 came (no gap: the newest page is merged, then every held row below it is
//     read again, page by page, each page set beside the rows as it comes, so its requests grow
//     with what is held; the time per request is set beside the 1,000 rows' too).
// Each figure is the median over the runs, with the median ratio and its spread. Build in Release
// to compare:
//   channel_chat_benchmark [runs = 7]

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "app/features/servers/channel_chat_fakes.h"
#include "support/paired_runs.h"

namespace ravok::servers::test {
namespace {

// A holder over a channel of `total` messages, opened, with `held` of them paged in.
class World {
 public:
  World(qint64 total, int held) {
    history.model.addRange(1, total);
    ChannelChatPorts ports(history, socket, tokens);
    ports.nudge = &nudge;
    bloc = std::make_unique<ChannelChatBloc>(std::move(ports), QStringLiteral("c1"), QStringLiteral("s1"));
    bloc->add(ChannelChatOpened{});
    while (heldRows() < held && bloc->state().ready()->hasMore) bloc->add(ChannelChatOlderRequested{});
  }
  qsizetype heldRows() const { return bloc->state().ready()->rows.size(); }
  // Seconds of one older page merged.
  double older() {
    QElapsedTimer timer;
    timer.start();
    bloc->add(ChannelChatOlderRequested{});
    return double(timer.nsecsElapsed()) / 1e9;
  }
  // Seconds of one catch-up after `missed` new messages; its page requests in `requests`. With
  // `keepDropped` the rows it drops are freed after the clock stops.
  double catchUp(int missed, int* requests, bool keepDropped = false) {
    const qint64 last = history.model.messages.lastKey();
    history.model.addRange(last + 1, last + missed);
    const qsizetype before = history.calls.size();
    std::optional<ChannelRows> kept;
    if (keepDropped) kept = bloc->state().ready()->rows;
    QElapsedTimer timer;
    timer.start();
    nudge.reconnected();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (requests) *requests = int(history.calls.size() - before);
    settle();
    return seconds;
  }
  // The turns of the event loop after a catch-up, where the rows it dropped are let go.
  static void settle() {
    for (int turn = 0; turn < 2000; ++turn) QCoreApplication::processEvents();
  }

  FakeHistory history;
  FakeSocket socket;
  FakeTokens tokens;
  sync::ServerPermissionsNudge nudge;
  std::unique_ptr<ChannelChatBloc> bloc;
};

constexpr qint64 kSeeded = 100'000;
constexpr int kSmall = 1'000;

void report(const char* what, const ravok::test::PairedFigure& f, const char* unit, double scale) {
  std::printf("%-44s %9.3f %s at 1,000 held, %9.3f %s at 100,000: ratio %.2f (%.2f..%.2f) %s\n", what, f.anchor * scale,
              unit, f.ours * scale, unit, f.ratio, f.lowest, f.highest, f.ratio <= 1.5 ? "within 1.5x" : "OVER 1.5x");
}

}  // namespace
}  // namespace ravok::servers::test

int main(int argc, char** argv) {
  using namespace ravok::servers::test;
  using ravok::servers::ChannelChatBloc;
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;

  // One holder of each size for the older pages: each run merges the next page of both.
  World small(kSeeded, kSmall);
  World large(kSeeded, int(kSeeded) - runs * ChannelChatBloc::kPageSize);
  std::printf("held: %lld and %lld rows\n", qlonglong(small.heldRows()), qlonglong(large.heldRows()));
  const ravok::test::PairedFigure olderPage = ravok::test::pairedRuns(
      runs, [&] { return small.older(); }, [&] { return large.older(); });
  std::printf("held after the older pages: %lld and %lld rows\n", qlonglong(small.heldRows()),
              qlonglong(large.heldRows()));
  report("older page merged", olderPage, "ms", 1e3);

  // A catch-up with a gap leaves the newest page alone: a fresh pair of holders for each run.
  int gapRequests[2] = {0, 0};
  const ravok::test::PairedFigure gap = ravok::test::pairedRuns(
      runs, [&] { return World(kSeeded, kSmall).catchUp(120, &gapRequests[0]); },
      [&] { return World(kSeeded, int(kSeeded)).catchUp(120, &gapRequests[1]); });
  report("catch-up after 120 missed (gap)", gap, "ms", 1e3);
  std::printf("  page requests: %d and %d\n", gapRequests[0], gapRequests[1]);
  // The same, the dropped rows freed after the clock stops: the merge alone.
  const ravok::test::PairedFigure gapMerge = ravok::test::pairedRuns(
      runs, [&] { return World(kSeeded, kSmall).catchUp(120, nullptr, true); },
      [&] { return World(kSeeded, int(kSeeded)).catchUp(120, nullptr, true); });
  report("  the same, dropped rows freed afterwards", gapMerge, "ms", 1e3);

  // Without a gap every held row is read again: both the whole time and the time per request.
  World smallAgain(kSeeded, kSmall);
  World largeAgain(kSeeded, int(kSeeded));
  int requests[2] = {0, 0};
  std::vector<double> perRequest[2];
  const ravok::test::PairedFigure noGap = ravok::test::pairedRuns(
      runs,
      [&] {
        const double s = smallAgain.catchUp(10, &requests[0]);
        perRequest[0].push_back(s / std::max(1, requests[0]));
        return s;
      },
      [&] {
        const double s = largeAgain.catchUp(10, &requests[1]);
        perRequest[1].push_back(s / std::max(1, requests[1]));
        return s;
      });
  report("catch-up after 10 missed (no gap)", noGap, "ms", 1e3);
  std::printf("  page requests: %d and %d; per request %.3f ms and %.3f ms: ratio %.2f\n", requests[0], requests[1],
              ravok::test::medianOf(perRequest[0]) * 1e3, ravok::test::medianOf(perRequest[1]) * 1e3,
              ravok::test::medianOf(perRequest[1]) / ravok::test::medianOf(perRequest[0]));
  return 0;
}
