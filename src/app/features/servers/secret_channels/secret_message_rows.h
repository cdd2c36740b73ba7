#pragma once
// The rows of a secret channel's thread. A secret channel's messages are stored on the device as
// ordinary message rows (end-to-end encrypted, like direct messages), so each is mapped onto the
// channel row that every channel thread draws, and gains what only a stored message has: its
// delivery status (queued draws pending, failed offers the retry), its attachment as a direct
// message's bubble (the "dm" surface, fetched and opened as direct-message files are), the quote
// kept with it, and its reactions from the store.
//
// `SecretThreadModel` is the thread's list for a reversed ListView: from the bottom, the messages
// newest first, then the thread's head. Notice rows (the device and secret notices) are centred
// system lines. A new window of messages becomes inserts and removals around the part that kept its
// ids; the rest change in place.
//
// Main thread. Texts are plain: mention tokens become names, nothing is read as markup.

#include <QtQmlIntegration/qqmlintegration.h>
#include <functional>
#include <optional>
#include <vector>

#include "features/servers/bloc/secret_channel_bloc.h"
#include "features/servers/channel_chat/channel_message_list.h"
#include "shared/threads/attachment_tile_model.h"

namespace ravok::servers {

// The channel row of a stored message: no server id (it never counts as acknowledged), the
// message id as the client id, failed for status 4, pending for status 0, no attachment descriptor
// and no reactions (the bubble and the chips show them).
ChannelChatRow secretChannelRowOf(const storage::Message& message);

// Whether a message opens a group of the thread: with no older neighbour, after a notice row, for a
// reply, and else by the channel threads' rule.
bool secretStartsGroup(const storage::Message& message, const storage::Message* older);

// Whether the message is highlighted for `userId`: it mentions everyone or the user; else, for
// another's message, it answers one of the user's.
bool secretMentionsMe(const storage::Message& message, const QString& userId);

// A queued own message whose attachment has no storage key yet.
bool secretUploadRuns(const storage::Message& message, const QString& userId);

// The base is named in full: the QML type registrar does not look names up in the namespace.
class SecretThreadModel final : public ravok::servers::ChannelThreadRows {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the secret channel view")
  // The message the thread jump lights; empty for none.
  Q_PROPERTY(QString litId READ litId WRITE setLitId NOTIFY litIdChanged)

 public:
  struct Hooks {
    // A message's verbs and reaction choice.
    std::function<design::MessageActions(const storage::Message&)> actionsOf;
    std::function<void(const QString& messageId)> retry;
    std::function<void(const QString& messageId)> cancelUpload;
  };

  explicit SecretThreadModel(const l10n::AppLocalizations& texts, bool enterSends = true, QObject* parent = nullptr);

  // Every state of the holder; rows show once it is ready and its thread loaded.
  void apply(const SecretChannelState& state);
  void setTexts(const l10n::AppLocalizations& texts);
  void setDeletedTest(std::function<bool(const QString&)> isDeleted) { isDeleted_ = std::move(isDeleted); }
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // The bubbles' media; without them a message's attachment is not drawn.
  void setTiles(const chats::TileServices& tiles) { tiles_.emplace(tiles); }

  const QString& litId() const { return litId_; }
  void setLitId(const QString& id);
  // The list index of a message, or none.
  std::optional<int> listIndexOf(const QString& messageId) const;
  // The message at a list index, or none.
  const storage::Message* messageAt(int listIndex) const;

  design::MessageActionSet* actionsFor(int listIndex) override;
  design::ReactionChipsModel* chipsFor(int listIndex) override;
  chats::AttachmentTileModel* bubbleFor(int listIndex) override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 signals:
  void litIdChanged();
  // A bubble's stored picture or video opens in its viewer.
  void openPhoto(chats::AttachmentTileModel* tile, qreal aspectRatio, const QString& heroTag);
  void openVideo(chats::AttachmentTileModel* tile);

 private:
  QVariant messageData(const storage::Message& message, const storage::Message* older, int role) const;
  mentions::MentionDirectory directory() const;
  chats::TileInputs tileInputsOf(const storage::Message& message, const ::chat::v1::Attachment& attachment) const;
  // The chips and bubbles made so far follow their messages' newest facts.
  void followPieces();
  std::optional<design::ReactionChoice> reactionsOf(const storage::Message& message) const;

  l10n::AppLocalizations texts_;
  bool enterSends_ = true;
  bool shown_ = false;
  std::vector<storage::Message> messages_;  // oldest first
  SecretChannelState state_;
  QString litId_;
  std::function<bool(const QString&)> isDeleted_;
  Hooks hooks_;
  std::optional<chats::TileServices> tiles_;
  QHash<QString, design::ReactionChipsModel*> chips_;
  QHash<QString, chats::AttachmentTileModel*> bubbles_;
  design::ReactionChipsModel* idleChips_ = nullptr;
  chats::AttachmentTileModel* idleBubble_ = nullptr;
};

}  // namespace ravok::servers
