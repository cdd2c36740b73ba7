/*
 * Derives values from a thread row: its deleted form, the checks on new text and reactions, and
 * the quote of a reply, which channelQuoteOf builds and messageQuoteOf turns into the shared form.
 */
#include "features/servers/channel_chat/channel_chat_row.h"

#include <algorithm>

namespace ravok::servers {

ChannelChatRow ChannelChatRow::asDeleted(storage::MessageDeletedBy by) const {
  // Starts from a blank row, so a field added later is dropped on deletion unless it is copied
  // here.
  ChannelChatRow gone;
  gone.id = id;
  gone.clientMsgId = clientMsgId;
  gone.senderId = senderId;
  gone.createdAt = createdAt;
  gone.kind = kind;
  gone.deletedBy = by;
  return gone;
}

bool ChannelChatRow::takesWords(const QString& next) const {
  return !next.trimmed().isEmpty() || attachment.has_value();
}

bool ChannelChatRow::hasRoomFor(const QString& emoji) const {
  if (reactions.size() < kReactionRoom) return true;
  // With 20 distinct emoji present, a new one is refused but one already listed still passes.
  return std::any_of(reactions.begin(), reactions.end(),
                     [&](const network::ChannelReaction& r) { return r.emoji == emoji; });
}

network::ChannelQuote channelQuoteOf(const ChannelChatRow& row) {
  network::ChannelQuote quote;
  quote.id = row.id.value_or(0);
  quote.fromUser = row.senderId;
  quote.text = sync::MessageQuote::cut(row.text);
  quote.kind = row.attachment ? row.attachment->kind : QStringLiteral("text");
  if (row.attachment && row.attachment->kind == QLatin1String("file")) quote.filename = row.attachment->filename;
  return quote;
}

sync::MessageQuote messageQuoteOf(const network::ChannelQuote& quote) {
  sync::MessageQuote out;
  out.authorUserId = quote.fromUser;
  // Returns early so that a deleted message's text and file name never reach the quote.
  if (quote.deleted) {
    out.deleted = true;
    return out;
  }
  out.text = quote.text;
  if (quote.kind == QLatin1String("image")) {
    out.kind = chat::v1::ATTACHMENT_KIND_IMAGE;
  } else if (quote.kind == QLatin1String("video")) {
    out.kind = chat::v1::ATTACHMENT_KIND_VIDEO;
  } else if (quote.kind == QLatin1String("file")) {
    out.kind = chat::v1::ATTACHMENT_KIND_FILE;
  }
  out.fileName = quote.filename;
  return out;
}

}  // namespace ravok::servers
