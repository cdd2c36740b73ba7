/*
 * Carries a forward run from the picker to the closing toast, and holds the rules for what may be
 * forwarded and where. forwardWithPicker() gets the targets and Forwarder::forward() takes them in
 * turn; leg() picks the send call from the kind of source and whether the target has a serverId.
 * Only attachment legs that cross between conversations and community channels need the bytes,
 * which recovered() fetches once. ForwardChannelSource::all() separately builds the channel list
 * that channelOffered() can narrow.
 */
#include "features/chat/forwarding.h"

#include <QMap>
#include <algorithm>

#include "core/media/attachment_failure.h"
#include "core/network/server_permissions.h"
#include "core/sync/system_notice.h"

namespace ravok::chats {

namespace {

// Holds a function for the message, not a finished text, so the wording comes from the texts
// passed in when it is shown.
sync::MessageSendFailure downloadUnavailable() {
  const sync::AttachmentTransferFailure failure(
      AttachmentProblem::unavailable, AttachmentFailureKind::failed, QString(), 0,
      [](const l10n::AppLocalizations& texts) {
        return media::AttachmentTransferFailure(AttachmentProblem::unavailable).messageIn(texts);
      });
  sync::MessageSendFailure result = sync::MessageSendFailure::of(sync::MessageSendFailureReason::attachmentFailed);
  result.transferFailure = failure;
  return result;
}

// Turning a failure into an empty list keeps one unreachable server from ending all() for the
// rest. serverId is taken by value, so the coroutine has its own copy while it waits.
QCoro::Task<QList<network::ChannelSummary>> channelsOrNone(ForwardChannelReads& reads, QString serverId) {
  try {
    co_return co_await reads.listChannels(serverId);
  } catch (...) {
    co_return QList<network::ChannelSummary>();
  }
}

}  // namespace

// For a message from server A, a channel of A gets channelText, while a channel of B or a
// conversation gets text.
QString ForwardSource::textFor(const ForwardTarget& target) const {
  return target.serverId && homeServerId && *target.serverId == *homeServerId ? channelText : text;
}

// source and targets are taken by value, so they live in the coroutine's frame while leg() holds
// references to them. The legs run one at a time, which lets a later one reuse the bytes an
// earlier one fetched.
QCoro::Task<std::vector<ForwardOutcome>> Forwarder::forward(ForwardSource source, std::vector<ForwardTarget> targets,
                                                            std::function<void(int)> onProgress) {
  std::vector<ForwardOutcome> outcomes;
  outcomes.reserve(targets.size());
  int number = 0;
  for (const ForwardTarget& target : targets) {
    ++number;
    if (onProgress) onProgress(number);
    bool ok = false;
    try {
      const sync::MessageSendResult result = co_await leg(source, target);
      ok = sync::succeeded(result);
    } catch (...) {
      ok = false;  // a leg that throws is a failed target; nothing more is shown of it
    }
    outcomes.push_back(ForwardOutcome{target, ok});
  }
  co_return outcomes;
}

QCoro::Task<std::optional<QByteArray>> Forwarder::recovered(const ForwardSource& source) {
  // The outer optional tells whether the download was tried, the inner one whether it gave bytes.
  // A failure is remembered too: three targets that need the bytes cause one attempt. The cache
  // isn't tied to a source, so a Forwarder must serve a single one.
  if (!recovered_) {
    std::optional<QByteArray> bytes;
    try {
      if (source.attachment && source.owner) {
        bytes = co_await downloads_.storedAttachment(*source.attachment, *source.owner);
      } else if (source.channelAttachment) {
        const ChannelAttachmentSource& channel = *source.channelAttachment;
        bytes = co_await downloads_.channelAttachment(channel.channelId, channel.descriptor.filename, channel.messageId,
                                                      channel.descriptor.size, channel.descriptor.storageKey);
      }
    } catch (...) {
      bytes.reset();
    }
    // Assigning an empty optional still fills the outer one, which marks the attempt as made.
    recovered_ = bytes;
  }
  co_return std::optional<QByteArray>(*recovered_);
}

QCoro::Task<sync::MessageSendResult> Forwarder::leg(const ForwardSource& source, const ForwardTarget& target) {
  const QString text = source.textFor(target);
  const bool toChannel = target.serverId.has_value();
  if (!source.hasAttachment()) {
    if (toChannel) co_return co_await sends_.forwardTextIntoChannel(target.id, text);
    co_return co_await sends_.sendForwardedText(target.id, text);
  }
  // Between community channels the storage key is enough, and no bytes pass through here.
  if (source.channelAttachment && toChannel) {
    const ChannelAttachmentSource& channel = *source.channelAttachment;
    co_return co_await sends_.forwardChannelAttachment(text, target.id, channel.channelId,
                                                       channel.descriptor.storageKey);
  }
  if (source.attachment && !toChannel) co_return co_await sends_.forwardAttachment(target.id, *source.attachment, text);
  // The two cross-surface legs: the plaintext is downloaded once and uploaded again.
  const std::optional<QByteArray> bytes = co_await recovered(source);
  // Without the bytes the target fails as a whole; its text isn't sent alone.
  if (!bytes) co_return downloadUnavailable();
  if (source.channelAttachment) {
    chat::v1::Attachment named;
    // Only the file name is taken over from the channel's descriptor; the content goes along as
    // bytes, not by its storage key.
    named.set_filename(source.channelAttachment->descriptor.filename.toStdString());
    co_return co_await sends_.forwardAttachmentAcrossSurface(target.id, named, text, *bytes);
  }
  // Both optionals are set here: a source with a channel attachment has returned above, so
  // attachment is present, and a stored one bound for a conversation has returned too, so serverId
  // is present.
  co_return co_await sends_.forwardAttachmentIntoChannel(text, target.id, *bytes, *target.serverId, *source.attachment);
}

ForwardLine forwardOutcomeLine(const l10n::AppLocalizations& texts, const std::vector<ForwardOutcome>& outcomes) {
  const int total = static_cast<int>(outcomes.size());
  int ok = 0;
  QStringList failed;
  for (const ForwardOutcome& outcome : outcomes) {
    if (outcome.ok) {
      ++ok;
    } else {
      failed << outcome.target.label;
    }
  }
  const QString names = failed.join(QStringLiteral(", "));
  if (!failed.isEmpty() && ok > 0) {
    // With three targets of which "#news" failed, the arguments are 2, 3 and "#news". One arg()
    // call fills all places in a single pass, so a label containing "%1" stays as written.
    return {true, texts.text("chatForwardedSome").arg(QString::number(ok), QString::number(total), names)};
  }
  if (!failed.isEmpty()) return {true, texts.text("chatForwardFailedTo").arg(names)};
  if (ok == 1) return {false, texts.text("chatForwardedOne")};
  return {false, texts.text("chatForwardedTo").arg(ok)};
}

QString forwardProgressLine(const l10n::AppLocalizations& texts, int at, int of) {
  if (of == 1) return texts.text("chatForwarding");
  return texts.text("chatForwardingProgress").arg(at).arg(of);
}

bool forwardShowsProgress(const ForwardSource& source, const std::vector<ForwardTarget>& targets) {
  if (source.hasAttachment()) return true;
  return std::any_of(targets.begin(), targets.end(), [](const ForwardTarget& t) { return t.serverId.has_value(); });
}

std::optional<chat::v1::Attachment> committedAttachment(const storage::Message& message) {
  if (!message.attachment || message.unreadable) return std::nullopt;
  chat::v1::Attachment attachment;
  if (!attachment.ParseFromArray(message.attachment->constData(), static_cast<int>(message.attachment->size()))) {
    return std::nullopt;
  }
  if (attachment.storagekey().empty()) return std::nullopt;
  return attachment;
}

bool offersForward(const storage::Message& message) {
  if (sync::isNoticeType(message.msgType) || message.deletedBy || message.unreadable) return false;
  // A message whose upload is pending is refused here; forwardSourceOf() would find no attachment
  // for it and its text would go alone.
  return !message.attachment || committedAttachment(message).has_value();
}

// homeServerId stays unset, so fromChannel() is false even for a secret channel's message. owner
// is set along with attachment, since recovered() needs both to read the stored copy.
ForwardSource forwardSourceOf(const storage::Message& message) {
  ForwardSource source;
  source.channelText = message.content;
  source.text = message.content;
  source.attachment = committedAttachment(message);
  if (source.attachment) source.owner = sync::MediaOwner{message.conversationId, message.id};
  return source;
}

// surface, forwarder and texts are held by reference across the waits, so they must outlive the
// run.
QCoro::Task<void> forwardWithPicker(ForwardRunSurface& surface, Forwarder& forwarder,
                                    const l10n::AppLocalizations& texts, ForwardSource source, QString preview) {
  const std::optional<std::vector<ForwardTarget>> picked =
      co_await surface.pickTargets(source.fromChannel(), source.hasAttachment(), preview);
  if (!picked || picked->empty() || !surface.mounted()) co_return;
  const std::vector<ForwardTarget> targets = *picked;
  const int total = static_cast<int>(targets.size());
  const bool dialog = forwardShowsProgress(source, targets);
  if (dialog) surface.showProgress(forwardProgressLine(texts, 1, total));
  const std::function<void(int)> onProgress = [&surface, &texts, dialog, total](int at) {
    if (dialog) surface.updateProgress(forwardProgressLine(texts, at, total));
  };
  const std::vector<ForwardOutcome> outcomes = co_await forwarder.forward(source, targets, onProgress);
  // Closed before the mounted() check, so the dialog goes even if the calling view went first.
  if (dialog) surface.closeProgress();
  if (!surface.mounted()) co_return;
  const ForwardLine line = forwardOutcomeLine(texts, outcomes);
  surface.toast(line.line, line.failure);
}

QCoro::Task<std::vector<storage::ForwardChannelDest>> ForwardChannelSource::all() {
  const std::vector<storage::CachedServer> servers = co_await reads_.cachedServers();
  const std::vector<storage::ForwardChannelDest> held = co_await reads_.held();
  const QSet<QString> withChannels = co_await reads_.serversWithCachedChannels();
  // The pointers refer into servers, which must stay unchanged until the coroutine ends.
  std::vector<const storage::CachedServer*> missing;
  for (const storage::CachedServer& server : servers) {
    if (!withChannels.contains(server.id)) missing.push_back(&server);
  }
  if (missing.empty()) co_return held;
  // Every missing server is asked at once; the answers are taken in the servers' order.
  std::vector<QCoro::Task<QList<network::ChannelSummary>>> asked;
  asked.reserve(missing.size());
  // A QCoro task starts running when it is created, so creating them all before the first wait
  // lets the requests overlap.
  for (const storage::CachedServer* server : missing) asked.push_back(channelsOrNone(reads_, server->id));
  QMap<QString, std::vector<storage::ForwardChannelDest>> byServer;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    QList<network::ChannelSummary> channels = co_await std::move(asked[i]);
    channels.removeIf([](const network::ChannelSummary& c) { return c.kind != ChannelKind::text; });
    // Channels with equal positions keep the order of the answer.
    std::stable_sort(
        channels.begin(), channels.end(),
        [](const network::ChannelSummary& a, const network::ChannelSummary& b) { return a.position < b.position; });
    std::vector<storage::ForwardChannelDest>& list = byServer[missing[i]->id];
    for (const network::ChannelSummary& channel : channels) {
      storage::ForwardChannelDest dest;
      dest.channelId = channel.id;
      dest.serverId = missing[i]->id;
      dest.channelName = channel.name;
      dest.serverName = missing[i]->name;
      if (channel.permissions) dest.permissions = channel.permissions->toCache();
      list.push_back(dest);
    }
  }
  for (const storage::ForwardChannelDest& dest : held) byServer[dest.serverId].push_back(dest);
  std::vector<storage::ForwardChannelDest> all;
  // Walking servers gives their order, not the map's order by id: with A, B and C where only B was
  // fetched, the result is A's cached, B's fetched, then C's cached channels.
  for (const storage::CachedServer& server : servers) {
    const auto found = byServer.constFind(server.id);
    if (found != byServer.constEnd()) all.insert(all.end(), found->begin(), found->end());
  }
  co_return all;
}

bool channelOffered(const storage::ForwardChannelDest& channel, bool hasAttachment) {
  if (channel.isSecret) return true;
  const std::optional<network::Permissions> permissions = network::Permissions::fromCache(channel.permissions);
  // A channel that allows sending but not attaching is offered for a text and left out for a
  // photo.
  if (!network::permits(permissions, network::Permission::sendMessages)) return false;
  return !hasAttachment || network::permits(permissions, network::Permission::attachFiles);
}

}  // namespace ravok::chats
