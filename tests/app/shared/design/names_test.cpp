/*
 * Checks that shown names, the handle line and deleted marks follow a directory that changes after
 * the models and watches were bound to it. The tests write to a fake directory, which the models
 * reach through the registered services, and then read the models back. Without a directory, the
 * caller's fallback is what shows.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "shared/design/faces/deleted_user_watch.h"
#include "shared/design/faces/name_models.h"
#include "support/fake_faces.h"

using namespace ravok::design;
using ravok::test::FakeFaceDirectory;

namespace {

// The directory is declared before the services that are given its address, so it is destroyed
// after them.
struct NameFixture : ::testing::Test {
  FakeFaceDirectory directory;
  FaceServices services{nullptr, nullptr};
  NameFixture() { services.registerServices(&directory, nullptr); }
};

TEST_F(NameFixture, ARenameReachesEveryShownName) {
  directory.setName("u1", "Ada");
  UserNameModel first, second;
  for (UserNameModel* name : {&first, &second}) {
    name->setServices(&services);
    name->setFallback("ada_l");
    name->setUserId("u1");
    EXPECT_EQ(name->name(), "Ada");
  }
  // Runs whatever the lookups queued, so the checks below see the effect of the rename alone.
  QCoreApplication::processEvents();
  directory.setName("u1", "Ada Lovelace");
  EXPECT_EQ(first.name(), "Ada Lovelace");
  EXPECT_EQ(second.name(), "Ada Lovelace");
}

TEST_F(NameFixture, TheCallersFallbackBeatsTheShortIdLabel) {
  // This name is just "user " and the first eight characters of the id, so a fallback beats it;
  // "Grace Hopper" below is a real name and beats the fallback.
  directory.setName("0123456789ab", "user 01234567");
  UserNameModel name;
  name.setServices(&services);
  name.setUserId("0123456789ab");
  name.setFallback("Grace");
  EXPECT_EQ(name.name(), "Grace");
  name.setFallback("G.");  // another fallback for the same id: resolved again from memory
  EXPECT_EQ(name.name(), "G.");
  directory.setName("0123456789ab", "Grace Hopper");
  EXPECT_EQ(name.name(), "Grace Hopper");
}

TEST_F(NameFixture, ADeletedUserDropsTheHandleLine) {
  UserIdentityModel who;
  who.setServices(&services);
  who.setUserId("u1");
  // Spaces around the username are trimmed before the @ goes in front.
  who.setUsername(" ada ");
  who.setDisplayName("Ada");
  EXPECT_EQ(who.name(), "Ada");
  EXPECT_EQ(who.handleLine(), "@ada");
  directory.setDeleted("u1", true);
  EXPECT_TRUE(who.deleted());
  EXPECT_EQ(who.handleLine(), "");

  UserIdentityModel plain;  // the only name is the username: no second line
  plain.setServices(&services);
  plain.setUserId("u2");
  plain.setUsername("grace");
  EXPECT_EQ(plain.name(), "grace");
  EXPECT_EQ(plain.handleLine(), "");
}

TEST_F(NameFixture, DeletedWatchReadsTheRowOnlyWhenAsked) {
  // Marks the stored row alone, so a watch that does not read the row still answers false.
  directory.setDeletedOnDisk("u1");
  QList<bool> told;
  DeletedUserWatch avatar([&](bool d) { told << d; });
  avatar.watch(&directory, " u1 ", /*readsRow=*/false);
  EXPECT_EQ(avatar.userId(), "u1");
  EXPECT_FALSE(avatar.deleted());
  EXPECT_EQ(directory.rowReads(), 0);

  DeletedUserWatch header([](bool) {});
  header.watch(&directory, "u1");  // reads the row; the mark it notes reaches every watch
  EXPECT_TRUE(header.deleted());
  EXPECT_TRUE(avatar.deleted());
  // Told once, by the header's row read; starting its own watch had told it nothing.
  EXPECT_EQ(told, QList<bool>({true}));
  EXPECT_EQ(directory.rowReads(), 1);

  DeletedUserWatch empty([](bool) {});
  empty.watch(&directory, "  ");
  EXPECT_FALSE(empty.deleted());
  EXPECT_EQ(directory.watcherCount(), 2);  // the empty id subscribed to nothing
}

TEST_F(NameFixture, TheEmptyMentionDirectoryAsksTheFaceDirectory) {
  directory.setDeleted("u1", true);
  const auto mentions = emptyMentionDirectory(&services);
  EXPECT_TRUE(mentions.deleted("u1"));
  EXPECT_FALSE(mentions.deleted("u2"));
  // Null services are accepted, and then nobody counts as deleted.
  EXPECT_FALSE(emptyMentionDirectory(nullptr).deleted("u1"));
}

TEST(Names, WithoutADirectoryTheFallbackShows) {
  FaceServices none(nullptr, nullptr);
  UserNameModel name;
  name.setServices(&none);
  name.setUserId("u1");
  name.setFallback("Ada");
  EXPECT_EQ(name.name(), "Ada");
  EXPECT_FALSE(name.deleted());
  EXPECT_FALSE(isKnownDeletedUser(&none, "u1"));
}

}  // namespace
