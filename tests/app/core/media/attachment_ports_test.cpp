// Message sync reaches the media room's uploads through ports of its own: the calls arrive as the
// upload manager takes them, and its failures come back as sync's, with the media room's lines.

#include "app/service_media_sources.h"
#include "core/media/attachment_sender.h"
#include "l10n/app_localizations.h"
#include "upload_manager_fixture.h"

namespace ravok::media::test {
namespace {

TEST_F(UploadManagerTest, MessageSyncSendsThroughItsPorts) {
  AttachmentSender sender(platform);
  app::MediaAttachments ports(sender, *manager, *store);
  const QByteArray bytes = patterned(3000);
  const chat::v1::Attachment description = await(ports.describe("report.bin", bytes));
  EXPECT_EQ(description.size(), 3000u);
  await(ports.requireRoomFor(bytes.size()));
  const QString blobId = await(ports.stage("conv-1", description, "m-1", bytes, "dm", std::nullopt));
  const std::optional<sync::PendingUpload> pending = await(ports.forMessage("m-1"));
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->uploadId, blobId);
  EXPECT_EQ(pending->conversationId, "conv-1");
  EXPECT_FALSE(await(ports.run(blobId)).storagekey().empty());
  await(ports.complete(blobId));
  EXPECT_FALSE(await(ports.forMessage("m-1")));

  const std::optional<sync::AttachmentTransferFailure> full =
      failureOf<sync::AttachmentTransferFailure>(ports.requireRoomFor(2 * kStagingLimitBytes));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->problem(), sync::AttachmentProblem::stagingFull);
  EXPECT_EQ(
      full->messageIn(l10n::AppLocalizations::lookup("tr")),
      AttachmentTransferFailure::of(AttachmentProblem::stagingFull).messageIn(l10n::AppLocalizations::lookup("tr")));
  const sync::AttachmentTransferFailure gone = ports.uploadGone();
  EXPECT_EQ(gone.problem(), sync::AttachmentProblem::uploadGone);
  EXPECT_EQ(
      gone.messageIn(l10n::AppLocalizations::lookup("en")),
      AttachmentTransferFailure::of(AttachmentProblem::uploadGone).messageIn(l10n::AppLocalizations::lookup("en")));

  const QString cancelled = await(ports.stage("conv-1", description, "m-2", bytes, "dm", std::nullopt));
  await(ports.cancel(cancelled));
  EXPECT_TRUE(failureOf<sync::AttachmentUploadCancelled>(ports.run(cancelled)));

  // The resumer's side: the unfinished uploads by message, oldest first, after a sweep.
  await(ports.stage("conv-1", description, "m-3", bytes, "dm", std::nullopt));
  await(ports.stage("conv-1", description, "m-4", bytes, "dm", std::nullopt));
  await(ports.sweep());
  EXPECT_EQ(await(ports.pendingMessageIds()), (QStringList{"m-3", "m-4"}));
}

}  // namespace
}  // namespace ravok::media::test
