/*
 * Turns a snapshot of messages, held oldest first, into list rows counted from the newest, so row
 * and message index run in opposite directions and `messageIndexOf` converts between them. A new
 * snapshot is matched with the held one by id and reaches the view as removals and insertions, or
 * as a reset when the two do not line up. Role values are worked out on request; the stamp fits
 * are cached in a vector that must keep the length of `messages_`, and a timer measures them ahead
 * of need. Tiles and chips are made when first asked for and kept by message id, so later
 * snapshots update the same objects.
 */
#include "features/chat/thread_model.h"

#include <QElapsedTimer>
#include <QQmlEngine>

#include "core/identity/user_label.h"
#include "core/storage/message_queries.h"
#include "core/sync/message_targets.h"
#include "core/sync/system_notice.h"
#include "shared/chat/stored_attachment.h"
#include "shared/chat/thread_grouping.h"
#include "shared/chat/thread_lines.h"
#include "shared/design/thread/message_time.h"

namespace ravok::chats {

using storage::Message;

namespace {

std::optional<::chat::v1::Attachment> attachmentOf(const Message& m) { return storedAttachmentOf(m); }

// The switch has no default, so a compiler can warn when a tone is added. A value matching no case
// still ends as "base".
QString toneName(DeliveryMark::Tone tone) {
  switch (tone) {
    case DeliveryMark::Tone::accent:
      return QStringLiteral("accent");
    case DeliveryMark::Tone::danger:
      return QStringLiteral("danger");
    case DeliveryMark::Tone::base:
      break;
  }
  return QStringLiteral("base");
}

// Kinds other than image, video and file give an empty string, which the quote's icon role passes
// on as no icon.
QString quoteIconOf(::chat::v1::AttachmentKind kind) {
  switch (kind) {
    case ::chat::v1::ATTACHMENT_KIND_IMAGE:
      return QStringLiteral("photo");
    case ::chat::v1::ATTACHMENT_KIND_VIDEO:
      return QStringLiteral("videocam");
    case ::chat::v1::ATTACHMENT_KIND_FILE:
      return QStringLiteral("insert_drive_file");
    default:
      return {};
  }
}

// Compares `count` ids of `a`, starting at `aFrom`, with the first `count` of `b`. There is no
// bounds check: the caller must know that both vectors reach that far, which `setMessages` tests
// just before the call.
bool sameIds(const std::vector<Message>& a, std::size_t aFrom, const std::vector<Message>& b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (a[aFrom + i].id != b[i].id) return false;
  }
  return true;
}

}  // namespace

// `texts_` starts in "en" to agree with the initial `language_`. `setLanguage` returns early when
// the language is unchanged, so a mismatch here would last until another language was chosen.
ThreadModel::ThreadModel(Services services, QObject* parent)
    : QAbstractListModel(parent), services_(std::move(services)), texts_(l10n::AppLocalizations::lookup("en")) {
  // A zero interval fires once per pass of the event loop, after pending events, so measuring
  // gives way to input and painting between slices.
  fitWarmer_.setInterval(0);
  connect(&fitWarmer_, &QTimer::timeout, this, &ThreadModel::warmFits);
}

ThreadModel::~ThreadModel() = default;

// The extra row is the encryption notice, so an empty thread still has one row and `count` is one
// more than the number of messages. A valid parent gives 0 because the list is flat.
int ThreadModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(messages_.size()) + 1; }

QHash<int, QByteArray> ThreadModel::roleNames() const {
  return {
      {KindRole, "kind"},
      {MessageIdRole, "messageId"},
      {TextRole, "text"},
      {MineRole, "mine"},
      {BodyRole, "body"},
      {SenderIdRole, "senderId"},
      {SenderNameRole, "senderName"},
      {AvatarNameRole, "avatarName"},
      {ShowSenderRole, "showSender"},
      {NamePendingRole, "namePending"},
      {StartsRunRole, "startsRun"},
      {EndsRunRole, "endsRun"},
      {DayBreakRole, "dayBreak"},
      {DayLabelRole, "dayLabel"},
      {TopGapRole, "topGap"},
      {NoticeLineRole, "noticeLine"},
      {DeletedWordsRole, "deletedWords"},
      {ForwardedRole, "forwarded"},
      {StampRole, "stamp"},
      {DeliveryIconRole, "deliveryIcon"},
      {DeliveryLabelRole, "deliveryLabel"},
      {DeliveryToneRole, "deliveryTone"},
      {FailedRole, "failed"},
      {FailedLineRole, "failedLine"},
      {CanRetryRole, "canRetry"},
      {RadiiRole, "radii"},
      {QuotedRole, "quoted"},
      {QuoteAuthorIdRole, "quoteAuthorId"},
      {QuoteAuthorRole, "quoteAuthor"},
      {QuoteByMeRole, "quoteByMe"},
      {QuoteLineRole, "quoteLine"},
      {QuoteIconRole, "quoteIcon"},
      {TextWidthRole, "textWidth"},
      {StampFitsRole, "stampFits"},
      {BottomPaddingRole, "bottomPadding"},
      {HasReactionsRole, "hasReactions"},
      {LayoutRole, "layout"},
  };
}

// Looks for the held messages, less some of the oldest, at the start of the new snapshot. Held A B
// C D and new C D E match at k = 2: rows 2 and 3 (B and A) are removed, and E is inserted as row
// 0. Only ids are compared here; changed contents are announced afterwards by `dataChanged`.
void ThreadModel::setMessages(std::vector<Message> messages, storage::ReactionsByMessage reactions, bool readReceipts) {
  // Reactions and receipts are stored before any row signal, because the view may read roles while
  // rows are being inserted or the model is being reset.
  reactions_ = std::move(reactions);
  readReceipts_ = readReceipts;
  const std::size_t oldCount = messages_.size();
  const std::size_t newCount = messages.size();
  // The usual changes keep the delegates: nothing moved, or older rows left the window and newer
  // ones came in at the bottom.
  std::optional<std::size_t> dropped;
  if (oldCount == 0) {
    dropped = 0;
  } else if (newCount == 0) {
    // Every message row is removed and the encryption notice stays, so no reset is needed.
    dropped = oldCount;
  } else {
    for (std::size_t k = 0; k < oldCount; ++k) {
      // The first held message that survives must be the new snapshot's oldest; whatever stands
      // before it has left the window.
      if (messages_[k].id != messages.front().id) continue;
      // The length test keeps `sameIds` within the new vector. If the rest does not match,
      // `dropped` stays empty and the model resets, as when held A B C becomes A C.
      if (oldCount - k <= newCount && sameIds(messages_, k, messages, oldCount - k)) dropped = k;
      break;
    }
  }
  // Older history added at the top also ends here: with C D held and A B C D arriving, A matches
  // no held id.
  if (!dropped) {
    beginResetModel();
    messages_ = std::move(messages);
    fits_.assign(messages_.size(), Fit{});
    endResetModel();
  } else {
    const int k = int(*dropped);
    // New messages less the held ones that stay: for A B C D becoming C D E, 3 - (4 - 2) = 1.
    const int added = int(newCount - (oldCount - *dropped));
    if (k > 0) {
      // Oldest rows sit just under the encryption notice.
      beginRemoveRows({}, int(oldCount) - k, int(oldCount) - 1);
      // The oldest messages are at the front of the vector but have the highest row numbers, so
      // erasing the first k items matches the removal of the last k message rows. `fits_` is cut
      // alike to keep its indexes in step.
      messages_.erase(messages_.begin(), messages_.begin() + k);
      fits_.erase(fits_.begin(), fits_.begin() + k);
      endRemoveRows();
    }
    if (added > 0) {
      beginInsertRows({}, 0, added - 1);
      messages_ = std::move(messages);
      // Resized before `endInsertRows`, since the view may ask for a new row's fit during that
      // call and `fitOf` indexes without a check.
      fits_.resize(messages_.size());
      endInsertRows();
    } else {
      // The ids are the same but text, status or edit time may differ, so the new copies replace
      // the held ones even with no row added.
      messages_ = std::move(messages);
    }
    // A fit remembers only the width it was measured at, so it cannot tell that the text or stamp
    // changed. All are cleared, and all message rows are announced, as a row's run and day breaks
    // also depend on its neighbours.
    std::fill(fits_.begin(), fits_.end(), Fit{});
    if (!messages_.empty()) emit dataChanged(index(0), index(int(messages_.size()) - 1));
  }
  if (oldCount != newCount) emit countChanged();
  startFitWarmup();
  // Tiles follow their rows; those of messages that left go.
  QSet<QString> present;
  for (int c = 0; c < int(messages_.size()); ++c) {
    const Message& m = messages_[c];
    present.insert(m.id);
    const auto tile = tiles_.value(m.id);
    if (!tile) continue;
    // Each living tile is fed again, even if its own message is unchanged: the number of uploads
    // ahead of it can change when an older one finishes.
    if (const auto a = attachmentOf(m)) tile->setInputs(tileInputsOf(m, *a, c));
  }
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    if (!present.contains(it.key()) || !it.value()) {
      // Deletion waits for the event loop, because a delegate may still be using the tile while
      // this snapshot is applied.
      if (it.value()) it.value()->deleteLater();
      it = tiles_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = chips_.begin(); it != chips_.end();) {
    if (!it.value() || !present.contains(it.key())) {
      it = chips_.erase(it);
      continue;
    }
    const Message* m = nullptr;
    for (const Message& row : messages_) {
      if (row.id == it.key()) m = &row;
    }
    if (m && services_.actions) {
      if (auto choice = services_.actions->actionsOf(*m).reactions) {
        // The tallies come from the snapshot's reactions and replace whatever the row actions put
        // in the choice.
        choice->tallies = reactions_.value(m->id);
        it.value()->setChoice(std::move(*choice));
      }
    }
    ++it;
  }
}

// A full refresh is needed because the own id decides which messages are mine, and that enters the
// stamp size and the text width as well as the names.
void ThreadModel::setPeople(ThreadPeople people) {
  people_ = std::move(people);
  refreshAll();
}

void ThreadModel::setBubbleWidth(qreal width) {
  if (qFuzzyCompare(width, bubbleWidth_)) return;
  bubbleWidth_ = width;
  emit bubbleWidthChanged();
  if (!messages_.empty()) {
    // Only these roles depend on the width. The cached fits need no clearing, since `fitOf` sees
    // that their stored width differs.
    emit dataChanged(index(0), index(int(messages_.size()) - 1), {TextWidthRole, StampFitsRole, BottomPaddingRole});
  }
  startFitWarmup();
}

// The text font depends on `wide`, so fits measured at the same bubble width are no longer valid;
// `refreshAll` clears them.
void ThreadModel::setWide(bool wide) {
  if (wide == wide_) return;
  wide_ = wide;
  emit wideChanged();
  refreshAll();
}

// The language is reduced to the locale name the texts report, or "en" if unsupported, before it
// is compared. Going from "en" to an unsupported language therefore changes nothing and emits
// nothing.
void ThreadModel::setLanguage(const QString& language) {
  const QString canonical =
      l10n::isSupported(language) ? l10n::AppLocalizations::lookup(language).localeName() : QStringLiteral("en");
  if (canonical == language_) return;
  language_ = canonical;
  texts_ = l10n::AppLocalizations::lookup(language_);
  emit languageChanged();
  refreshAll();
}

void ThreadModel::refreshAll() {
  std::fill(fits_.begin(), fits_.end(), Fit{});
  // The range includes the encryption notice, so it is valid even with no messages.
  emit dataChanged(index(0), index(rowCount() - 1));
  startFitWarmup();
}

// Starts again from the newest message, also when a pass is under way. With no messages
// `warmNext_` becomes -1, and a timer still running stops at its next tick.
void ThreadModel::startFitWarmup() {
  warmNext_ = int(messages_.size()) - 1;
  if (warmNext_ >= 0) fitWarmer_.start();
}

void ThreadModel::warmFits() {
  // A slice stays well inside a frame; fits already measured at this width cost nothing.
  constexpr qint64 kSliceNs = 2'000'000;
  QElapsedTimer slice;
  slice.start();
  while (warmNext_ >= 0 && slice.nsecsElapsed() < kSliceNs) fitOf(warmNext_--);
  // The time limit is checked before each fit, so one slow text can overrun the 2 ms. What is left
  // waits for the next tick.
  if (warmNext_ < 0) fitWarmer_.stop();
}

const Message* ThreadModel::messageAt(int row) const {
  const int c = messageIndexOf(row);
  // The row needs its own test: row -1 would give an index equal to the message count, one past
  // the end. With 3 messages, row 3 gives index -1, the encryption notice.
  if (row < 0 || c < 0) return nullptr;
  return &messages_[std::size_t(c)];
}

QVariant ThreadModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int c = messageIndexOf(index.row());
  if (c < 0) {
    if (role == KindRole || role == LayoutRole) return QStringLiteral("encryption");
    if (role == TopGapRole) return 0;
    return {};
  }
  return messageData(c, role);
}

// Label first, then the peer's name, which is used only in a direct chat and never for the own id.
// An empty result leaves the fallback to the caller; quotes and reaction chips use a short form of
// the user id.
QString ThreadModel::nameOf(const QString& userId) const {
  const QString label = people_.senderLabels.value(userId);
  if (!label.trimmed().isEmpty()) return label;
  if (!people_.group && !people_.peerName.isEmpty() && userId != people_.ownId) return people_.peerName;
  return {};
}

// Unlike `nameOf`, falls back to the deleted-account words and not to the peer's name. A known
// label wins even if the sender's account is deleted.
QString ThreadModel::senderNameOf(const Message& m) const {
  const QString label = people_.senderLabels.value(m.senderId);
  if (!label.trimmed().isEmpty()) return label;
  if (people_.deletedSenders.contains(m.senderId)) return texts_.text("userDeletedAccount");
  return {};
}

QString ThreadModel::stampText(const Message& m) const {
  return design::messageTimeText(m.createdAt.toLocalTime(), language_, false,
                                 m.editedAt ? texts_.text("chatEdited") : QString());
}

// Counts own queued messages with an attachment that are older than message `c`. If own messages
// 0, 2 and 5 are such uploads, message 5 has 2 ahead. For someone else's message, or while the own
// id is unknown, the result is 0.
int ThreadModel::uploadsAheadOf(int c) const {
  const Message& m = messages_[std::size_t(c)];
  if (people_.ownId.isEmpty() || m.senderId != people_.ownId) return 0;
  int ahead = 0;
  for (int i = 0; i < c; ++i) {
    const Message& older = messages_[std::size_t(i)];
    if (older.senderId == people_.ownId && older.status == storage::kStatusQueued && older.attachment) ++ahead;
  }
  return ahead;
}

StampFit ThreadModel::fitOf(int c) const {
  Fit& cached = fits_[std::size_t(c)];
  // `qFuzzyCompare` is unreliable against zero, so both sides are shifted by 1. An unmeasured fit
  // has width -1, which becomes 0 and does not match 560 + 1. Anything else that affects the fit
  // (text, stamp, font, sender) must clear `fits_` when it changes.
  if (qFuzzyCompare(cached.width + 1, bubbleWidth_ + 1)) return cached.fit;
  const Message& m = messages_[std::size_t(c)];
  const bool mine = !people_.ownId.isEmpty() && m.senderId == people_.ownId;
  const StampSize stamp = stampSizeOf(stampText(m), mine);
  cached.width = bubbleWidth_;
  cached.fit = fitStamp(m.content, bubbleTextFont(wide_), stamp, availableTextWidth(bubbleWidth_, !mine));
  return cached.fit;
}

// `c` must be a valid message index; `data` has already dealt with the encryption notice. The
// oldest message has no `older` and the newest no `newer`, and the run and day rules receive null
// there.
QVariant ThreadModel::messageData(int c, int role) const {
  const Message& m = messages_[std::size_t(c)];
  const Message* older = c > 0 ? &messages_[std::size_t(c - 1)] : nullptr;
  const Message* newer = c + 1 < int(messages_.size()) ? &messages_[std::size_t(c + 1)] : nullptr;
  const bool notice = sync::isNoticeType(m.msgType);
  // Without the test for an empty own id, a message with an empty sender id would count as mine
  // before the own id is known.
  const bool mine = !people_.ownId.isEmpty() && m.senderId == people_.ownId;
  const bool failed = mine && m.status == storage::kStatusFailed;
  switch (role) {
    case KindRole:
      return notice ? QStringLiteral("notice") : QStringLiteral("message");
    case MessageIdRole:
      return m.id;
    case TextRole:
      return notice || m.deletedBy || m.unreadable ? QString() : m.content;
    case MineRole:
      return mine;
    case LayoutRole:
      if (notice) return QStringLiteral("notice");
      return messageData(c, BodyRole);
    // The order decides: deleted wins over an attachment, and an attachment over unreadable.
    // Without tile services an attachment falls through to the last two.
    case BodyRole:
      if (m.deletedBy) return QStringLiteral("deleted");
      if (attachmentOf(m) && services_.tiles) return QStringLiteral("attachment");
      if (m.unreadable) return QStringLiteral("unreadable");
      return QStringLiteral("text");
    case SenderIdRole:
      return mine || notice ? QString() : m.senderId;
    case SenderNameRole:
      return people_.group && !mine ? senderNameOf(m) : QString();
    case AvatarNameRole:
      // The face's initials: the label in a group, the other person's name in a direct chat.
      return mine || notice ? QString() : nameOf(m.senderId);
    case ShowSenderRole:
      return !mine && messageStartsRun(m, older);
    case NamePendingRole:
      return people_.group && !mine && people_.labelsPending;
    case StartsRunRole:
      return messageStartsRun(m, older);
    case EndsRunRole:
      return messageEndsRun(m, newer);
    case DayBreakRole:
      return crossesDay(m, older);
    case DayLabelRole:
      return crossesDay(m, older)
                 ? dayLabel(m.createdAt, QDateTime::fromMSecsSinceEpoch(services_.clock.nowMs()), texts_)
                 : QString();
    case TopGapRole:
      // Tested first, so a row that starts both a day and a run gets 0 and not 12.
      if (crossesDay(m, older)) return 0;
      return messageStartsRun(m, older) ? 12 : 4;
    case NoticeLineRole:
      return notice ? noticeText(m.content, texts_) : QString();
    case DeletedWordsRole:
      return m.deletedBy ? deletedLineWords(texts_, *m.deletedBy, true) : QString();
    case ForwardedRole:
      return m.forwarded;
    case StampRole:
      return stampText(m);
    case DeliveryIconRole:
      return mine ? deliveryMarkOf(int(m.status), readReceipts_, texts_).icon : QString();
    case DeliveryLabelRole:
      return mine ? deliveryMarkOf(int(m.status), readReceipts_, texts_).label : QString();
    case DeliveryToneRole:
      return toneName(deliveryMarkOf(int(m.status), readReceipts_, texts_).tone);
    case FailedRole:
      return failed;
    case FailedLineRole: {
      if (!failed) return QString();
      const std::optional<QString> reason =
          people_.peerDeleted ? std::optional<QString>(texts_.text("chatAccountWasDeleted")) : std::nullopt;
      // The same conditions as `CanRetryRole`, so the words offer a retry exactly when the row
      // does.
      const bool canRetry = !people_.peerDeleted && bool(onRetry);
      return failedLine(texts_, canRetry, reason, services_.enterSends);
    }
    case CanRetryRole:
      return failed && !people_.peerDeleted && bool(onRetry);
    case RadiiRole: {
      const BubbleRadii r = bubbleRadii(mine, messageStartsRun(m, older), messageEndsRun(m, newer));
      return QVariantList{r.topLeft, r.topRight, r.bottomLeft, r.bottomRight};
    }
    case QuotedRole:
      return !m.deletedBy && sync::StoredReply::ofRow(m).has_value();
    case QuoteAuthorIdRole:
    case QuoteAuthorRole:
    case QuoteByMeRole:
    case QuoteLineRole:
    // The five quote roles share one parse of the stored reply. Author names are tried in order:
    // the word for the user, then `nameOf`, then the short form of the id, so a quote with an
    // unknown author still shows something.
    case QuoteIconRole: {
      const std::optional<sync::StoredReply> reply = sync::StoredReply::ofRow(m);
      if (!reply) return QString();
      const sync::MessageQuote& q = reply->quote;
      const bool byMe = !people_.ownId.isEmpty() && q.authorUserId == people_.ownId;
      if (role == QuoteAuthorIdRole) return q.authorUserId;
      if (role == QuoteByMeRole) return byMe;
      if (role == QuoteLineRole) return quoteLine(texts_, q, q.text);
      if (role == QuoteIconRole) return q.deleted ? QString() : quoteIconOf(q.kind);
      if (byMe) return texts_.text("chatYou");
      const QString name = nameOf(q.authorUserId);
      return name.isEmpty() ? identity::shortUserLabel(q.authorUserId) : name;
    }
    case TextWidthRole:
      return fitOf(c).textWidth;
    case StampFitsRole:
      return fitOf(c).fits;
    case BottomPaddingRole:
      return fitOf(c).bottomPadding;
    case HasReactionsRole:
      return services_.actions != nullptr && !reactions_.value(m.id).empty();
    default:
      return {};
  }
}

TileInputs ThreadModel::tileInputsOf(const Message& m, const ::chat::v1::Attachment& a, int c) const {
  const bool mine = !people_.ownId.isEmpty() && m.senderId == people_.ownId;
  TileInputs in;
  in.attachment = a;
  in.owner = media::MediaOwner::direct(m.conversationId, m.id);
  in.caption = m.content;
  in.sentAtMs = m.createdAt.toMSecsSinceEpoch();
  in.edited = m.editedAt.has_value();
  in.isOwn = mine;
  // A queued message counts as uploading only until its attachment has a storage key. After that
  // it may still be queued, but it can no longer be cancelled, since `canCancel` copies this
  // value.
  in.uploading = mine && m.status == storage::kStatusQueued && a.storagekey().empty();
  in.uploadsAhead = uploadsAheadOf(c);
  in.canRetry = mine && m.status == storage::kStatusFailed && !people_.peerDeleted;
  in.canCancel = in.uploading;
  return in;
}

AttachmentTileModel* ThreadModel::tileFor(int row) {
  if (!services_.tiles) return nullptr;
  const Message* m = messageAt(row);
  const std::optional<::chat::v1::Attachment> a = m ? attachmentOf(*m) : std::nullopt;
  if (!a) {
    // A reused delegate asks before its body changes: an inert tile, never null.
    if (!idleTile_) {
      idleTile_ = new AttachmentTileModel(*services_.tiles, this);
      QQmlEngine::setObjectOwnership(idleTile_, QQmlEngine::CppOwnership);
    }
    return idleTile_;
  }
  // The tile is found by message id and not by row, so it survives new rows below it and delegates
  // being recycled.
  if (AttachmentTileModel* existing = tiles_.value(m->id)) return existing;
  auto* tile = new AttachmentTileModel(*services_.tiles, this);
  // Keeps the QML engine's garbage collector from deleting an object that `tiles_` still hands
  // out. The model is its parent and frees it at the latest.
  QQmlEngine::setObjectOwnership(tile, QQmlEngine::CppOwnership);
  const QString id = m->id;
  QPointer<ThreadModel> self(this);
  // The callback keeps the id and not the message, because each snapshot replaces `messages_`. The
  // lookup hands on the current copy, and a message that has left the window is not retried.
  tile->onRetry = [self, id] {
    if (!self || !self->onRetry) return;
    for (const Message& row : self->messages_) {
      if (row.id == id) self->onRetry(row);
    }
  };
  tile->onCancel = [self, id] {
    if (self && self->onCancelUpload) self->onCancelUpload(id);
  };
  if (services_.actions) tile->messageActions = services_.actions->actionsOf(*m).menu;
  // Capturing the bare tile pointer works because the tile is the sender, so it exists whenever
  // the signal arrives. Without viewer actions the request is dropped.
  connect(tile, &AttachmentTileModel::openPhoto, this, [this, tile](const QString&, qreal ratio, const QString& hero) {
    if (MediaViewerActions* actions = tile->viewerActions()) emit viewers_->viewPhoto(actions, ratio, hero);
  });
  connect(tile, &AttachmentTileModel::openVideo, this, [this, tile] {
    MediaViewerActions* actions = tile->viewerActions();
    VideoViewerModel* player = tile->videoPlayer();
    // A video needs both the actions and a player; if either is null, nothing opens.
    if (actions && player) emit viewers_->viewVideo(actions, player);
  });
  tile->setInputs(tileInputsOf(*m, *a, messageIndexOf(row)));
  tiles_.insert(id, tile);
  return tile;
}

// Each call makes a new set with no parent and gives it to the QML engine, which collects it once
// unreferenced. C++ must not keep the pointer. The encryption notice, notice rows and a model
// without row actions give null.
design::MessageActionSet* ThreadModel::actionsFor(int row) {
  const Message* m = messageAt(row);
  if (!m || !services_.actions || sync::isNoticeType(m->msgType)) return nullptr;
  auto* set = new design::MessageActionSet(services_.actions->actionsOf(*m));
  QQmlEngine::setObjectOwnership(set, QQmlEngine::JavaScriptOwnership);
  return set;
}

design::ReactionChipsModel* ThreadModel::chipsFor(int row) {
  const Message* m = messageAt(row);
  std::optional<design::ReactionChoice> choice;
  if (m && services_.actions) {
    // Chips already made are returned before the row actions are asked; `setMessages` keeps their
    // choice up to date.
    if (design::ReactionChipsModel* existing = chips_.value(m->id)) return existing;
    choice = services_.actions->actionsOf(*m).reactions;
  }
  if (!choice) {
    // A reused delegate asks before its row changes: chips without reactions, never null.
    if (!idleChips_) {
      idleChips_ = new design::ReactionChipsModel([](const QString& id) { return id; }, this);
      QQmlEngine::setObjectOwnership(idleChips_, QQmlEngine::CppOwnership);
    }
    return idleChips_;
  }
  // `m` cannot be null here, as a choice is only ever set when a message was found.
  choice->tallies = reactions_.value(m->id);
  QPointer<ThreadModel> self(this);
  auto* chips = new design::ReactionChipsModel(
      [self](const QString& userId) {
        const QString name = self ? self->nameOf(userId) : QString();
        return name.isEmpty() ? identity::shortUserLabel(userId) : name;
      },
      this);
  QQmlEngine::setObjectOwnership(chips, QQmlEngine::CppOwnership);
  chips->setChoice(std::move(*choice));
  chips_.insert(m->id, chips);
  return chips;
}

// Passes on the id of the replied-to message, not that of the row. Does nothing for a row that is
// not a reply.
void ThreadModel::reveal(int row) {
  const Message* m = messageAt(row);
  if (!m || !m->replyTo || !onReveal) return;
  onReveal(*m->replyTo);
}

// Checks the conditions again, because the message's status or the peer's account may have changed
// since the view last read `CanRetryRole`.
void ThreadModel::retry(int row) {
  const Message* m = messageAt(row);
  if (!m || !onRetry || people_.peerDeleted) return;
  if (m->senderId != people_.ownId || m->status != storage::kStatusFailed) return;
  onRetry(*m);
}

}  // namespace ravok::chats
