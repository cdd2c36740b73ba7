// Participant volumes over a staged view: what is written, to whom, and what is written again.

#include "core/roommedia/participant_volumes.h"
#include "room_media_fixture.h"
#include "support/database_fixture.h"

namespace ravok::roommedia::test {
namespace {

using calls::RoomParticipant;
using calls::RoomPresence;

RoomParticipant heard(const QString& identity, bool hasAudio = true) {
  RoomParticipant p;
  p.identity = identity;
  p.hasAudio = hasAudio;
  return p;
}

class ParticipantVolumesTest : public storage::test::DatabaseTest {
 protected:
  ParticipantVolumesTest() : prefs(database()), output(store) {}
  static void settle() { ravok::test::FakeSfu::settle(); }
  template <typename T>
  static T drive(QCoro::Task<T>&& task) {
    for (int i = 0; i < 100 && !task.isReady(); ++i) settle();
    return ravok::test::await(std::move(task), 100);
  }

  storage::LocalAudioPrefs prefs;
  FakeSecureStore store;
  settings::OutputVolumeService output;
  StagedView view;
};

TEST_F(ParticipantVolumesTest, WritesWhatDiffersAndRetriesWhatWasMissed) {
  ParticipantVolumes volumes(view, &output, prefs);
  // A new participant at the default playback gets no write; one whose audio is not received
  // none either.
  view.show(RoomPresence{{heard("ann:1"), heard("cid:1", false)}});
  settle();
  EXPECT_TRUE(view.writes.isEmpty());
  EXPECT_EQ(volumes.applied().keys(), QList<QString>{"ann:1"});

  // Muted for me: 0 to every device of the user; one device misses the write.
  view.now = RoomPresence{{heard("ann:1"), heard("ann:2")}};
  view.missing = {"ann:2"};
  drive(prefs.setMuted(QStringLiteral("ann"), true));
  settle();
  EXPECT_EQ(view.writes, (QList<std::pair<QString, double>>{{"ann", 0.0}}));
  view.show(view.now);
  settle();
  EXPECT_EQ(view.writes.size(), 2) << "the new device of a muted user is written at once";
  EXPECT_EQ(volumes.applied().value("ann:1"), 0.0);
  EXPECT_EQ(volumes.applied().value("ann:2"), std::nullopt) << "missed";
  view.writes.clear();
  view.missing.clear();
  view.show(view.now);
  settle();
  EXPECT_EQ(view.writes, (QList<std::pair<QString, double>>{{"ann", 0.0}})) << "ann:2 written again";
  EXPECT_EQ(volumes.applied().value("ann:2"), 0.0);

  // Unmuting plays the local volume times the output volume.
  drive(prefs.setVolume(QStringLiteral("ann"), 2.0));
  drive(prefs.setMuted(QStringLiteral("ann"), false));
  drive(output.setVolume(2.0));
  settle();
  EXPECT_EQ(view.writes.last(), (std::pair<QString, double>{"ann", 4.0}));
  drive(prefs.setVolume(QStringLiteral("ann"), 0.5));
  drive(output.setVolume(0.0));
  settle();
  EXPECT_EQ(view.writes.last(), (std::pair<QString, double>{"ann", 0.0}));

  volumes.dispose();
  view.writes.clear();
  drive(output.setVolume(1.0));
  view.show(view.now);
  settle();
  EXPECT_TRUE(view.writes.isEmpty()) << "disposed";
  EXPECT_TRUE(volumes.applied().isEmpty());
}

}  // namespace
}  // namespace ravok::roommedia::test
