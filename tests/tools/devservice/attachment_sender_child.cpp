// A sending app core in a process of its own, for the crash tests: it sends one file the way the
// send pipeline does (the pending message row, describe, stage, run, the message marked sent,
// complete), or resumes what a killed run left (sweep, then every pending message's upload), and
// reports each step on stdout so that the test can kill it anywhere.
//
//   attachment_sender_child <service> <folder> <access> <refresh> <user> send <file> <message id>
//   attachment_sender_child <service> <folder> <access> <refresh> <user> resume
//
// Lines: "ready" (the store is open: the work begins), "pending <message>", "staged <message>
// <blob>", "done <message> <attachment, base64>", "failed <message> <problem>", "retry <message>
// <error>", then "finished".

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "app/core/network/fake_session_tokens.h"
#include "core/base/task.h"
#include "core/media/attachment_sender.h"
#include "core/media/attachment_upload_manager.h"
#include "core/media/attachment_wire.h"
#include "core/network/api_client.h"
#include "core/storage/app_database.h"
#include "support/fake_media_platform.h"

namespace {

using namespace ravok;

const QString kConversation = QStringLiteral("conversation-1");

class NoKeys final : public storage::KeyMaterialStore {
 public:
  QCoro::Task<void> deleteKey(QString) override { co_return; }
};

void say(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

struct Core {
  Core(const QStringList& args)
      : folder(args.value(2)),
        platform(folder + "/support/media"),
        database(setup(folder)),
        store(database, platform),
        attachments(api()),
        uploads(database, attachments, transport, store, platform),
        sender(platform),
        userId(args.value(5)) {}

  static storage::AppDatabase::Setup setup(const QString& folder) {
    storage::AppDatabase::Setup s;
    s.folders.applicationSupport = folder + "/support";
    s.folders.documents = folder + "/docs";
    s.keys = std::make_shared<NoKeys>();
    s.emptying = std::make_shared<storage::DiskFolderEmptying>();
    s.media = std::make_shared<storage::DesktopMediaPlatformHooks>(QString(), folder + "/support");
    return s;
  }

  network::ApiClient& api() {
    const QStringList args = QCoreApplication::arguments();
    tokens.signIn(args.value(3), args.value(4), args.value(5));
    network::ApiClientOptions options;
    options.baseUrl = args.value(1);
    http = network::buildApiDio(
        tokens, [](std::optional<QString>) -> QCoro::Task<void> { co_return; }, std::move(options));
    client = std::make_unique<network::ApiClient>(*http);
    return *client;
  }

  QCoro::Task<void> setStatus(QString messageId, qint64 status, std::optional<QByteArray> attachment) {
    storage::MessagesCompanion changes;
    changes.status = status;
    if (attachment) changes.attachment = attachment;
    auto write = [messageId, changes](storage::Connection& c) { c.update(changes, "id = ?", messageId); };
    co_await database.run(std::move(write));
  }

  // Runs a staged upload to its end and reports how it ended.
  QCoro::Task<void> finish(QString messageId, QString blobId) {
    std::optional<chat::v1::Attachment> sent;
    try {
      sent = co_await uploads.run(blobId);
    } catch (const media::AttachmentTransferFailure& failure) {
      say("failed " + messageId + ' ' + media::problemName(failure.problem()));
    } catch (const std::exception& error) {
      say("retry " + messageId + ' ' + QString::fromUtf8(error.what()));
      co_return;
    }
    if (!sent) {
      co_await setStatus(messageId, 4, std::nullopt);
      co_return;
    }
    // Reported before the row says so: a kill in between must not hide a sent message.
    const QByteArray bytes = media::attachmentBytes(*sent);
    say("done " + messageId + ' ' + QString::fromLatin1(bytes.toBase64()));
    co_await setStatus(messageId, 1, bytes);
    co_await uploads.complete(blobId);
  }

  QCoro::Task<void> send(QString path, QString messageId) {
    co_await store.ensureReady();
    auto pending = storage::MessagesCompanion::insert(messageId, kConversation, userId, QString(), 0, 0);
    auto insert = [pending](storage::Connection& c) { c.insert(pending); };
    co_await database.run(std::move(insert));
    say("pending " + messageId);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the file");
    const chat::v1::Attachment described = co_await sender.describe(QStringLiteral("file.bin"), file.readAll());
    const QString blobId = co_await uploads.stage(kConversation, described, messageId, media::PlainSource::file(path));
    say("staged " + messageId + ' ' + blobId);
    co_await finish(messageId, blobId);
  }

  QCoro::Task<void> resume() {
    co_await store.ensureReady();
    co_await uploads.sweep();
    auto query = [](storage::Connection& c) {
      return c.selectRows<storage::Message>("WHERE status = 0 ORDER BY created_at, id");
    };
    const std::vector<storage::Message> waiting = co_await database.run(std::move(query));
    for (const storage::Message& message : waiting) {
      const std::optional<storage::AttachmentUpload> upload = co_await uploads.forMessage(message.id);
      if (!upload) {
        say("failed " + message.id + " uploadGone");
        co_await setStatus(message.id, 4, std::nullopt);
        continue;
      }
      co_await finish(message.id, upload->blobId);
    }
  }

  QString folder;
  test::FakeMediaPlatform platform;
  storage::AppDatabase database;
  media::MediaStore store;
  test::FakeSessionTokens tokens;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> client;
  network::AttachmentApi attachments;
  media::HttpBlobTransport transport;
  media::AttachmentUploadManager uploads;
  media::AttachmentSender sender;
  QString userId;
};

QCoro::Task<void> runMode(Core& core, QStringList args) {
  try {
    co_await core.store.ensureReady();
    say(QStringLiteral("ready"));
    if (args.value(6) == QLatin1String("send")) {
      co_await core.send(args.value(7), args.value(8));
    } else {
      co_await core.resume();
    }
  } catch (const std::exception& error) {
    say(QStringLiteral("error ") + QString::fromUtf8(error.what()));
  }
  say(QStringLiteral("finished"));
  QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Core core(app.arguments());
  runDetached(QStringLiteral("sending"), runMode(core, app.arguments()));
  return app.exec();
}
