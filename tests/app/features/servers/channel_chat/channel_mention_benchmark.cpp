// Benchmark (run by hand, not by CTest): one keystroke of an "@" query in a channel's composer over
// a server of 5,000 members, through the channel view's model as the field reports it (the
// composer's model, the session, the slash query, the mention picker's match and its list), beside
// a bare mentionCandidates call over the same members and query, in turn, run after run. Each
// keystroke changes the query ("@m", "@me", "@mem", ... and back). Build in Release:
//   channel_mention_benchmark [runs = 31] [keystrokes per run = 200]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "features/servers/channel_chat/channel_view_model.h"
#include "shared/mentions/mention_drafts.h"
#include "support/fake_media_platform.h"
#include "support/paired_runs.h"
#include "support/temp_dir.h"

using namespace ravok;
using namespace ravok::servers;

namespace {

constexpr int kMembers = 5000;

class NoPreview final : public chats::MediaPreviewDoor {
 public:
  QCoro::Task<std::optional<std::vector<chats::OutgoingAttachment>>> present(QString,
                                                                             QList<media::PickedFile>) override {
    co_return std::nullopt;
  }
};

const char* const kFirst[] = {"Ayşe", "Bora", "Cem", "Deniz", "Ece", "Mehmet", "Melis", "Merve", "Murat", "Nil"};

// The queries typed one after another: growing, then shrinking again.
QStringList queries() {
  const QString word = QStringLiteral("member");
  QStringList out;
  for (int n = 1; n <= word.size(); ++n) out << QStringLiteral("@") + word.left(n);
  for (int n = word.size() - 1; n >= 2; --n) out << QStringLiteral("@") + word.left(n);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 31;
  const int keystrokes = argc > 2 ? std::atoi(argv[2]) : 200;

  ChannelChatReady ready;
  ready.myUserId = QStringLiteral("me");
  for (int i = 0; i < kMembers; ++i) {
    const QString id = QStringLiteral("u%1").arg(i);
    ready.names.insert(id, QStringLiteral("%1 %2").arg(QString::fromUtf8(kFirst[i % 10])).arg(i));
    ready.handles.insert(id, QStringLiteral("member%1").arg(i));
    if (i % 50 == 0) ready.bots.insert(id);
  }
  for (int r = 0; r < 20; ++r) {
    network::Role role;
    role.id = QStringLiteral("r%1").arg(r);
    role.name = QStringLiteral("Moderators %1").arg(r);
    role.position = r;
    role.mentionable = true;
    ready.roles.append(role);
  }
  const ChannelChatState state{1, ready};

  ravok::test::TempDir dir;
  ravok::test::FakeMediaPlatform platform(dir.path());
  NoPreview preview;
  ChannelViewPorts ports([&state]() -> const ChannelChatState& { return state; }, [](ChannelChatEvent) {}, preview,
                         platform, [](const QString&) {});
  navigation::ChannelRouteArgs args;
  args.channelId = QStringLiteral("c1");
  args.channelName = QStringLiteral("general");
  args.permissions = network::Permissions{network::Permission::sendMessages};
  ChannelViewModel view(std::move(ports), l10n::AppLocalizations::lookup(QStringLiteral("en")), args, true);
  view.start();
  design::DesignComposerModel& composer = *view.composerModel();

  const QStringList typed = queries();
  int sink = 0;
  // Seconds per keystroke through the view's model.
  const auto throughTheView = [&] {
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < keystrokes; ++k) {
      const QString& text = typed[k % typed.size()];
      composer.fieldEdited(text, int(text.size()), int(text.size()));
      sink += int(view.mentionPicker()->rows().size());
    }
    return double(timer.nsecsElapsed()) / 1e9 / keystrokes;
  };
  // Seconds per bare match over the same members.
  const auto bare = [&] {
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < keystrokes; ++k) {
      const QString& text = typed[k % typed.size()];
      sink += int(
          mentions::mentionCandidates(ready.bots, ready.handles, false, ready.names, text.mid(1), ready.roles).size());
    }
    return double(timer.nsecsElapsed()) / 1e9 / keystrokes;
  };
  throughTheView();  // warm both once
  bare();
  const ravok::test::PairedFigure f = ravok::test::pairedRuns(runs, bare, throughTheView);
  std::printf(
      "mention keystroke over %d members: bare mentionCandidates %.3f ms, through the view %.3f ms: "
      "ratio %.2f (%.2f..%.2f) %s  [%d]\n",
      kMembers, f.anchor * 1e3, f.ours * 1e3, f.ratio, f.lowest, f.highest,
      f.ratio <= 1.5 ? "within 1.5x" : "OVER 1.5x", sink % 7);
  return 0;
}
