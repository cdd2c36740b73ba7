#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSignalSpy>

#include "shared/design/faces/face_models.h"
#include "shared/design/faces/initials.h"
#include "support/fake_clock.h"
#include "support/fake_faces.h"

using namespace ravok::design;
using ravok::Millis;
using ravok::test::FakeAvatarCache;
using ravok::test::FakeClock;
using ravok::test::FakeFaceDirectory;
using ravok::test::solidPng;

namespace {

TEST(Initials, Cases) {
  struct Case {
    const char* name;
    const char* locale;
    const char* initials;
  };
  const Case cases[] = {
      {"  ada   lovelace  ", "en", "AL"},
      {"ada", "en", "A"},
      {"", "en", "?"},
      {" \t ", "tr", "?"},
      {"ismail", "tr", "İ"},
      {"ismail", "en", "I"},
      {"ılgın ışık", "tr", "II"},
      {"😀 party", "en", "😀P"},
      {"👩‍👩‍👧 family", "en", "👩‍👩‍👧F"},  // a ZWJ sequence stays whole
      {"🇹🇷 Ankara", "tr", "🇹🇷A"},                                  // so does a flag
      {"👍🏽 ok", "en", "👍🏽O"},                          // and a skin tone
      {"e\u0301mile zola", "en", "E\u0301Z"},                      // a letter with its combining mark
  };
  for (const Case& c : cases) {
    EXPECT_EQ(initialsOf(QString::fromUtf8(c.name), QString::fromUtf8(c.locale)), QString::fromUtf8(c.initials))
        << c.name;
  }
}

TEST(Initials, GroundIndexIsStableAcrossRunsAndCaseSensitive) {
  // Pinned: the same name gets the same colour on every device and after restarts.
  EXPECT_EQ(groundIndexOf("Ravok"), 0);
  EXPECT_EQ(groundIndexOf("ravok"), 2);
  EXPECT_EQ(groundIndexOf(""), 0);
  // Long names would overflow 32 bits without the mask.
  EXPECT_EQ(groundIndexOf("Design Team Alpha Beta Gamma"), 0);
  for (const char* name : {"a", "Study group", "Şirket", "😀"}) {
    const int index = groundIndexOf(QString::fromUtf8(name));
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 5);
  }
}

struct FaceFixture : ::testing::Test {
  FakeClock clock;
  FakeFaceDirectory directory;
  FakeAvatarCache cache{clock};
  FaceServices services{nullptr, nullptr};
  const QByteArray red = solidPng(0xFFFF0000);
  const QByteArray green = solidPng(0xFF00FF00);
  const QByteArray blue = solidPng(0xFF0000FF);

  FaceFixture() { services.registerServices(&directory, &cache); }
  void settle() {
    QCoreApplication::processEvents();
    clock.flush();
  }
};

TEST_F(FaceFixture, APictureInMemoryShowsOnTheFirstFrame) {
  directory.setStamp(FaceKind::user, "u1", "s1");
  cache.put(FaceKind::user, "u1", "s1", red);
  UserFaceModel face;
  face.setServices(&services);
  face.setUserId("u1");
  EXPECT_EQ(face.picture(), red);  // before any event is processed
  settle();
  EXPECT_EQ(face.picture(), red);

  // A new stamp follows without a new face.
  cache.put(FaceKind::user, "u1", "s2", green, /*inMemory=*/false);
  directory.setStamp(FaceKind::user, "u1", "s2");
  settle();
  EXPECT_EQ(face.picture(), green);
  // The picture removed: initials again.
  directory.setStamp(FaceKind::user, "u1", std::nullopt);
  settle();
  EXPECT_FALSE(face.hasPicture());
}

TEST_F(FaceFixture, AUserWithoutAStampShowsInitials) {
  UserFaceModel face;
  face.setServices(&services);
  face.setUserId("u2");
  settle();
  EXPECT_FALSE(face.hasPicture());
}

// A recycled row switches from A to B while A's picture is still downloading: A's late answer must
// not replace B's picture, nor show on B's row when B has none.
TEST_F(FaceFixture, ALateLoadNeverReplacesANewerPictureOrAnotherUsers) {
  directory.setStamp(FaceKind::user, "a", "sa");
  directory.setStamp(FaceKind::user, "b", "sb");
  cache.put(FaceKind::user, "a", "sa", red, false);
  cache.put(FaceKind::user, "b", "sb", blue, false);
  cache.setLatency("a", Millis(500));
  cache.setLatency("b", Millis(100));

  UserFaceModel row;
  row.setServices(&services);
  row.setUserId("a");
  QCoreApplication::processEvents();  // A's stamp arrives; its download starts
  row.setUserId("b");
  QCoreApplication::processEvents();
  clock.advance(Millis(100));
  EXPECT_EQ(row.picture(), blue);
  clock.advance(Millis(400));  // A's answer arrives last
  EXPECT_EQ(row.picture(), blue);
  EXPECT_EQ(cache.loads(), 2);

  UserFaceModel other;
  other.setServices(&services);
  other.setUserId("a");
  QCoreApplication::processEvents();
  other.setUserId("nobody");
  QCoreApplication::processEvents();
  clock.advance(Millis(600));
  EXPECT_FALSE(other.hasPicture());
}

TEST_F(FaceFixture, ADeletedAccountIsMarkedOverACachedPicture) {
  directory.setStamp(FaceKind::user, "u1", "s1");
  cache.put(FaceKind::user, "u1", "s1", red);
  directory.setDeleted("u1", true);
  UserFaceModel face;
  face.setServices(&services);
  face.setUserId("u1");
  EXPECT_TRUE(face.deleted());  // the view then shows the figure, not the picture

  UserFaceModel later;
  later.setServices(&services);
  later.setUserId("u2");
  QSignalSpy spy(&later, &UserFaceModel::deletedChanged);
  directory.setDeleted("u2", true);
  EXPECT_TRUE(later.deleted());
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(directory.rowReads(), 0);  // faces never read the row
}

TEST_F(FaceFixture, GroupAndServerFacesFollowTheirOwnKind) {
  directory.setStamp(FaceKind::group, "g1", "gs");
  cache.put(FaceKind::group, "g1", "gs", green);
  cache.put(FaceKind::server, "g1", "gs", red);
  IconFaceModel face;
  face.setServices(&services);
  face.setFaceId("g1");
  EXPECT_EQ(face.picture(), green);
  face.setKind(IconFaceModel::Server);  // no server stamp for g1
  settle();
  EXPECT_FALSE(face.hasPicture());
}

TEST(Faces, WithoutServicesFacesShowInitialsAndNeverFail) {
  FaceServices none(nullptr, nullptr);
  UserFaceModel face;
  face.setServices(&none);
  face.setUserId("u1");
  QCoreApplication::processEvents();
  EXPECT_FALSE(face.hasPicture());
  EXPECT_FALSE(face.deleted());
  UserFaceModel bare;  // no services object at all
  bare.setUserId("u1");
  EXPECT_FALSE(bare.hasPicture());

  // Services registered later (sign-in) reach faces already shown.
  FakeClock clock;
  FakeFaceDirectory directory;
  FakeAvatarCache cache(clock);
  directory.setStamp(FaceKind::user, "u1", "s1");
  cache.put(FaceKind::user, "u1", "s1", solidPng(0xFF123456));
  none.registerServices(&directory, &cache);
  EXPECT_TRUE(face.hasPicture());
  none.registerServices(nullptr, nullptr);
  EXPECT_FALSE(face.hasPicture());
  EXPECT_EQ(directory.watcherCount(), 0);
}

}  // namespace
