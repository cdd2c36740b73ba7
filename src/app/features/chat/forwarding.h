#pragma once
// Forwarding one message to up to five places: what is forwarded (`ForwardSource`), where it goes
// (`ForwardTarget`), the worker that reaches the targets one after the other by the six legs
// (`Forwarder`), the whole run behind the picker (`forwardWithPicker`: picker, progress dialog,
// outcome toast), the rules for stored messages (`offersForward`, `committedAttachment`,
// `forwardStoredMessage`) and the channels offered (`ForwardChannelSource`). The send pipeline,
// the downloaders, the picker and the surfaces are ports that the composition fills.
//
// Main thread. A target that fails never stops the run; a failed download of the source's
// attachment fails exactly the targets that needed its bytes. A leg that throws is a failed
// target. The downloaded bytes live only as long as one run and are fetched at most once by it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "chat/v1/envelope.pb.h"
#include "core/network/channel_message_records.h"
#include "core/network/server_records.h"
#include "core/storage/community_cache.h"
#include "core/storage/tables.h"
#include "core/sync/attachment_ports.h"
#include "core/sync/message_send_result.h"
#include "l10n/app_localizations.h"

namespace ravok::chats {

struct ChannelAttachmentSource {
  network::ChannelAttachmentDescriptor descriptor;
  QString channelId;
  QString messageId;
};

struct ForwardTarget {
  QString id;
  QString label;
  bool crossSurface = false;
  std::optional<QString> serverId;  // community channels only
  bool operator==(const ForwardTarget&) const = default;
};

struct ForwardSource {
  QString channelText;  // as written in its own place (a channel's mention tokens kept)
  QString text;         // for every other place
  std::optional<QString> homeServerId;
  std::optional<chat::v1::Attachment> attachment;  // a stored message's committed attachment
  std::optional<sync::MediaOwner> owner;           // with `attachment`
  std::optional<ChannelAttachmentSource> channelAttachment;

  bool hasAttachment() const { return attachment.has_value() || channelAttachment.has_value(); }
  bool fromChannel() const { return homeServerId.has_value(); }
  QString textFor(const ForwardTarget& target) const;
};

struct ForwardOutcome {
  ForwardTarget target;
  bool ok = false;
  bool operator==(const ForwardOutcome&) const = default;
};

// The send pipeline's forwarding verbs; refusals are results, other errors throw.
class ForwardSends {
 public:
  virtual ~ForwardSends() = default;
  virtual QCoro::Task<sync::MessageSendResult> sendForwardedText(QString conversationId, QString text) = 0;
  virtual QCoro::Task<sync::MessageSendResult> forwardTextIntoChannel(QString channelId, QString text) = 0;
  virtual QCoro::Task<sync::MessageSendResult> forwardChannelAttachment(QString caption, QString destChannelId,
                                                                        QString sourceChannelId,
                                                                        QString sourceStorageKey) = 0;
  virtual QCoro::Task<sync::MessageSendResult> forwardAttachmentIntoChannel(QString caption, QString channelId,
                                                                            QByteArray bytes, QString serverId,
                                                                            chat::v1::Attachment source) = 0;
  virtual QCoro::Task<sync::MessageSendResult> forwardAttachmentAcrossSurface(QString conversationId,
                                                                              chat::v1::Attachment source,
                                                                              QString caption, QByteArray bytes) = 0;
  virtual QCoro::Task<sync::MessageSendResult> forwardAttachment(QString conversationId, chat::v1::Attachment source,
                                                                 QString caption) = 0;
};

// The plaintext of an attachment: the stored copy when there is one, else downloaded. Throws on
// any failure.
class ForwardDownloads {
 public:
  virtual ~ForwardDownloads() = default;
  virtual QCoro::Task<QByteArray> storedAttachment(chat::v1::Attachment attachment, sync::MediaOwner owner) = 0;
  virtual QCoro::Task<QByteArray> channelAttachment(QString channelId, QString fileName, QString messageId, qint64 size,
                                                    QString storageKey) = 0;
};

class Forwarder {
 public:
  Forwarder(ForwardSends& sends, ForwardDownloads& downloads) : sends_(sends), downloads_(downloads) {}

  // One outcome per target, in order; `onProgress` gets the 1-based number before each leg.
  QCoro::Task<std::vector<ForwardOutcome>> forward(ForwardSource source, std::vector<ForwardTarget> targets,
                                                   std::function<void(int)> onProgress = {});

 private:
  QCoro::Task<sync::MessageSendResult> leg(const ForwardSource& source, const ForwardTarget& target);
  QCoro::Task<std::optional<QByteArray>> recovered(const ForwardSource& source);

  ForwardSends& sends_;
  ForwardDownloads& downloads_;
  // The one download of this run, once made (its bytes, or none when it failed).
  std::optional<std::optional<QByteArray>> recovered_;
};

struct ForwardLine {
  bool failure = false;
  QString line;
};
ForwardLine forwardOutcomeLine(const l10n::AppLocalizations& texts, const std::vector<ForwardOutcome>& outcomes);
// "Forwarding…" for one target, else "Forwarding <i> of <n>…".
QString forwardProgressLine(const l10n::AppLocalizations& texts, int at, int of);
// Whether the run shows its progress dialog: always, unless the source is text only and no target
// is a community channel.
bool forwardShowsProgress(const ForwardSource& source, const std::vector<ForwardTarget>& targets);

// The committed attachment of a readable stored message with attachment bytes; none while its
// upload has not committed (empty storage key) or when the bytes do not parse.
std::optional<chat::v1::Attachment> committedAttachment(const storage::Message& message);
// False for notices, deleted and unreadable messages and attachments that are not committed.
bool offersForward(const storage::Message& message);
// The source of a stored direct, group or secret-channel message.
ForwardSource forwardSourceOf(const storage::Message& message);

// What a forward run needs of the screen: the picker, the progress dialog, the toast and whether
// the calling view is still there.
class ForwardRunSurface {
 public:
  virtual ~ForwardRunSurface() = default;
  // The chosen targets in the order of choosing; none when dismissed.
  virtual QCoro::Task<std::optional<std::vector<ForwardTarget>>> pickTargets(bool fromChannel, bool hasAttachment,
                                                                             QString preview) = 0;
  virtual bool mounted() const = 0;
  // The progress dialog; not dismissible by the user. `line` is shown again on every update.
  virtual void showProgress(const QString& line) = 0;
  virtual void updateProgress(const QString& line) = 0;
  virtual void closeProgress() = 0;
  virtual void toast(const QString& line, bool failure) = 0;
};

QCoro::Task<void> forwardWithPicker(ForwardRunSurface& surface, Forwarder& forwarder,
                                    const l10n::AppLocalizations& texts, ForwardSource source, QString preview);

// The community channels a message may go to: the cached ones, and those of servers whose channels
// were never cached, asked for all at once and merged in the cached servers' order.
class ForwardChannelReads {
 public:
  virtual ~ForwardChannelReads() = default;
  virtual QCoro::Task<std::vector<storage::ForwardChannelDest>> held() = 0;
  virtual QCoro::Task<std::vector<storage::CachedServer>> cachedServers() = 0;
  virtual QCoro::Task<QSet<QString>> serversWithCachedChannels() = 0;
  // Throws on failure.
  virtual QCoro::Task<QList<network::ChannelSummary>> listChannels(QString serverId) = 0;
};

class ForwardChannelSource {
 public:
  explicit ForwardChannelSource(ForwardChannelReads& reads) : reads_(reads) {}
  QCoro::Task<std::vector<storage::ForwardChannelDest>> held() { return reads_.held(); }
  QCoro::Task<std::vector<storage::ForwardChannelDest>> all();

 private:
  ForwardChannelReads& reads_;
};

// Whether a text channel is offered: its cached permissions allow sending, and attaching too for a
// message with an attachment. Secret channels are always offered.
bool channelOffered(const storage::ForwardChannelDest& channel, bool hasAttachment);

}  // namespace ravok::chats
