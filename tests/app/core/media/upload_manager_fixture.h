/*
 * Lets upload tests run the real manager and store while both remote ends stay under the test's
 * control. A staged file goes through mint, the blob transport and commit; serve() answers the
 * service calls, and the transport keeps uploaded bytes under the URLs that mint() or a parts
 * request handed out. Counters and switches in the fixture shape those answers, so set them before
 * the call they should affect. restart() replaces only the store and the manager, while the
 * database, folders, service and uploaded blobs carry on.
 */
#pragma once
// The upload manager on a real SQLite file and real media folders, with the loopback responder as
// the service (minting single or multipart uploads, fresh part URLs, commits, abandons, copies)
// and an in-memory blob store.

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>

#include "app/core/network/api_test_support.h"
#include "core/crypto/attachment_blob.h"
#include "core/media/attachment_upload_manager.h"
#include "core/media/attachment_wire.h"
#include "core/media/file_types.h"
#include "core/media/upload_queries.h"
#include "fake_blob_transport.h"
#include "support/database_fixture.h"
#include "support/fake_media_platform.h"

namespace ravok::media::test {

using ravok::test::await;
using ravok::test::failureOf;
using ravok::test::HttpRequest;
using ravok::test::HttpResponse;

// Numbers are shared out by use: originals take the mint count, thumbnails 100 plus it, copies 900
// and 901. They stay distinct for fewer than 100 mints.
inline QString uuidOf(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// The size is taken as given and not compared with any bytes; the kind follows from the file name.
inline chat::v1::Attachment described(const QString& name, qint64 size, const QByteArray& digest = {}) {
  chat::v1::Attachment a;
  a.set_filename(name.toStdString());
  a.set_kind(kindForFilename(name));
  a.set_size(quint64(size));
  a.set_digest(digest.toStdString());
  return a;
}

inline QByteArray patterned(qsizetype size, char seed = 1) {
  QByteArray bytes(size, Qt::Uninitialized);
  // The i / 251 term keeps the pattern from repeating every 256 bytes, so swapped or shifted parts
  // show. With seed 1, byte 0 is 1 and byte 256 is 1 + 1792 + 1 = 1794, which is 2 after the cut
  // to eight bits.
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char(seed + i * 7 + i / 251);
  return bytes;
}

class UploadManagerTest : public storage::test::DatabaseTest {
 protected:
  void SetUp() override {
    // Has to come first: api is only a reference to the service's own pointer, and the next line
    // dereferences it.
    ASSERT_TRUE(service.start(clock));
    attachments = std::make_unique<network::AttachmentApi>(*api);
    restart();
    await(store->ensureReady());
    responder.setHandler([this](const HttpRequest& r) { return serve(r); });
  }

  // A new store and manager over the same database and folders, as after a restart.
  void restart() {
    // The manager refers to the store, so it goes before the store is replaced. Nothing here waits
    // for ensureReady(); SetUp does that itself.
    manager.reset();
    store = std::make_unique<MediaStore>(database(), platform, clock);
    manager = std::make_unique<AttachmentUploadManager>(database(), *attachments, transport, *store, platform, clock);
  }

  // --- the service ---
  HttpResponse serve(const HttpRequest& r) {
    // The hook sees each request first. An empty result falls through to the normal answer, while
    // a scripted one leaves the mint and remint counters untouched.
    if (serviceHook) {
      if (std::optional<HttpResponse> scripted = serviceHook(r)) return *scripted;
    }
    const QJsonObject body = r.json().object();
    if (r.path == "/v1/attachments/mint") return mint(body);
    if (r.path == "/v1/attachments/copy") {
      const QString thumb = body.value("source_thumb_key").toString();
      return HttpResponse::json(
          200, QJsonDocument(QJsonObject{{"attachment_id", "copy-1"},
                                         {"expires_at", "2031-03-04T05:06:07Z"},
                                         {"storage_key", "dm/" + uuidOf(900)},
                                         {"thumb_storage_key", thumb.isEmpty() ? "" : "dm/" + uuidOf(901)}}));
    }
    // For /v1/attachments/att-1/parts, section 0 is empty, section 3 is att-1 and section 4 is
    // parts.
    const QString id = r.path.section('/', 3, 3);
    const QString action = r.path.section('/', 4, 4);
    if (action == "parts") {
      // The running count becomes the generation in the URLs, so fresh ones differ from the minted
      // ones, which carry 0.
      ++remints;
      QJsonArray parts;
      for (const QJsonValue& n : body.value("parts").toArray()) {
        parts.append(QJsonObject{{"part_number", n}, {"url", partUrl(id, n.toInteger(), remints)}});
      }
      return HttpResponse::json(200, QJsonDocument(QJsonObject{{"storage_key", "dm/" + uuidOf(1)},
                                                               {"upload_id", "up-" + id},
                                                               {"part_size", partSize},
                                                               {"parts", parts}}));
    }
    // Accepts any list of parts; a test checks what was sent through committedParts().
    if (action == "commit")
      return HttpResponse::json(200, QJsonDocument(QJsonObject{{"expires_at", "2030-02-01T00:00:00Z"}}));
    if (action == "abandon") return failAbandon ? HttpResponse::error(500, "INTERNAL") : HttpResponse::json(200, "{}");
    return HttpResponse::error(404, "NOT_FOUND");
  }

  HttpResponse mint(const QJsonObject& body) {
    ++mints;
    const QString id = QStringLiteral("att-%1").arg(mints);
    const qint64 size = body.value("size").toInteger();
    const QString surface = body.value("surface").toString();
    QJsonObject original{{"storage_key", surface + "/" + uuidOf(mints)}};
    if (partsWanted > 0) {
      // Rounds up so that the parts cover the file: 10 bytes in 3 parts gives (10 + 2) / 3 = 4,
      // hence 4, 4 and 2. Kept in the fixture because later parts requests must report the same
      // size.
      partSize = (size + partsWanted - 1) / partsWanted;
      original.insert("upload_id", "up-" + id);
      original.insert("part_size", partSize);
      QJsonArray parts;
      for (qint64 n = 1; n <= partsWanted; ++n)
        parts.append(QJsonObject{{"part_number", n}, {"url", partUrl(id, n, 0)}});
      original.insert("parts", parts);
    } else if (giveWholeUrl) {
      // With giveWholeUrl off and no parts wanted, the answer names a storage key but nowhere to
      // upload to.
      original.insert("upload_url", wholeUrl(id));
    }
    QJsonObject answer{{"attachment_id", id}, {"original", original}};
    // Only an undefined value drops the field; a JSON null would be sent as null.
    if (!mintExpiry.isUndefined()) answer.insert("expires_at", mintExpiry);
    // A thumbnail slot needs both a request with a positive thumbnail size and the switch.
    if (body.value("thumb_size").toInteger() > 0 && giveThumbSlot) {
      answer.insert("thumbnail",
                    QJsonObject{{"storage_key", surface + "/" + uuidOf(100 + mints)}, {"upload_url", thumbUrl(id)}});
    }
    return HttpResponse::json(200, QJsonDocument(answer));
  }

  static QString partUrl(const QString& id, qint64 n, int generation) {
    return QStringLiteral("https://bucket.example/%1/p%2?g=%3").arg(id).arg(n).arg(generation);
  }
  static QString wholeUrl(const QString& id) { return QStringLiteral("https://bucket.example/%1/whole").arg(id); }
  static QString thumbUrl(const QString& id) { return QStringLiteral("https://bucket.example/%1/thumb").arg(id); }

  QList<HttpRequest> requestsEndingWith(const QString& tail) const {
    QList<HttpRequest> out;
    for (const HttpRequest& r : responder.requests()) {
      if (r.path.endsWith(tail)) out << r;
    }
    return out;
  }
  // Part numbers from all parts requests in the order sent, repeats included, so a part asked for
  // twice appears twice.
  QList<qint64> partsAskedFor() const {
    QList<qint64> out;
    for (const HttpRequest& r : requestsEndingWith("/parts")) {
      for (const QJsonValue& n : r.json().object().value("parts").toArray()) out << n.toInteger();
    }
    return out;
  }
  QList<qint64> committedParts() const {
    const QList<HttpRequest> commits = requestsEndingWith("/commit");
    QList<qint64> out;
    // An empty result means either no commit or a commit without parts; only the latest commit is
    // read.
    if (commits.isEmpty()) return out;
    for (const QJsonValue& p : commits.last().json().object().value("parts").toArray()) {
      out << p.toObject().value("part_number").toInteger();
    }
    return out;
  }

  // --- the client side ---
  QString stage(const QByteArray& bytes, const QString& name = QStringLiteral("report.bin"),
                const QString& surface = QStringLiteral("dm"), const QString& messageId = QStringLiteral("m-1")) {
    // A server id goes along only for the "com" surface; any other surface is staged without one.
    return await(manager->stage("conv-1", described(name, bytes.size()), messageId, PlainSource::held(bytes),
                                surface == "com" ? std::optional<QString>("server-1") : std::nullopt, surface));
  }

  std::optional<storage::AttachmentUpload> row(const QString& blobId) {
    auto query = [blobId](storage::Connection& c) { return uploadRow(c, blobId); };
    return await(database().run(std::move(query)));
  }

  QString stagedPath(const QString& blobId) { return await(store->stagedFile(blobId)); }
  QByteArray stagedBytes(const QString& blobId) {
    QFile file(stagedPath(blobId));
    // A missing staged file and an empty one both give empty bytes; check stagedPath() to tell
    // them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The blob of the uploaded parts (or the whole upload) of the last mint, joined.
  QByteArray uploadedBlob() const {
    QByteArray joined;
    const QString id = QStringLiteral("att-%1").arg(mints);
    if (partsWanted == 0) return transport.blobs.value(wholeUrl(id));
    for (qint64 n = 1; n <= partsWanted; ++n) {
      for (auto it = transport.blobs.cbegin(); it != transport.blobs.cend(); ++it) {
        // The question mark ends the part number, so p1 does not match p10, and any generation is
        // accepted. A part that was never uploaded is skipped, which leaves the joined blob too
        // short.
        if (it.key().startsWith(QStringLiteral("https://bucket.example/%1/p%2?").arg(id).arg(n))) {
          joined += it.value();
          break;
        }
      }
    }
    return joined;
  }

  // Declared ahead of responder and api, which are references into it.
  ravok::test::LoopbackService service;
  ravok::test::LoopbackResponder& responder = service.responder;
  std::unique_ptr<network::ApiClient>& api = service.api;
  std::unique_ptr<network::AttachmentApi> attachments;
  ravok::test::FakeBlobTransport transport;
  ravok::test::FakeMediaPlatform platform{dir.filePath("support/media")};
  std::unique_ptr<MediaStore> store;
  std::unique_ptr<AttachmentUploadManager> manager;

  // Scripts single answers, such as a failure for one path; return nothing to keep the default.
  std::function<std::optional<HttpResponse>(const HttpRequest&)> serviceHook;
  int mints = 0;
  int remints = 0;
  qint64 partsWanted = 0;  // 0: single uploads
  qint64 partSize = 0;
  bool giveWholeUrl = true;
  bool giveThumbSlot = true;
  bool failAbandon = false;
  QJsonValue mintExpiry = QStringLiteral("2030-01-01T00:00:00Z");  // undefined: left out of the answer
};

}  // namespace ravok::media::test
