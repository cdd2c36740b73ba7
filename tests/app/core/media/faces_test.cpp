// The face directory and the avatar cache on a real SQLite store and real folders, with the
// loopback responder as the service of profiles and pictures.

#include <QDirIterator>
#include <QImage>
#include <QRandomGenerator>
#include <QSemaphore>

#include <sys/stat.h>

#include "app/core/network/api_test_support.h"
#include "app/service_media_sources.h"
#include "core/media/avatar_cache.h"
#include "core/media/face_directory.h"
#include "core/media/private_files.h"
#include "core/storage/erasure.h"
#include "core/storage/face_directory_store.h"
#include "support/database_fixture.h"

namespace ravok::media {
namespace {

using storage::Connection;
using storage::FaceRow;
using test::await;
using test::HttpRequest;
using test::HttpResponse;

// Fixture joining the real cache and directory to a scripted service. A test changes what the
// service says by editing `profiles` and `pictures`, which `serve` reads on each request, and
// checks stored state through `row`, `storedHash` and the files under `avatars()`.
class FacesTest : public storage::test::DatabaseTest {
 protected:
  // The order matters: the API wrappers dereference `api`, so the service must start first, and
  // the directory takes the cache by reference, so the cache is built before it. The handler is in
  // place before a test body can send a request.
  void SetUp() override {
    ASSERT_TRUE(service.start(clock));
    users = std::make_unique<network::UserApi>(*api);
    avatarApi = std::make_unique<network::AvatarApi>(*api);
    cache = std::make_unique<AvatarCache>(database(), *avatarApi);
    directory = std::make_unique<FaceDirectory>(database(), *users, *cache, clock);
    responder.setHandler([this](const HttpRequest& r) { return serve(r); });
  }

  void TearDown() override {
    // Lookups still on their way finish before the directory goes.
    test::waitUntil([this] { return inFlight == 0; }, 5000);
  }

  // Splitting "/v1/users/u1/avatar" gives four parts with the id at index 2, and
  // "/v1/conversations/g1/icon" does the same, so both kinds of picture share one map keyed by id
  // alone.
  HttpResponse serve(const HttpRequest& r) {
    const QStringList path = r.path.split('/', Qt::SkipEmptyParts);  // v1, users, <id>[, avatar]
    if (path.size() == 4 && (path[3] == "avatar" || path[3] == "icon")) {
      const auto picture = pictures.constFind(path[2]);
      if (picture == pictures.constEnd()) return HttpResponse::error(404, "NOT_FOUND");
      HttpResponse response;
      // The stamp doubles as the ETag, sent in quotes. With `pictures` holding "s1", a request
      // carrying "\"s1\"" gets an empty 304, while another stamp, or none, gets the full bytes.
      if (r.header("if-none-match") == '"' + picture->first.toUtf8() + '"') {
        response.status = 304;
        return response;
      }
      response.body = picture->second;
      return response;
    }
    if (path.size() == 3 && path[1] == "users") {
      // Counts profile requests only, not pictures. The count falls by a timer with the same delay
      // as the answer, so zero means the answers are due, not that the directory has already
      // stored what they said. Tests that need the row wait for the row itself.
      ++inFlight;
      mostInFlight = std::max(mostInFlight, inFlight);
      QTimer::singleShot(profileDelayMs, [this] { --inFlight; });
      HttpResponse response = profiles.contains(path[2])
                                  ? HttpResponse::json(200, QJsonDocument(profiles.value(path[2])))
                                  : HttpResponse::error(404, "NOT_FOUND", "no such user");
      // Set after the choice above, so a 404 is held back just as long as a found profile.
      response.delayMs = profileDelayMs;
      return response;
    }
    return HttpResponse::error(404, "NOT_FOUND");
  }

  // With an empty `avatar` the key is left out of the JSON altogether, so the answer carries no
  // picture stamp rather than a blank one. Calling again with the same id replaces the profile.
  void profile(const QString& id, const QString& username, const QString& avatar = {}, bool deleted = false) {
    QJsonObject p{{"user_id", id}, {"username", username}, {"deleted", deleted}, {"is_bot", false}};
    if (!avatar.isEmpty()) p.insert("avatar", avatar);
    profiles.insert(id, p);
  }
  int profileRequests(const QString& id) const { return int(responder.requestsTo("/v1/users/" + id).size()); }

  // Kind and id are captured by value, so the query does not lean on the caller's arguments while
  // the database runs it. An absent row comes back as nullopt; tests that dereference the result
  // rely on the row being there.
  std::optional<FaceRow> row(const QString& id, const QString& kind = "user") {
    auto query = [kind, id](Connection& c) { return storage::faceDirectoryRow(c, kind, id); };
    return await(database().run(std::move(query)));
  }
  std::optional<QString> storedHash(const QString& id, const QString& kind = "user") {
    auto query = [kind, id](Connection& c) { return storage::avatarCacheHash(c, kind, id); };
    return await(database().run(std::move(query)));
  }
  // Writes the database row only and leaves the file alone. Paired with `putFile`, or used without
  // it, this sets up the cases where row and file disagree.
  void storeHash(const QString& id, const QString& hash, const QString& kind = "user") {
    auto write = [kind, id, hash](Connection& c) { storage::setAvatarCacheHash(c, kind, id, hash); };
    await(database().run(std::move(write)));
  }
  QString avatars() const { return dir.filePath("support/avatars"); }
  // QFile does not create missing folders, hence the mkpath first. A failed ASSERT in here leaves
  // only this helper; the calling test carries on.
  void putFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Members are destroyed from the bottom up, so the directory goes before the cache it uses, the
  // cache before its API, and the service last of these. Keep that order when adding a member that
  // refers to another.
  test::LoopbackService service;
  test::LoopbackResponder& responder = service.responder;
  // Refers to the owning pointer, not to the client it holds, because this member is bound before
  // SetUp starts the service.
  std::unique_ptr<network::ApiClient>& api = service.api;
  std::unique_ptr<network::UserApi> users;
  std::unique_ptr<network::AvatarApi> avatarApi;
  std::unique_ptr<AvatarCache> cache;
  std::unique_ptr<FaceDirectory> directory;
  QHash<QString, QJsonObject> profiles;
  QHash<QString, std::pair<QString, QByteArray>> pictures;  // id -> (stamp, bytes)
  int profileDelayMs = 0;
  int inFlight = 0;
  // Highest value `inFlight` has reached. It is never lowered, but each test runs on a fixture of
  // its own and so begins at zero.
  int mostInFlight = 0;
};

// --- the avatar cache ---

TEST_F(FacesTest, APictureHeldForItsStampNeedsNoRequest) {
  // Both halves are needed to avoid a request: the file for the bytes and the row to say which
  // stamp they belong to. The blanks around the id below show that it is trimmed before either is
  // looked up.
  putFile(avatars() + "/user/u1", "picture-1");
  storeHash("u1", "s1");
  EXPECT_EQ(await(cache->bytesFor(FaceKind::user, " u1 ", "s1")), QByteArray("picture-1"));
  EXPECT_TRUE(responder.requests().isEmpty());
  // The read above also put the picture in memory, where `peekBytes` finds it without awaiting
  // anything. Kind, id and stamp must all match, so "s2" or the group kind finds nothing.
  EXPECT_EQ(cache->peekBytes(FaceKind::user, "u1", QString("s1")), QByteArray("picture-1"));
  EXPECT_EQ(cache->peekBytes(FaceKind::user, "u1", QString("s2")), std::nullopt);
  EXPECT_EQ(cache->peekBytes(FaceKind::group, "u1", QString("s1")), std::nullopt);
}

TEST_F(FacesTest, ANewStampAsksWithTheHeldOneAndKeepsItWhenNothingChanged) {
  putFile(avatars() + "/user/u1", "old picture");
  storeHash("u1", "s1");
  pictures.insert("u1", {"s1", "old picture"});
  // The caller wants "s2" but the service still has "s1", so the request carrying "s1" ends in a
  // 304 and the held bytes are returned. Recording "s2" here would label the old picture with the
  // new stamp and stop later requests for the real one.
  EXPECT_EQ(await(cache->bytesFor(FaceKind::user, "u1", "s2")), QByteArray("old picture"));
  ASSERT_EQ(responder.requests().size(), 1);
  EXPECT_EQ(responder.requests()[0].path, "/v1/users/u1/avatar");
  EXPECT_EQ(responder.requests()[0].header("if-none-match"), "\"s1\"");
  EXPECT_EQ(storedHash("u1"), "s1") << "so the next call asks again";
  EXPECT_EQ(cache->peekBytes(FaceKind::user, "u1", QString("s2")), std::nullopt);

  // Found: written (privately), stored under the new stamp, remembered.
  pictures.insert("u1", {"s2", "new picture"});
  EXPECT_EQ(await(cache->bytesFor(FaceKind::user, "u1", "s2")), QByteArray("new picture"));
  EXPECT_EQ(storedHash("u1"), "s2");
  EXPECT_EQ(cache->peekBytes(FaceKind::user, "u1", QString("s2")), QByteArray("new picture"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(avatars() + "/user/u1").constData(), &info), 0);
  // The mask keeps only the permission bits of the mode; 0600 means read and write for the owner
  // and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The service cannot be reached: the disk answers, even for another stamp.
  responder.setHandler([](const HttpRequest&) { return HttpResponse::error(500, "INTERNAL"); });
  // A 500 is handled unlike a 404: file and row both stay, and the caller gets the older picture
  // although it asked for "s3". The row keeps "s2", the stamp those bytes really have.
  EXPECT_EQ(await(cache->bytesFor(FaceKind::user, "u1", "s3")), QByteArray("new picture"));
  EXPECT_EQ(storedHash("u1"), "s2");
}

TEST_F(FacesTest, NoPictureAtTheServiceForgetsTheFaceEverywhere) {
  pictures.insert("g1", {"s1", "icon"});
  EXPECT_EQ(await(cache->bytesFor(FaceKind::group, "g1", "s1")), QByteArray("icon"));
  EXPECT_EQ(responder.requests().last().path, "/v1/conversations/g1/icon");
  pictures.remove("g1");
  // The 404 is taken as word that the picture no longer exists, so the file, the row and the copy
  // in memory all go, the last even for the old stamp "s1".
  EXPECT_EQ(await(cache->bytesFor(FaceKind::group, "g1", "s2")), std::nullopt);
  EXPECT_FALSE(QFile::exists(avatars() + "/group/g1"));
  EXPECT_EQ(storedHash("g1", "group"), std::nullopt);
  EXPECT_EQ(cache->peekBytes(FaceKind::group, "g1", QString("s1")), std::nullopt);

  // A stamp of none forgets without asking.
  pictures.insert("g2", {"s1", "icon 2"});
  await(cache->bytesFor(FaceKind::group, "g2", "s1"));
  // Counted after the fetch that fills the cache, so the comparison below covers just the call
  // without a stamp. The service still has a picture for g2, which shows that the missing stamp
  // alone decides.
  const qsizetype asked = responder.requests().size();
  EXPECT_EQ(await(cache->bytesFor(FaceKind::group, "g2", std::nullopt)), std::nullopt);
  EXPECT_FALSE(QFile::exists(avatars() + "/group/g2"));
  EXPECT_EQ(responder.requests().size(), asked);
}

TEST_F(FacesTest, ARowWhoseFileIsGoneStillAsksWithItsHash) {
  storeHash("u1", "s1");
  pictures.insert("u1", {"s1", "picture"});
  // The service answers 304 to the stored hash, but there is no file to fall back on, so the
  // result is nullopt even though the service has the picture. The row is left as it was.
  EXPECT_EQ(await(cache->bytesFor(FaceKind::user, "u1", "s1")), std::nullopt);
  EXPECT_EQ(responder.requests().last().header("if-none-match"), "\"s1\"");
  EXPECT_EQ(storedHash("u1"), "s1");
}

TEST_F(FacesTest, AUserPictureOfTheFlatLayoutMovesIntoTheUserFolder) {
  // The flat layout keeps the file directly under the avatars folder, without a folder for the
  // kind. Its row already matches the stamp, so the move has to happen on the read itself and
  // needs no request.
  putFile(avatars() + "/u1", "flat picture");
  storeHash("u1", "s1");
  EXPECT_EQ(await(cache->bytesFor(FaceKind::user, "u1", "s1")), QByteArray("flat picture"));
  EXPECT_FALSE(QFile::exists(avatars() + "/u1"));
  QFile moved(avatars() + "/user/u1");
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), "flat picture");
  EXPECT_TRUE(responder.requests().isEmpty());
}

TEST_F(FacesTest, MemoryHoldsTwoHundredPicturesAndKeepsTheBytesOfAPictureStoredAgain) {
  // One picture more than the limit: after g0 to g200 have been stored, only g0, the oldest, has
  // been pushed out of memory.
  for (int i = 0; i < 201; ++i) {
    const QString id = QStringLiteral("g%1").arg(i);
    pictures.insert(id, {"s", "icon " + id.toUtf8()});
    await(cache->bytesFor(FaceKind::group, id, "s"));
  }
  EXPECT_EQ(cache->peekBytes(FaceKind::group, "g0", QString("s")), std::nullopt);
  EXPECT_TRUE(cache->peekBytes(FaceKind::group, "g1", QString("s")));
  EXPECT_TRUE(cache->peekBytes(FaceKind::group, "g200", QString("s")));

  // g1 stored again moves to the end and keeps its bytes object; g2 is then the oldest.
  const QByteArray before = *cache->peekBytes(FaceKind::group, "g1", QString("s"));
  storeHash("g1", "other");  // so the service is asked and answers with equal bytes
  EXPECT_EQ(await(cache->bytesFor(FaceKind::group, "g1", "s")), before);
  // Compares addresses, not contents. Copying a QByteArray shares its buffer, and `before` keeps
  // that buffer alive, so the same address proves the entry kept its bytes object instead of
  // taking the equal one from the new answer.
  EXPECT_EQ(cache->peekBytes(FaceKind::group, "g1", QString("s"))->constData(), before.constData());
  pictures.insert("g201", {"s", "icon"});
  // Memory was full with g1 to g200, and g1 had just moved to the end, so this one new entry
  // pushes out g2.
  await(cache->bytesFor(FaceKind::group, "g201", "s"));
  EXPECT_TRUE(cache->peekBytes(FaceKind::group, "g1", QString("s")));
  EXPECT_EQ(cache->peekBytes(FaceKind::group, "g2", QString("s")), std::nullopt);
}

TEST_F(FacesTest, OnlyPlainIdsReachTheDiskAndPruneKeepsWhatItIsTold) {
  // One id over the length limit, one with a dot, one climbing to the parent folder and one with a
  // separator. Building a path from them throws, while the cache answers nullopt and sends
  // nothing. The limit itself, 64 characters, passes below.
  for (const QString& id : {QString(65, 'a'), QStringLiteral("a.b"), QStringLiteral("../x"), QStringLiteral("a/b")}) {
    EXPECT_FALSE(isAvatarCacheId(id)) << id.toStdString();
    EXPECT_THROW(avatarCacheFile(avatars(), FaceKind::user, id), std::invalid_argument);
    EXPECT_EQ(await(cache->bytesFor(FaceKind::user, id, "s")), std::nullopt);
  }
  EXPECT_TRUE(isAvatarCacheId(QString(64, 'a')));
  EXPECT_EQ(avatarCacheFile("/x/avatars", FaceKind::server, "s-1_A"), "/x/avatars/server/s-1_A");
  EXPECT_TRUE(responder.requests().isEmpty());

  for (const QString id : {"keep", "drop"}) {
    putFile(avatars() + "/server/" + id, id.toUtf8());
    storeHash(id, "s", "server");
  }
  // This id could never have a file, since its dot rules it out as a path. Pruning must still
  // remove its row, which is why the set of ids left is exactly "keep".
  storeHash("odd.id", "s", "server");
  await(cache->prune(FaceKind::server, {"keep"}));
  EXPECT_TRUE(QFile::exists(avatars() + "/server/keep"));
  EXPECT_FALSE(QFile::exists(avatars() + "/server/drop"));
  auto ids = [](Connection& c) { return storage::avatarCacheIds(c, "server"); };
  EXPECT_EQ(await(database().run(std::move(ids))), QSet<QString>{"keep"});
}

// Evictions and picture reads run detached (the face directory's, a view's): the cache may go
// while one waits on a file worker, the database or the service, and then it ends there.
TEST_F(FacesTest, WorkThatComesBackAfterTheCacheWentEndsThere) {
  pictures.insert("u1", {"s1", "face"});
  pictures.insert("u2", {"s2", "other"});
  // Puts u1 in both the file and the row, so the eviction below has something to remove and the
  // final check on the row means something.
  ASSERT_EQ(await(cache->bytesFor(FaceKind::user, "u1", "s1")), QByteArray("face"));
  // An eviction whose file worker is done before it awaits it carries on at once, while the cache
  // still stands, and drops the row too: every file worker is kept busy until the cache has gone.
  // (Shared with the workers: one may still be waking inside the gate when the test has ended.)
  QThreadPool& workers = fileWorkers();
  const int count = workers.maxThreadCount();
  const auto busy = std::make_shared<QSemaphore>();
  const auto gate = std::make_shared<QSemaphore>();
  for (int i = 0; i < count; ++i) {
    workers.start([busy, gate] {
      busy->release();
      gate->acquire();
    });
  }
  // Returns once every blocker is running, so no worker thread is free and the file work queued
  // next has to wait behind the gate.
  busy->acquire(count);
  // QCoro tasks run at once up to their first suspension, so all three have started and are
  // waiting when the cache goes. The gate opens only after both resets; opening it earlier would
  // let them finish while the cache still stands.
  QCoro::Task<void> eviction = cache->evict(QStringLiteral("u1"));
  QCoro::Task<std::optional<QByteArray>> fetch = cache->bytesFor(FaceKind::user, "u2", "s2");
  QCoro::Task<void> pruning = cache->prune(FaceKind::user, {});
  // The directory holds a reference to the cache, so it has to go first.
  directory.reset();
  cache.reset();
  gate->release(count);
  await(std::move(eviction));
  // The service does have a picture for u2, so nullopt shows that the fetch ended rather than
  // carrying on without its cache.
  EXPECT_EQ(await(std::move(fetch)), std::nullopt);
  await(std::move(pruning));
  // The eviction had reached its file worker only: the row it would have dropped next stays.
  EXPECT_EQ(storedHash("u1"), QString("s1"));
}

TEST(AvatarJpegTest, TheCropStaysInsideAndTheLadderStopsAtTheFirstFit) {
  // Four bytes a pixel, all 0xff unless noise is asked for. The seed is fixed, so the noise, and
  // with it the size of the JPEG, does not change from run to run; the generator fills whole
  // 32-bit words, hence the length divided by four.
  const auto rgba = [](int w, int h, bool noisy) {
    QByteArray bytes(qsizetype(w) * h * 4, '\xff');
    if (noisy) {
      QRandomGenerator generator(3);
      generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    }
    return bytes;
  };
  // A crop larger than the picture shrinks to its shorter side and stays inside it.
  const std::optional<QByteArray> small = encodeAvatarJpeg(rgba(300, 200, false), 300, 200, {250, -40, 900});
  ASSERT_TRUE(small);
  EXPECT_EQ(QImage::fromData(*small).size(), QSize(200, 200));
  // A 2000-pixel square comes out 512 by 512.
  EXPECT_EQ(QImage::fromData(*encodeAvatarJpeg(rgba(2000, 2000, false), 2000, 2000, {0, 0, 2000})).size(),
            QSize(512, 512));
  EXPECT_EQ(encodeAvatarJpeg(rgba(10, 10, false), 0, 10, {0, 0, 5}), std::nullopt);
  // Ten by ten pixels need 400 bytes; 399 are refused instead of being read past the end. The line
  // before refuses a width of zero.
  EXPECT_EQ(encodeAvatarJpeg(rgba(10, 10, false).left(399), 10, 10, {0, 0, 5}), std::nullopt);

  // The real encoder: even noise fits the bound at 512 by 512.
  const QByteArray noise = rgba(512, 512, true);
  const std::optional<QByteArray> jpeg = encodeAvatarJpeg(noise, 512, 512, {0, 0, 512});
  ASSERT_TRUE(jpeg);
  EXPECT_LE(jpeg->size(), kAvatarGoodBytes);
  EXPECT_EQ(QImage::fromData(*jpeg).size(), QSize(512, 512));

  // The ladder: the first quality whose JPEG holds at most 204,800 bytes (exactly that passes).
  QList<int> tried;
  // Quality 75 is one byte over the bound and 65 exactly on it. Qualities 50 and 35 would fit as
  // well, so their absence from `tried` shows that the search stops at the first fit and does not
  // look for the smallest.
  const QHash<int, qsizetype> sizes{{85, 300'000}, {75, 204'801}, {65, kAvatarGoodBytes}, {50, 100}, {35, 50}};
  const auto sized = [&](const QImage&, int quality) {
    tried << quality;
    return QByteArray(sizes.value(quality), 'j');
  };
  EXPECT_EQ(encodeAvatarJpeg(noise, 512, 512, {0, 0, 512}, sized)->size(), kAvatarGoodBytes);
  EXPECT_EQ(tried, (QList<int>{85, 75, 65}));
  // When nothing fits, the quality-35 encoding is the answer.
  tried.clear();
  const auto tooBig = [&tried](const QImage&, int quality) {
    tried << quality;
    // Each size is the bound plus the quality, so the length of the result tells which encoding
    // was returned: bound + 35 can only be the last step.
    return QByteArray(kAvatarGoodBytes + quality, 'j');
  };
  EXPECT_EQ(encodeAvatarJpeg(noise, 512, 512, {0, 0, 512}, tooBig)->size(), kAvatarGoodBytes + 35);
  EXPECT_EQ(tried, (QList<int>{85, 75, 65, 50, 35}));
  EXPECT_EQ(AvatarCrop({1, 2, 3}).toString(), "AvatarCrop(left: 1, top: 2, side: 3)");
}

// --- the face directory ---

TEST(FaceResolutionTest, StampedRowsAndThisRunsLookupsAreTrusted) {
  const auto of = [](const QString& source, std::optional<qint64> lookedUpAt) {
    FaceRow row;
    row.source = source;
    row.stamp = "row-stamp";
    row.lookedUpAt = lookedUpAt;
    return std::optional<FaceRow>(row);
  };
  const std::optional<QString> fallback = QString("cached");
  // The last argument is the moment this run began, and the second field of the result says
  // whether a lookup is still needed. A stamped row is believed whatever its age and needs no
  // lookup time.
  EXPECT_EQ(resolveStamp(of("stamped", std::nullopt), fallback, 100), (FaceResolution{"row-stamp", false}));
  EXPECT_EQ(resolveStamp(of("lookup", 100), fallback, 100), (FaceResolution{"row-stamp", false}));
  // A lookup at 100 counts as this run's, one at 99 does not. An older lookup, or one without a
  // time, yields the fallback instead of the row's own stamp and asks for a new lookup.
  EXPECT_EQ(resolveStamp(of("lookup", 99), fallback, 100), (FaceResolution{"cached", true}));
  EXPECT_EQ(resolveStamp(of("lookup", std::nullopt), fallback, 100), (FaceResolution{"cached", true}));
  EXPECT_EQ(resolveStamp(of("strange", 100), fallback, 100), (FaceResolution{"row-stamp", false}));
  EXPECT_EQ(resolveStamp(std::nullopt, std::nullopt, 100), (FaceResolution{std::nullopt, true}));
  EXPECT_EQ(faceSourceFromWire("stamped"), FaceSource::stamped);
  EXPECT_EQ(faceSourceFromWire("Stamped"), std::nullopt);
}

TEST_F(FacesTest, AWatchGivesTheCachedStampThenTheLookedUpOneAndLaterListenersTheLastAtOnce) {
  storeHash("u1", "cached");
  profile("u1", "una", "looked-up");
  // Declared before the subscriptions whose callbacks capture them, so they outlive those
  // subscriptions.
  QList<std::optional<QString>> first, second;
  const FaceSubscription a = directory->watchStamp(FaceKind::user, "u1", [&](const auto& s) { first << s; });
  ASSERT_TRUE(test::waitUntil([&] { return first.size() == 2; }));
  EXPECT_EQ(first, (QList<std::optional<QString>>{QString("cached"), QString("looked-up")}));
  // The blank is trimmed, so this joins the face already being watched. The value arrives during
  // the call itself, which is why the next line checks it without waiting.
  const FaceSubscription b = directory->watchStamp(FaceKind::user, " u1", [&](const auto& s) { second << s; });
  EXPECT_EQ(second, QList<std::optional<QString>>{QString("looked-up")}) << "at once";
  EXPECT_EQ(row("u1")->source, "lookup");
  EXPECT_EQ(directory->knownName("u1"), "una");

  // A second watch after the first has gone needs no second lookup in this run.
  ASSERT_TRUE(test::waitUntil([&] { return second.size() == 1 && inFlight == 0; }));
  EXPECT_EQ(profileRequests("u1"), 1);

  // Blank ids: one neutral value.
  QList<std::optional<QString>> blank;
  const FaceSubscription c = directory->watchStamp(FaceKind::user, "  ", [&](const auto& s) { blank << s; });
  EXPECT_EQ(blank, QList<std::optional<QString>>{std::nullopt});
  QStringList names;
  const FaceSubscription d = directory->watchName("", [&](const QString& n) { names << n; });
  EXPECT_EQ(names, QStringList{""});
}

TEST_F(FacesTest, ALaterLookupWinsOverAFriendListFetchedBeforeIt) {
  profile("u1", "una", "from-lookup");
  profileDelayMs = 100;
  QList<std::optional<QString>> seen;
  const FaceSubscription watch = directory->watchStamp(FaceKind::user, "u1", [&](const auto& s) { seen << s; });
  // The 100 ms delay keeps the lookup open while this is read, so the lookup's write comes after
  // this generation. The bulk write below therefore skips u1 but still writes u2, which has not
  // been written since.
  const qint64 before = directory->writeGeneration();  // read before the list request goes out
  ASSERT_TRUE(test::waitUntil([&] { return row("u1") && row("u1")->source == "lookup"; }));
  await(
      directory->upsertManyStamped(FaceKind::user, {{"u1", QString("from-list")}, {"u2", QString("v2")}}, {}, before));
  EXPECT_EQ(row("u1")->stamp, "from-lookup");
  EXPECT_EQ(row("u2")->stamp, "v2");
  EXPECT_EQ(directory->knownStamp(FaceKind::user, "u1"), "from-lookup");
  EXPECT_EQ(seen.last(), QString("from-lookup"));
  // Without the generation, the stamped fact is written.
  await(directory->upsertStamped(FaceKind::user, "u1", QString("from-event")));
  EXPECT_EQ(row("u1")->source, "stamped");
  EXPECT_EQ(seen.last(), QString("from-event"));
}

TEST_F(FacesTest, EqualValuesAreReportedOnceAndNamesMerge) {
  QList<std::optional<QString>> stamps;
  QStringList labels;
  const FaceSubscription s = directory->watchStamp(FaceKind::server, "srv", [&](const auto& v) { stamps << v; });
  const FaceSubscription n = directory->watchName("u1", [&](const QString& v) { labels << v; });
  await(directory->upsertStamped(FaceKind::server, "srv", QString("a")));
  await(directory->upsertStamped(FaceKind::server, "srv", QString("a")));
  await(directory->upsertStamped(FaceKind::server, "srv", QString("b")));
  // Lets the name watch report and its profile request come due before the test writes names for
  // u1 itself.
  ASSERT_TRUE(test::waitUntil([&] { return !labels.isEmpty() && inFlight == 0; }));
  // (The watch's first resolution saw the write come in and left the newer fact to it.)
  EXPECT_EQ(stamps, (QList<std::optional<QString>>{QString("a"), QString("b")}));

  // A blank display name keeps the stored one; the own names clear it.
  await(directory->upsertStamped(FaceKind::user, "u1", std::nullopt, QString("Una"), QString("una")));
  await(directory->upsertStamped(FaceKind::user, "u1", std::nullopt, QString("  "), std::nullopt));
  EXPECT_EQ(row("u1")->displayName, "Una");
  EXPECT_EQ(directory->knownName("u1"), "Una");
  // Unlike `upsertStamped`, a blank display name here removes the stored one, while a nullopt
  // username leaves "una" alone. The known name then falls back from the display name to the
  // username.
  await(directory->setOwnNames("u1", QString(" "), std::nullopt));
  EXPECT_EQ(row("u1")->displayName, std::nullopt);
  EXPECT_EQ(row("u1")->username, "una");
  EXPECT_EQ(directory->knownName("u1"), "una");
  EXPECT_EQ(directory->knownHandle(" u1 "), "una");
  EXPECT_EQ(labels.last(), "una");
  EXPECT_EQ(labels.count("Una"), 1);
}

TEST_F(FacesTest, ADeletedAccountLosesItsPictureAndNamesUntilAWipe) {
  putFile(avatars() + "/user/deadbeef1234", "picture");
  storeHash("deadbeef1234", "s1");
  await(directory->upsertStamped(FaceKind::user, "deadbeef1234", QString("s1"), QString("Dee"), QString("dee")));
  QList<std::optional<QString>> stamps;
  QStringList labels;
  QList<bool> deleted;
  const FaceSubscription s = directory->watchStamp(FaceKind::user, "deadbeef1234", [&](const auto& v) { stamps << v; });
  const FaceSubscription n = directory->watchName("deadbeef1234", [&](const QString& v) { labels << v; });
  const FaceSubscription d = directory->watchDeleted("deadbeef1234", [&](bool v) { deleted << v; });
  EXPECT_EQ(deleted, QList<bool>{false});

  await(directory->markDeleted(" deadbeef1234 "));
  EXPECT_EQ(stamps.last(), std::nullopt);
  // A deleted account's label is "user" and the first eight characters of its id, so watchers
  // always have something to show. `knownName` gives nullopt instead, as no real name is left.
  EXPECT_EQ(labels.last(), "user deadbeef");
  EXPECT_EQ(deleted, (QList<bool>{false, true}));
  EXPECT_TRUE(directory->knownDeleted("deadbeef1234"));
  EXPECT_EQ(directory->knownName("deadbeef1234"), std::nullopt);
  EXPECT_FALSE(QFile::exists(avatars() + "/user/deadbeef1234"));
  EXPECT_EQ(storedHash("deadbeef1234"), std::nullopt);

  // A later stamped fact changes nothing.
  await(directory->upsertStamped(FaceKind::user, "deadbeef1234", QString("s2"), QString("Back")));
  EXPECT_TRUE(row("deadbeef1234")->deleted);
  EXPECT_EQ(row("deadbeef1234")->stamp, std::nullopt);
  EXPECT_EQ(row("deadbeef1234")->displayName, std::nullopt);
  EXPECT_EQ(stamps.last(), std::nullopt);
  EXPECT_EQ(directory->knownStamp(FaceKind::user, "deadbeef1234"), std::nullopt);

  // Only a wipe lifts the mark.
  await(storage::wipeLocalData(database()));
  EXPECT_FALSE(directory->knownDeleted("deadbeef1234"));
  EXPECT_EQ(deleted, (QList<bool>{false, true, false}));
  EXPECT_FALSE(await(directory->isDeleted("deadbeef1234")));
}

TEST_F(FacesTest, AStoredDeletedMarkIsNotedWhenReadAndTheServiceIsAskedOnlyWhenNeeded) {
  // Written straight to the database, past the directory, which therefore reports false first.
  // Reading the row through `isDeleted` is what passes the mark on to the watcher.
  auto mark = [](Connection& c) { storage::markFaceDirectoryDeleted(c, "gone"); };
  await(database().run(std::move(mark)));
  QList<bool> deleted;
  const FaceSubscription d = directory->watchDeleted("gone", [&](bool v) { deleted << v; });
  EXPECT_TRUE(await(directory->isDeleted("gone")));
  EXPECT_EQ(deleted, (QList<bool>{false, true}));
  EXPECT_FALSE(await(directory->isDeleted(" ")));

  profile("u2", "two", {}, true);
  profile("u3", "three");
  EXPECT_TRUE(await(directory->askDeleted("u2")));
  EXPECT_TRUE(directory->knownDeleted("u2"));
  EXPECT_FALSE(await(directory->askDeleted("u3")));
  EXPECT_FALSE(await(directory->askDeleted("nobody")));  // 404: false

  // Members: a deleted member (not a bot) is marked; the others are stamped with their names.
  network::ConversationMember alive;
  alive.userId = "m1";
  alive.username = "em";
  alive.avatar = "m1-stamp";
  network::ConversationMember ghost;
  ghost.userId = "m2";
  ghost.deleted = true;
  network::ConversationMember bot;
  // Flagged deleted just like m2; being a bot is the only thing that keeps the mark off its row.
  bot.userId = "m3";
  bot.deleted = true;
  bot.isBot = true;
  await(directory->upsertMembers({alive, ghost, bot}));
  EXPECT_EQ(row("m1")->stamp, "m1-stamp");
  EXPECT_EQ(directory->knownName("m1"), "em");
  EXPECT_TRUE(row("m2")->deleted);
  EXPECT_FALSE(row("m3")->deleted);
}

TEST_F(FacesTest, LookupsRunOncePerRunAtMostFourAtATime) {
  // The delay makes the requests overlap. Without it each could end before the next began, and the
  // peak would not show the limit. Ten lookups at four a time need at least three rounds.
  profileDelayMs = 80;
  for (int i = 0; i < 10; ++i) profile(QStringLiteral("p%1").arg(i), QStringLiteral("person%1").arg(i));
  std::vector<FaceSubscription> watches;
  for (int i = 0; i < 10; ++i) {
    watches.push_back(directory->watchStamp(FaceKind::user, QStringLiteral("p%1").arg(i), [](const auto&) {}));
  }
  ASSERT_TRUE(test::waitUntil([&] { return row("p9") && inFlight == 0; }));
  EXPECT_EQ(mostInFlight, kMostLookupsAtOnce);

  // A 404 with a code is an answer for this run: no second request.
  profileDelayMs = 0;
  auto unknown = directory->watchStamp(FaceKind::user, "ghost", [](const auto&) {});
  ASSERT_TRUE(test::waitUntil([&] { return row("ghost").has_value(); }));
  // Ended before the second watch starts, so that one cannot simply join a live watch. What spares
  // the second request is the answer already noted in this run.
  unknown.cancel();
  auto again = directory->watchStamp(FaceKind::user, "ghost", [](const auto&) {});
  ASSERT_TRUE(test::waitUntil([&] { return inFlight == 0; }));
  EXPECT_EQ(profileRequests("ghost"), 1);

  // After a restart the looked-up row is older than the run: it is looked up again. The answer's
  // row is written after the request counts as done, so wait for the row itself.
  const std::optional<qint64> firstLook = row("ghost")->lookedUpAt;
  // The clock must move before the new directory is made: a lookup at the very moment a run begins
  // still counts as that run's, and the ghost would then not be asked for again.
  clock.advance(Millis(1000));
  directory = std::make_unique<FaceDirectory>(database(), *users, *cache, clock);
  auto restarted = directory->watchStamp(FaceKind::user, "ghost", [](const auto&) {});
  ASSERT_TRUE(test::waitUntil([&] { return profileRequests("ghost") == 2 && inFlight == 0; }));
  ASSERT_TRUE(test::waitUntil([&] { return row("ghost")->lookedUpAt != firstLook; }));

  // Old looked-up rows expire after 30 days; stamped rows and the own names stay.
  await(directory->setOwnNames("me", QString("Me"), QString("me")));
  await(directory->upsertStamped(FaceKind::user, "friend", QString("f")));
  // 721 hours, one more than 30 days, puts the looked-up rows past the limit. The rows for "me"
  // and "friend" are just as old, so it is their source, not their age, that keeps them.
  clock.advance(std::chrono::hours(24 * 30 + 1));
  await(directory->expireStaleLookups());
  EXPECT_FALSE(row("p1"));
  EXPECT_FALSE(row("ghost"));
  EXPECT_TRUE(row("me"));
  EXPECT_TRUE(row("friend"));
}

TEST_F(FacesTest, LookUpNowFillsInTheNamesThatAreMissing) {
  profile("a", "alpha", "a-stamp");
  profile("b", "beta");
  profile("c", "gamma");
  await(directory->upsertStamped(FaceKind::user, "b", QString("b-stamp")));  // stamped, nameless
  await(directory->upsertStamped(FaceKind::user, "c", std::nullopt, std::nullopt, QString("known")));
  // Five cases in one call: "a" is unknown, "b" has a stamp but no name, "c" has a name and is not
  // asked for, the blank id is passed over, and "nobody" ends in a 404 without failing the others.
  await(directory->lookUpNow({" a", "b", "c", "", "nobody"}));
  EXPECT_EQ(row("a")->username, "alpha");
  EXPECT_EQ(row("a")->source, "lookup");
  EXPECT_EQ(row("b")->username, "beta");
  EXPECT_EQ(row("b")->stamp, "b-stamp") << "only the names were asked for";
  EXPECT_EQ(row("b")->source, "stamped");
  EXPECT_EQ(profileRequests("c"), 0);
  EXPECT_EQ(directory->knownName("b"), "beta");
}

TEST_F(FacesTest, MessageSyncWritesThroughItsPort) {
  app::MediaFaceDirectory port(*directory);
  sync::FaceDirectory& faces = port;
  // Mind the order of the last two arguments: the port takes the username before the display name,
  // while the directory's own `upsertStamped` takes the display name first. Both are optional
  // strings, so the compiler would not notice a swap; the two checks below do.
  await(faces.upsertStamped(FaceKind::user, "u1", QString("s1"), QString("una"), QString("Una")));
  EXPECT_EQ(row("u1")->username, "una");
  EXPECT_EQ(row("u1")->displayName, "Una");
  EXPECT_EQ(row("u1")->source, "stamped");
  await(faces.markDeleted("u1"));
  EXPECT_TRUE(directory->knownDeleted("u1"));
}

}  // namespace
}  // namespace ravok::media
