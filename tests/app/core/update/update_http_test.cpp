// The updater's HTTP client against a raw loopback TCP server that answers each request with exactly
// the bytes a test writes: bodies too long, too short, stalled, refused, and the feed's size limit.

#include <gtest/gtest.h>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/update/update_feed.h"
#include "core/update/update_http.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

using namespace ravok;
using namespace ravok::update;
using namespace ravok::test;

namespace {

// Answers every request by calling `answer` with the connection and the request's head.
class RawServer {
 public:
  using Answer = std::function<void(QTcpSocket* socket, const QByteArray& head)>;

  // Listens on a free loopback port picked by the system, which url() then reads back. Pending
  // connections are taken in a loop because one signal may stand for several.
  RawServer() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Kept per connection, since TCP may deliver the request's head in several pieces.
        auto head = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
          // Once the blank line has arrived the head is complete, so later data is ignored and
          // `answer` runs at most once per connection.
          if (head->endsWith("\r\n\r\n")) return;
          head->append(socket->readAll());
          if (!head->endsWith("\r\n\r\n")) return;
          heads << *head;
          if (answer) answer(socket, *head);
        });
      }
    });
  }

  QUrl url(const QString& path = QStringLiteral("/setup.exe")) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }

  // Looked up when a request arrives, so a test can replace it between requests; while it is
  // empty, a request is recorded but gets no reply.
  Answer answer;
  QList<QByteArray> heads;

 private:
  QTcpServer server_;
};

QByteArray head200(std::optional<qint64> length) {
  QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
  // Without a length the body ends when the connection closes, which lets a case send too much or
  // too little with no header giving it away.
  if (length) head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
  return head + "Connection: close\r\n\r\n";
}

// Writes `head` and `body`, then closes the connection.
RawServer::Answer sendAndClose(QByteArray head, QByteArray body) {
  // Captured by value, because the lambda runs long after this function has returned.
  return [head, body](QTcpSocket* socket, const QByteArray&) {
    socket->write(head + body);
    // Closes only after the written bytes have been sent, so the client gets the whole body first.
    socket->disconnectFromHost();
  };
}

class UpdateHttpTest : public ::testing::Test {
 protected:
  IoUpdateHttp http{IoUpdateHttp::Options{.clock = &clock}};

  // Gives the message of an UpdateHttpError, or an empty string when the task succeeds. Other
  // exceptions pass through and fail the test.
  QString failureOf(QCoro::Task<void> task) {
    try {
      await(std::move(task));
    } catch (const UpdateHttpError& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
  // Lists whatever is in the folder and not just the target, so a leftover ".part" file shows up
  // too.
  QStringList filesIn() const { return dir.dir().entryList(QDir::Files); }

  FakeClock clock;
  RawServer server;
  TempDir dir;
  QString target = dir.filePath("setup-1.3.0.exe");
};

TEST_F(UpdateHttpTest, AFeedIsReadUpTo1MiBWithTheUpdatersOwnHeaders) {
  const QByteArray limit(kFeedLimitBytes, 'x');
  server.answer = sendAndClose(head200(limit.size()), limit);
  EXPECT_EQ(await(http.read(server.url("/appcast.xml"), kFeedLimitBytes)), limit);
  // Header names are case-insensitive, so the head is lowered before it is searched. With no
  // request recorded, value(0) is empty and the checks fail cleanly.
  const QByteArray head = server.heads.value(0).toLower();
  EXPECT_TRUE(head.startsWith("get /appcast.xml http/1.1\r\n"));
  EXPECT_TRUE(head.contains("\r\nuser-agent: ravok\r\n"));
  EXPECT_FALSE(head.contains("authorization")) << head.toStdString();
  EXPECT_FALSE(head.contains("cookie")) << head.toStdString();

  // One byte over and no announced length, so the limit has to be applied to the bytes as they
  // arrive.
  server.answer = sendAndClose(head200(std::nullopt), limit + 'y');
  try {
    await(http.read(server.url("/appcast.xml"), kFeedLimitBytes));
    ADD_FAILURE() << "a feed over the limit was read";
  } catch (const UpdateHttpError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), server.url("/appcast.xml").toString() + " is over 1048576 bytes");
  }
}

TEST_F(UpdateHttpTest, ADownloadOfExactlyItsLengthLandsUnderItsName) {
  const QByteArray body(300'000, 'b');
  server.answer = sendAndClose(head200(body.size()), body);
  EXPECT_EQ(failureOf(http.download(server.url(), target, body.size())).toStdString(), "");
  EXPECT_EQ(filesIn(), QStringList{"setup-1.3.0.exe"});
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), body);
}

TEST_F(UpdateHttpTest, FailedDownloadsLeaveNoFile) {
  const QString address = server.url().toString();
  struct Case {
    const char* name;
    RawServer::Answer answer;
    QString failure;
  };
  // Every case asks for 1000 bytes. A body is refused for being over or under that, whatever
  // length the server announced, and an error status is reported in place of its body's size.
  const Case cases[] = {
      {"oneByteTooMany", sendAndClose(head200(std::nullopt), QByteArray(1001, 'o')),
       address + " is over its 1000 bytes"},
      {"longerThanAnnounced", sendAndClose(head200(5000), QByteArray(5000, 'o')), address + " is over its 1000 bytes"},
      {"short", sendAndClose(head200(std::nullopt), QByteArray(999, 's')), address + " came to 999 bytes, not 1000"},
      {"cutShort", sendAndClose(head200(1000), QByteArray(400, 's')), address + " came to 400 bytes, not 1000"},
      {"notFound",
       sendAndClose("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n", "not there"),
       address + " answered 404"},
      {"refused", sendAndClose("HTTP/1.1 503 Busy\r\nConnection: close\r\n\r\n", QByteArray(5000, 'e')),
       address + " answered 503"},
  };
  for (const Case& c : cases) {
    server.answer = c.answer;
    EXPECT_EQ(failureOf(http.download(server.url(), target, 1000)).toStdString(), c.failure.toStdString()) << c.name;
    // Checked after each case, so a leftover file is blamed on the case that made it.
    EXPECT_TRUE(filesIn().isEmpty()) << c.name << ": " << filesIn().join(' ').toStdString();
  }
}

TEST_F(UpdateHttpTest, ADownloadStalledFor60sFailsAndLeavesNoFile) {
  // Becomes null if the socket is deleted, so it never points at a dead one.
  QPointer<QTcpSocket> open;
  server.answer = [&](QTcpSocket* socket, const QByteArray&) {
    open = socket;
    // Sends 400 of the 1000 announced bytes and leaves the connection open, which is a stall and
    // not a short body.
    socket->write(head200(1000) + QByteArray(400, 'p'));
  };
  // The task starts running at once; awaiting it at the end only collects its result.
  auto download = http.download(server.url(), target, 1000);
  const QString part = target + ".part";
  // Waits until the bytes are on disk, so the client has seen them before the clock moves.
  // Otherwise the 59 s could be counted from an earlier moment.
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 400; }, 5000));
  clock.advance(Millis(59'000));
  open->write(QByteArray(100, 'p'));  // data resets the wait
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 500; }, 5000));
  // By now 118 s have passed in all but only 59 s since the last data, so the download must still
  // be alive. The next second completes the 60.
  clock.advance(Millis(59'000));
  EXPECT_TRUE(QFile::exists(part));
  clock.advance(Millis(1000));
  EXPECT_EQ(failureOf(std::move(download)).toStdString(),
            (server.url().toString() + " sent nothing for 60 s").toStdString());
  EXPECT_TRUE(filesIn().isEmpty());
}

}  // namespace
