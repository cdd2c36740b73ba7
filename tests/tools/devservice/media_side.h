#pragma once
// The media services of one core, as the registry will wire them: the attachment client, the HTTP
// blob transport (trusting the test CA, as the core's client does), the media store over the
// desktop media platform (its folders inside the core's folder; real poster frames through
// libmpv), the upload manager, the sender, the downloader and the thumbnail loader.

#include <QDir>

#include "core/media/attachment_downloader.h"
#include "core/media/attachment_sender.h"
#include "core/media/attachment_upload_manager.h"
#include "core/media/blob_transport.h"
#include "core/media/linux/device_media_platform.h"
#include "core/media/media_store.h"
#include "core/media/thumbnail_loader.h"
#include "core/network/attachment_api.h"
#include "service_fixture.h"
#include "support/test_pki.h"
#include "sync_core.h"

namespace ravok::devservice::test {

inline media::DeviceMediaPlatform::Setup mediaSetupIn(const QString& folder) {
  media::DeviceMediaPlatform::Setup setup;
  setup.folders.documents = QDir(folder).filePath("docs");
  setup.folders.applicationSupport = QDir(folder).filePath("support");
  setup.folders.environment = QProcessEnvironment();
  setup.folders.temporary = QDir(folder).filePath("tmp");
  setup.privateTemporary = QDir(folder).filePath("cache/temporary");
  setup.openUrl = [](const QUrl&) { return true; };
  return setup;
}

struct MediaSide {
  MediaSide(storage::AppDatabase& db, network::ApiClient& api, const QString& folder)
      : platform(mediaSetupIn(folder)),
        attachments(api),
        transport(ravok::test::TestPki::instance().clientTls()),
        store(db, platform),
        uploads(db, attachments, transport, store, platform),
        sender(platform),
        guard(platform),
        downloader(attachments, transport, store, guard),
        thumbnails(attachments, transport, store) {}
  explicit MediaSide(SyncCore& core) : MediaSide(*core.db, *core.api, core.folder) {}

  media::DeviceMediaPlatform platform;
  network::AttachmentApi attachments;
  media::HttpBlobTransport transport;
  media::MediaStore store;
  media::AttachmentUploadManager uploads;
  media::AttachmentSender sender;
  media::DownloadPauseGuard guard;
  media::AttachmentDownloader downloader;
  media::ThumbnailLoader thumbnails;
};

// A core signed up and verified as `name` (<name>@example.com, password "password1"); `mailedCode`
// reads the code the service e-mailed to an address.
inline std::unique_ptr<SyncCore> signedUpCore(const QUrl& base, const QString& name,
                                              const std::function<QString(const QString& email)>& mailedCode) {
  auto core = std::make_unique<SyncCore>(base);
  const QString email = name + QStringLiteral("@example.com");
  ravok::test::await(core->auth->registerAccount(email, QStringLiteral("password1"), name));
  core->verify(email, mailedCode(email));
  return core;
}

// The loopback service for attachments, with cores signed up to it.
class MediaServiceTest : public ServiceTest {
 protected:
  // Starts the service with uploads above `partBytes` in parts of that size; its clock runs on the
  // wall's, as the clients' download windows do.
  void startWithParts(qint64 partBytes) {
    options.multipartAbove = partBytes;
    options.partSize = partBytes;
    clock.setNow(QDateTime::currentMSecsSinceEpoch());
    ServiceTest::SetUp();
  }
  std::unique_ptr<SyncCore> signUpCore(const QString& name) {
    return signedUpCore(service->baseUrl(), name, [this](const QString& email) { return service->mailedCode(email); });
  }
};

}  // namespace ravok::devservice::test
