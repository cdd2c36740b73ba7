// The blob transport against the loopback responder.

#include <gtest/gtest.h>
#include <QTcpServer>

#include "core/base/log.h"
#include "core/media/blob_transport.h"
#include "support/loopback_responder.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "support/test_pki.h"

namespace ravok::media {
namespace {

using test::await;
using test::HttpRequest;
using test::HttpResponse;

// Runs HttpBlobTransport against a loopback HTTP server and checks both ends of each transfer: the
// request that reached the server and the value or typed exception that came back to the caller. A
// test installs its response first, usually through answer, then awaits a transfer on a URL whose
// query is kSecret, and last reads responder.requests() or the error that failureOf hands over.
// The secret is one shared constant so that error texts and log lines can be searched for it. The
// TLS tests add responders of their own beside the fixture's plain one.
constexpr char kSecret[] = "X-Signature=s3cr3t";

class BlobTransportTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a port that was
  // never opened.
  void SetUp() override { ASSERT_TRUE(responder.listen()); }

  // A signed URL: its query is a credential.
  QUrl signedUrl(const QString& path = QStringLiteral("/blob")) const {
    QUrl url = responder.httpUrl(path);
    url.setQuery(QString::fromLatin1(kSecret));
    return url;
  }

  void answer(HttpResponse response) {
    // The handler keeps its own copy of the response. Changing the caller's HttpResponse
    // afterwards has no effect until answer is called again, which is why tests that edit a
    // response install it a second time.
    responder.setHandler([response](const HttpRequest&) { return response; });
  }

  // The failure of `task`, which must fail with E.
  template <typename E, typename T>
  E failureOf(QCoro::Task<T> task) {
    try {
      await(std::move(task));
    } catch (const E& error) {
      // Returned by value, so status, message and what() can still be read after the exception
      // itself is gone. An exception of another type is not caught here and fails the test through
      // gtest.
      return error;
    }
    // Reached only when the transfer succeeded. It stands outside the try block, so the catch
    // above cannot take it for the expected failure, even if E were a base of runtime_error.
    throw std::runtime_error("the transfer did not fail as expected");
  }

  // Declared before the transport, so it is destroyed after it: the server outlives the client
  // that talks to it.
  test::LoopbackResponder responder;
  HttpBlobTransport transport;
};

HttpResponse withHeader(int status, QByteArray name, QByteArray value, QByteArray body = {}) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  response.headers.append({std::move(name), std::move(value)});
  return response;
}

TEST_F(BlobTransportTest, PutSendsThePlainBodyAndReturnsTheETagVerbatim) {
  // HTTP header names are case-insensitive, so a bucket may spell this one either way and both
  // must be found.
  for (const QByteArray& name : {QByteArrayLiteral("ETag"), QByteArrayLiteral("etag")}) {
    answer(withHeader(200, name, "\"9b2cf535f27731c974343645a3985328\""));
    QList<std::pair<qint64, qint64>> progress;
    const QString etag = await(transport.put(signedUrl(), QByteArray(1000, 'z'), [&](qint64 sent, qint64 total) {
      progress.append({sent, total});
    }));
    // The quotes belong to the ETag value and must survive.
    EXPECT_EQ(etag, QStringLiteral("\"9b2cf535f27731c974343645a3985328\""));
    // Exactly one report for 1000 bytes: an extra one at 0, or the final one sent twice, would
    // fail here.
    EXPECT_EQ(progress, (QList<std::pair<qint64, qint64>>{{1000, 1000}}));
  }
  const HttpRequest& sent = responder.requests().last();
  EXPECT_EQ(sent.method, QByteArray("PUT"));
  // The signature has to reach the server in the request target, although it may appear in no
  // error or log line.
  EXPECT_EQ(sent.target, QByteArray("/blob?") + kSecret);
  EXPECT_EQ(sent.header("content-type"), QByteArray("application/octet-stream"));
  EXPECT_EQ(sent.header("content-length"), QByteArray("1000"));
  EXPECT_EQ(sent.body, QByteArray(1000, 'z'));
  EXPECT_FALSE(sent.hasHeader("authorization"));
}

TEST_F(BlobTransportTest, RefusalsAreTypedAndNeverShowTheSignature) {
  // No ETag.
  answer(withHeader(200, "X-Other", "1"));
  auto noTag = failureOf<BlobTransferFailed>(transport.put(signedUrl(), "x"));
  EXPECT_EQ(noTag.message(), QStringLiteral("the bucket returned no ETag"));
  // A 200 can still be a failure: without an ETag the upload cannot be named later. what() joins
  // the type, the status in brackets and the message.
  EXPECT_STREQ(noTag.what(), "BlobTransferFailed(200): the bucket returned no ETag");

  // 403 on either side: the signed URL has expired.
  answer(withHeader(403, "Content-Type", "application/xml", "<Error>AccessDenied</Error>"));
  EXPECT_STREQ(failureOf<BlobUrlExpired>(transport.put(signedUrl(), "x")).what(),
               "BlobUrlExpired: the signed URL was refused");
  // The result is dropped on purpose: failureOf throws unless the error has exactly this type or
  // one derived from it.
  failureOf<BlobUrlExpired>(transport.get(signedUrl()));

  // Any other status.
  answer(withHeader(404, "Content-Type", "text/plain", "no such key"));
  auto missing = failureOf<BlobTransferFailed>(transport.get(signedUrl()));
  EXPECT_EQ(missing.status(), 404);
  EXPECT_EQ(missing.message(), QStringLiteral("the bucket refused the transfer"));

  // No response at all.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  // Listening first finds a free port, and closing it again makes connections to it be refused.
  // The URL is built before close() because serverPort() returns 0 once the server no longer
  // listens.
  QUrl refused(QStringLiteral("http://127.0.0.1:%1/blob?%2").arg(closed.serverPort()).arg(kSecret));
  closed.close();
  QStringList logged;
  const log::Sink previous = log::setSink([&logged](const QString& line) { logged << line; });
  auto unreachable = failureOf<BlobTransferFailed>(transport.get(refused));
  auto unreachablePut = failureOf<BlobTransferFailed>(transport.put(refused, "x"));
  log::setSink(previous);
  // No HTTP answer means no status, which sets an unreachable server apart from one that answered
  // with a refusal such as the 404 above.
  EXPECT_EQ(unreachable.status(), std::nullopt);
  EXPECT_EQ(unreachablePut.status(), std::nullopt);
  // The path stays in the message to help find the fault; just the query has to go.
  EXPECT_TRUE(unreachable.message().contains(QStringLiteral("/blob"))) << unreachable.what();
  // These pointers belong to the exception objects, so each failure was kept in a named variable
  // up to here.
  for (const auto* text : {unreachable.what(), unreachablePut.what(), missing.what(), noTag.what()}) {
    EXPECT_EQ(QString::fromUtf8(text).indexOf("s3cr3t"), -1) << text;
  }
  EXPECT_EQ(logged.join('\n').indexOf("s3cr3t"), -1);
}

TEST_F(BlobTransportTest, GetCollectsTheBodyWithProgress) {
  const QByteArray blob(3 << 20, 'b');
  HttpResponse whole;
  whole.body = blob;
  answer(whole);
  QList<std::pair<qint64, qint64>> progress;
  const auto record = [&progress](qint64 received, qint64 total) { progress.append({received, total}); };
  EXPECT_EQ(await(transport.get(signedUrl(), record)), blob);
  // Asserted rather than expected, because last() on an empty list is not allowed.
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last(), std::make_pair(qint64(blob.size()), qint64(blob.size())));
  // Each report must be strictly larger than the one before, so a repeated count fails as well as
  // a falling one.
  for (qsizetype i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);

  // Without a length, the total is unknown.
  whole.omitLength = true;
  answer(whole);
  progress.clear();
  EXPECT_EQ(await(transport.get(signedUrl(), record)), blob);
  ASSERT_FALSE(progress.isEmpty());
  // With no length announced, -1 stands for the unknown total in each report, including the last
  // one.
  for (const auto& [received, total] : progress) EXPECT_EQ(total, -1);
  EXPECT_EQ(progress.last().first, blob.size());
  // Asking for the identity encoding keeps the server from compressing the body, which would make
  // the received counts differ from the blob's own size.
  EXPECT_EQ(responder.requests().last().header("accept-encoding"), QByteArray("identity"));
}

TEST_F(BlobTransportTest, ABodyCutShortOfItsLengthFailsSoItCanBeRetried) {
  HttpResponse cut;
  cut.body = QByteArray(40, 'c');
  // 100 bytes are announced and 40 sent, so the connection ends 60 bytes early.
  cut.claimedLength = 100;
  answer(cut);
  auto failure = failureOf<BlobTransferFailed>(transport.get(signedUrl()));
  // The status is still 200, since the headers arrived intact before the body broke off.
  EXPECT_EQ(failure.status(), 200);
  EXPECT_EQ(QString::fromUtf8(failure.what()).indexOf("s3cr3t"), -1);
}

TEST_F(BlobTransportTest, ChunkedBodiesAreJoinedAndACutChunkFails) {
  // Two chunks of 4 and 5 bytes join to the 9 of "Wikipedia", and the chunk of size 0 ends the
  // body. The ";ext=1" is a chunk extension, which must be skipped and not read as part of the
  // size or data.
  HttpResponse chunked = withHeader(200, "Transfer-Encoding", "chunked", "4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n");
  chunked.omitLength = true;
  answer(chunked);
  EXPECT_EQ(await(transport.get(signedUrl())), QByteArray("Wikipedia"));

  // Cut inside a chunk: a transfer to retry, not a shorter blob.
  chunked.body = "9\r\nWiki";
  answer(chunked);
  // The chunk announces 9 bytes, but 4 arrive and no closing chunk follows.
  EXPECT_EQ(failureOf<BlobTransferFailed>(transport.get(signedUrl())).status(), 200);
}

TEST_F(BlobTransportTest, RedirectsAreFollowedWithTheBodyButNeverToPlainHttp) {
  responder.setHandler([](const HttpRequest& r) {
    // A 307 obliges the client to repeat the PUT with its body, whereas a 302 is enough for a GET.
    // The relative Location brings its own query.
    if (r.path == "/old") return withHeader(r.method == "PUT" ? 307 : 302, "Location", "/new?X-Signature=again");
    if (r.path == "/new") return withHeader(200, "ETag", "\"moved\"", r.method == "GET" ? "moved body" : "");
    return withHeader(404, "X-Other", "1");
  });
  EXPECT_EQ(await(transport.put(signedUrl("/old"), "the body")), "\"moved\"");
  EXPECT_EQ(responder.requests().last().body, "the body");
  // The query comes from the Location alone; the signature of the first URL is not carried along.
  EXPECT_EQ(responder.requests().last().target, "/new?X-Signature=again");
  EXPECT_EQ(await(transport.get(signedUrl("/old"))), "moved body");

  // A TLS store that points to plain HTTP is not followed; no request leaves unencrypted.
  test::LoopbackResponder secure;
  ASSERT_TRUE(secure.listen(test::TestPki::instance().server().serverTls()));
  // The fixture's plain responder would answer /new with a 200, so a followed redirect would
  // succeed and be noticed.
  const QString plain = responder.httpUrl("/new").toString();
  secure.setHandler([plain](const HttpRequest&) { return withHeader(302, "Location", plain.toLatin1()); });
  const int before = int(responder.requests().size());
  // This transport accepts the secure responder's certificate, so the failure below comes from the
  // redirect and not from the handshake.
  HttpBlobTransport trusting(test::TestPki::instance().clientTls());
  EXPECT_EQ(failureOf<BlobTransferFailed>(trusting.get(secure.httpUrl("/blob"))).status(), 302);
  EXPECT_EQ(responder.requests().size(), before);
}

TEST_F(BlobTransportTest, EveryBadCertificateIsRefusedBeforeAnyRequestLeaves) {
  HttpBlobTransport trusting(test::TestPki::instance().clientTls());
  {
    // The counterpart to the loop below: the same transport accepts a good certificate, so each
    // later refusal is due to the certificate under test.
    test::LoopbackResponder good;
    ASSERT_TRUE(good.listen(test::TestPki::instance().server().serverTls()));
    good.setHandler([](const HttpRequest&) { return withHeader(200, "ETag", "\"t\""); });
    EXPECT_EQ(await(trusting.put(good.httpUrl("/blob"), "x")), "\"t\"");
  }
  using test::BadCertificate;
  for (const BadCertificate kind : {BadCertificate::otherHost, BadCertificate::expired, BadCertificate::notYetValid,
                                    BadCertificate::unknownCa, BadCertificate::selfSigned}) {
    SCOPED_TRACE(int(kind));
    test::LoopbackResponder bad;
    ASSERT_TRUE(bad.listen(test::TestPki::instance().bad(kind).serverTls()));
    // The server would answer with success, so accepting the certificate would make put return and
    // failureOf throw.
    bad.setHandler([](const HttpRequest&) { return withHeader(200, "ETag", "\"t\""); });
    const auto refused = failureOf<BlobTransferFailed>(trusting.put(bad.httpUrl("/blob"), "x"));
    EXPECT_EQ(refused.status(), std::nullopt);
    EXPECT_TRUE(refused.message().startsWith("SslHandshakeFailedError")) << refused.what();
    // The handshake fails before any HTTP is sent, so neither the signed target nor the body
    // reaches the server.
    EXPECT_TRUE(bad.requests().isEmpty());
  }
}

}  // namespace
}  // namespace ravok::media

namespace ravok::media {
namespace {

TEST_F(BlobTransportTest, StreamingFormsSendASliceOfAFileAndWriteTheBodyToAFile) {
  test::TempDir dir;
  const QString path = dir.filePath("staged");
  QByteArray staged(5 << 20, Qt::Uninitialized);
  // i * 31 alone repeats every 256 bytes, so a slice from a wrong offset could look right. The
  // second term breaks that: byte 0 is 0, while byte 1 << 20 is 255, as 1048576 / 4099 gives 255.
  for (qsizetype i = 0; i < staged.size(); ++i) staged[i] = char(i * 31 + i / 4099);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(staged);
  file.close();

  answer(withHeader(200, "ETag", "\"part-2\""));
  EXPECT_EQ(await(transport.putFile(signedUrl(), path, 1 << 20, 3 << 20)), "\"part-2\"");
  const HttpRequest& put = responder.requests().last();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.header("content-length"), QByteArray::number(3 << 20));
  EXPECT_EQ(put.header("content-type"), "application/octet-stream");
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
  EXPECT_TRUE(put.body == staged.mid(1 << 20, 3 << 20));
  // A slice past the end of the file is not sent at all.
  EXPECT_EQ(failureOf<BlobTransferFailed>(transport.putFile(signedUrl(), path, 4 << 20, 2 << 20)).status(),
            std::nullopt);
  // The refused slice would run from 4 to 6 MiB in a 5 MiB file; the single request counted is the
  // earlier PUT.
  EXPECT_EQ(responder.requests().size(), 1);

  HttpResponse whole;
  whole.body = staged;
  answer(whole);
  QFile out(dir.filePath("received"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  qint64 reported = 0;
  EXPECT_EQ(await(transport.getToFile(signedUrl(), out, [&](qint64 done, qint64) { reported = done; })), staged.size());
  // Closing flushes what QFile still buffers and lets the same object be opened again for reading.
  out.close();
  EXPECT_EQ(reported, staged.size());
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_TRUE(out.readAll() == staged);
  out.close();

  HttpResponse cut;
  cut.body = staged.left(1000);
  cut.claimedLength = 2000;
  answer(cut);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  EXPECT_EQ(failureOf<BlobTransferFailed>(transport.getToFile(signedUrl(), out)).status(), 200);
}

}  // namespace
}  // namespace ravok::media
