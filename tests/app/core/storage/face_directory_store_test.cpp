/*
 * Checks the stored directory of names and the avatar hashes, both keyed by kind and id. Each test
 * writes through the store's functions or plain SQL and reads the rows back. Ids are trimmed on
 * the way in, and a blank id writes nothing. A value that is not given mostly keeps what is
 * stored, and once a person is marked deleted, later writes no longer change the row.
 */
#include <gtest/gtest.h>

#include "core/storage/face_directory_store.h"
#include "query_fixture.h"

using namespace ravok::storage;
using namespace ravok::storage::test;

namespace {

using Text = std::optional<QString>;

}  // namespace

TEST_F(QueryTest, FaceRowUpsertMatrix) {
  struct Case {
    const char* name;
    const char* before;  // SQL that prepares ('user', 'u'), or empty
    Text stamp;
    const char* source;
    Text username;
    Text displayName;
    std::optional<qint64> lookedUpAt;
    // The initialisers give, in this order: deleted, display name, look-up time, source, stamp,
    // username. The inputs above are in another order, so take care when adding a case.
    FaceRow expected;
  };
  const char* stampedRow =
      "INSERT INTO face_directory (kind, id, stamp, source, looked_up_at, username, display_name) "
      "VALUES ('user', 'u', 'old', 'stamped', NULL, 'olduser', 'Old Name')";
  const char* lookupRow =
      "INSERT INTO face_directory (kind, id, stamp, source, looked_up_at, username, display_name) "
      "VALUES ('user', 'u', 'old', 'lookup', 500, 'olduser', NULL)";
  const char* deletedRow =
      "INSERT INTO face_directory (kind, id, stamp, source, looked_up_at, username, display_name, deleted) "
      "VALUES ('user', 'u', NULL, 'lookup', 500, NULL, NULL, 1)";
  // A missing name leaves the stored one alone, but a missing stamp is written as null. In the
  // third case the row holds stamp old, olduser and Old Name; a call with just the username new
  // leaves new, Old Name and no stamp. The look-up time belongs to the lookup source, so a stamped
  // write over a lookup row clears the 500 stored there. In the last case the row is marked
  // deleted, and nothing that is passed gets through.
  const std::vector<Case> cases{
      {"new row, names cleaned",
       "",
       QString("s1"),
       "stamped",
       QString(" ann "),
       QString("  "),
       {},
       FaceRow{false, {}, {}, "stamped", QString("s1"), QString("ann")}},
      {"stamped keeps names it lacks",
       stampedRow,
       QString("s2"),
       "stamped",
       {},
       {},
       {},
       FaceRow{false, QString("Old Name"), {}, "stamped", QString("s2"), QString("olduser")}},
      {"a null stamp clears the stamp",
       stampedRow,
       {},
       "stamped",
       QString("new"),
       {},
       {},
       FaceRow{false, QString("Old Name"), {}, "stamped", {}, QString("new")}},
      {"stamped over lookup clears its time",
       lookupRow,
       QString("s3"),
       "stamped",
       {},
       {},
       {},
       FaceRow{false, {}, {}, "stamped", QString("s3"), QString("olduser")}},
      {"lookup with its time",
       stampedRow,
       QString("s4"),
       "lookup",
       {},
       QString("N"),
       900,
       FaceRow{false, QString("N"), 900, "lookup", QString("s4"), QString("olduser")}},
      {"deleted person stays locked",
       deletedRow,
       QString("s5"),
       "stamped",
       QString("back"),
       QString("Back"),
       {},
       FaceRow{true, {}, 500, "lookup", {}, {}}},
  };
  for (const auto& k : cases) {
    sql(QString("DELETE FROM face_directory; %1").arg(k.before));
    on([&](Connection& c) {
      // The id is passed with spaces around it and read back without them, so every case also
      // checks the trimming.
      upsertFaceDirectoryRow(c, "user", " u ", k.displayName, k.source, k.stamp, k.username, k.lookedUpAt);
    });
    EXPECT_EQ(on([](Connection& c) { return faceDirectoryRow(c, "user", "u"); }), k.expected) << k.name;
  }
}

TEST_F(QueryTest, FaceNamesMergeAndTheDeletedLock) {
  on([](Connection& c) {
    // Two blank names count as no names, so no row is made for a.
    upsertFaceDirectoryNames(c, "user", "a", QString(" "), QString(""));
    upsertFaceDirectoryNames(c, "user", "b", {}, QString("bob"));
    upsertFaceDirectoryRow(c, "user", "b", QString("Bob"), "stamped", QString("s"), {});
    upsertFaceDirectoryNames(c, "user", "b", QString("Robert"), {});
    upsertFaceDirectoryRow(c, "user", "  ", QString("x"), "stamped", QString("s"), {});
  });
  EXPECT_EQ(on([](Connection& c) { return faceDirectoryIds(c, "user"); }), QSet<QString>{"b"});
  // The names-only call replaces Bob with Robert but leaves the source and stamp of the row as
  // they were. The username bob comes from the first call, since the later ones gave none.
  EXPECT_EQ(on([](Connection& c) { return faceDirectoryRow(c, "user", "b"); }),
            (FaceRow{false, QString("Robert"), {}, "stamped", QString("s"), QString("bob")}));

  // Own names: a blank display name clears it, the username stays.
  on([](Connection& c) { setFaceDirectoryOwnNames(c, "b", QString(" "), {}); });
  EXPECT_EQ(on([](Connection& c) { return faceDirectoryRow(c, "user", "b"); })->displayName, std::nullopt);
  EXPECT_EQ(on([](Connection& c) { return faceDirectoryRow(c, "user", "b"); })->username, QString("bob"));

  // Two conversations with the same person, so that the type decides: marking b deleted clears the
  // name in the direct one and leaves the group's alone.
  sql("INSERT INTO conversations (id, participant_id, participant_name, conv_type) VALUES "
      "('d', 'b', 'Bob', 'direct'), ('g', 'b', 'Bob', 'group')");
  on([](Connection& c) {
    markFaceDirectoryDeleted(c, " b ");
    upsertFaceDirectoryNames(c, "user", "b", QString("Again"), QString("again"));
  });
  // The deletion clears both names and the stamp but leaves the source, and the names sent after
  // it are refused.
  EXPECT_EQ(on([](Connection& c) { return faceDirectoryRow(c, "user", "b"); }),
            (FaceRow{true, {}, {}, "stamped", {}, {}}));
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM conversations WHERE participant_name IS NULL"), 1);
  EXPECT_EQ(scalar(db(), "SELECT COUNT(*) FROM conversations WHERE id = 'g' AND participant_name = 'Bob'"), 1);
}

TEST_F(QueryTest, FaceNamesOfManyIdsAreReadInChunks) {
  QStringList ids;
  on([](Connection& c) {
    for (int i = 0; i < 250; ++i) upsertFaceDirectoryNames(c, "user", QString("u%1").arg(i), {}, QString("n%1").arg(i));
    upsertFaceDirectoryNames(c, "group", "u1", QString("group"), {});
  });
  // Ids u250 to u259 have no row and must simply be absent from the result. With the blank id and
  // the two spellings of u7 added, the answer still has 250 entries.
  for (int i = 0; i < 260; ++i) ids << QString("u%1").arg(i);
  ids << " u7 "
      << "   "
      << "u7";
  const auto names = on([ids](Connection& c) { return faceDirectoryNames(c, "user", ids); });
  EXPECT_EQ(names.size(), 250);
  EXPECT_EQ(names.value("u249").username, QString("n249"));
  EXPECT_EQ(names.value("u1").displayName, std::nullopt) << "the kind is bound first";
  EXPECT_TRUE(on([](Connection& c) { return faceDirectoryNames(c, "user", {" ", ""}); }).isEmpty());
  // An id that only looks like SQL is just an id.
  EXPECT_TRUE(on([](Connection& c) { return faceDirectoryNames(c, "user", {"x') OR 1=1 --"}); }).isEmpty());
}

TEST_F(QueryTest, LookupsExpireAndAvatarRows) {
  // With a cut of 100, the lookup at 99 goes and the one at 100 stays. A lookup without a time
  // cannot be called old, and a stamped row does not expire by this rule even with time 1.
  sql("INSERT INTO face_directory (kind, id, source, looked_up_at) VALUES ('user', 'old', 'lookup', 99), "
      "('user', 'edge', 'lookup', 100), ('user', 'timeless', 'lookup', NULL), ('user', 'stamped', 'stamped', 1)");
  on([](Connection& c) { deleteFaceDirectoryLookupsBefore(c, 100); });
  EXPECT_EQ(on([](Connection& c) { return faceDirectoryIds(c, "user"); }),
            (QSet<QString>{"edge", "timeless", "stamped"}));

  // Kind and id form the key together: h2 replaces h1 for the user u, while h3 stands beside it
  // for the server u. The blank id stores nothing.
  on([](Connection& c) {
    setAvatarCacheHash(c, "user", " u ", "h1");
    setAvatarCacheHash(c, "user", "u", "h2");
    setAvatarCacheHash(c, "server", "u", "h3");
    setAvatarCacheHash(c, "user", " ", "h4");
  });
  EXPECT_EQ(on([](Connection& c) { return avatarCacheHash(c, "user", "u"); }), QString("h2"));
  EXPECT_EQ(on([](Connection& c) { return avatarCacheHash(c, "user", "  "); }), std::nullopt);
  on([](Connection& c) { deleteAvatarCacheRow(c, "user", "u"); });
  // Deleting the user's row must leave the server's row with the same id.
  EXPECT_EQ(on([](Connection& c) { return avatarCacheIds(c, "server"); }), QSet<QString>{"u"});
  EXPECT_TRUE(on([](Connection& c) { return avatarCacheIds(c, "user"); }).isEmpty());
}
