/*
 * Turns the stored conversations and channels, the search text and the chosen ids into picker
 * lines, and at the end into forward targets. load() fills the two lists; the display getters
 * compute from them on each call, so a signal is enough to refresh the view. The selection holds
 * ids and ignores the search, and targets() resolves them against the unfiltered lists. confirm()
 * or cancel() ends the picker once, through finish().
 */
#include "features/chat/forward_picker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "core/base/task.h"
#include "shared/text/text_helpers.h"

namespace ravok::chats {

namespace {

QVariantMap header(const char* key, const char* textId) {
  return {{QStringLiteral("kind"), QStringLiteral("header")},
          {QStringLiteral("key"), QString::fromLatin1(key)},
          {QStringLiteral("title"), qtTrId(textId)}};
}

QVariantMap row(const QString& id, const QString& title, const QString& subtitle, bool cost, bool lock, bool secret) {
  return {{QStringLiteral("kind"), QStringLiteral("row")},
          {QStringLiteral("key"), QStringLiteral("forward-row-") + id},
          {QStringLiteral("id"), id},
          {QStringLiteral("title"), title},
          {QStringLiteral("subtitle"), subtitle},
          {QStringLiteral("cost"), cost},
          {QStringLiteral("lock"), lock},
          {QStringLiteral("secret"), secret}};
}

// An absent, empty or blank text gives the fallback, so a channel named "  " is listed under its
// id.
QString trimmedOr(const std::optional<QString>& text, const QString& otherwise) {
  const QString trimmed = text.value_or(QString()).trimmed();
  return trimmed.isEmpty() ? otherwise : trimmed;
}

}  // namespace

QString channelTitle(const storage::ForwardChannelDest& channel) {
  return trimmedOr(channel.channelName, channel.channelId);
}

ForwardPickerModel::ForwardPickerModel(ForwardPickerReads& reads, QString preview, bool fromChannel, bool hasAttachment,
                                       bool dense, QObject* parent)
    : QObject(parent),
      reads_(reads),
      preview_(std::move(preview)),
      fromChannel_(fromChannel),
      hasAttachment_(hasAttachment),
      dense_(dense) {
  connect(&selection_, &design::SelectionController::changed, this, &ForwardPickerModel::selectionChanged);
  // The filter sits on the application object because Qt delivers the language change there.
  // Without an application instance the model gets no such notice.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool ForwardPickerModel::eventFilter(QObject* watched, QEvent* event) {
  // An application filter also sees events of other objects, hence the test of the receiver. Both
  // signals are needed: the rows hang on changed(), the count line and send label on
  // selectionChanged(). Returning false lets the event travel on.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange) {
    emit changed();
    emit selectionChanged();
  }
  return false;
}

void ForwardPickerModel::setQuery(const QString& text) {
  const QString trimmed = text.trimmed();
  // Comparing the trimmed text means that a space typed after "ann" emits nothing. The selection
  // is left alone, so a chosen row that the new search hides stays chosen.
  if (trimmed == query_) return;
  query_ = trimmed;
  emit changed();
}

QString ForwardPickerModel::conversationTitle(const storage::Conversation& c) const {
  if (c.convType == QLatin1String("group")) {
    const QString name = c.groupName.value_or(QString()).trimmed();
    return name.isEmpty() ? qtTrId("chatGroupTitle").arg(c.memberCount) : name;
  }
  return trimmedOr(c.participantName, c.participantId);
}

bool ForwardPickerModel::matches(const QString& title) const {
  return query_.isEmpty() || text::foldForSearch(title).contains(text::foldForSearch(query_));
}

ForwardPickerModel::Offered ForwardPickerModel::offered() const {
  Offered o;
  for (const storage::Conversation& c : conversations_) {
    if (matches(conversationTitle(c))) o.conversations.push_back(c);
  }
  for (const storage::ForwardChannelDest& channel : channels_) {
    // A channel the message can't go to stays out even when its title matches exactly. Each group
    // keeps the stored order.
    if (!channelOffered(channel, hasAttachment_) || !matches(channelTitle(channel))) continue;
    (channel.isSecret ? o.secrets : o.texts).push_back(channel);
  }
  return o;
}

// The search isn't consulted here, unlike in offered(), so the notice stays put while the user
// types.
bool ForwardPickerModel::communityNotice() const {
  if (fromChannel_) return true;
  for (const storage::ForwardChannelDest& channel : channels_) {
    if (!channel.isSecret && channelOffered(channel, hasAttachment_)) return true;
  }
  return false;
}

QVariantList ForwardPickerModel::rows() const {
  QVariantList lines;
  if (!loaded_) return lines;
  const Offered o = offered();
  auto conversations = [&](bool cost) {
    for (const storage::Conversation& c : o.conversations)
      lines << row(c.id, conversationTitle(c), QString(), cost, false, false);
  };
  auto texts = [&](bool cost) {
    for (const storage::ForwardChannelDest& channel : o.texts)
      lines << row(channel.channelId, channelTitle(channel), channel.serverName.value_or(QString()).trimmed(), cost,
                   true, false);
  };
  auto secrets = [&] {
    if (o.secrets.empty()) return;
    lines << header("forward-secret-header", "chatForwardSecretChannels");
    for (const storage::ForwardChannelDest& channel : o.secrets)
      lines << row(channel.channelId, channelTitle(channel), channel.serverName.value_or(QString()).trimmed(), false,
                   true, true);
  };
  // The cost flag falls on the other surface's group, and only with an attachment: for a
  // conversation's photo the text channels get it, for a channel's photo the conversations do. A
  // header is added only when its group has rows.
  if (!fromChannel_) {
    conversations(false);
    secrets();
    if (!o.texts.empty()) {
      lines << header("forward-cross-surface-header", "chatForwardCommunityChannels");
      texts(hasAttachment_);
    }
  } else {
    texts(false);
    if (!o.conversations.empty()) {
      lines << header("forward-cross-surface-header", "chatForwardOtherChats");
      conversations(hasAttachment_);
    }
    secrets();
  }
  return lines;
}

// Taken from rows(), so a Shift range runs over just what is shown, in that order, with headers
// skipped.
QStringList ForwardPickerModel::order() const {
  QStringList ids;
  for (const QVariant& line : rows()) {
    const QVariantMap map = line.toMap();
    if (map.value(QStringLiteral("kind")) == QLatin1String("row")) ids << map.value(QStringLiteral("id")).toString();
  }
  return ids;
}

QString ForwardPickerModel::emptyLine() const {
  if (!loaded_) return {};
  const Offered o = offered();
  if (!o.conversations.empty() || !o.texts.empty() || !o.secrets.empty()) return {};
  if (!query_.isEmpty()) return qtTrId("chatForwardNoMatch").arg(query_);
  return qtTrId(fromChannel_ ? "chatForwardNoChannels" : "chatForwardNoChats");
}

QString ForwardPickerModel::countLine() const {
  if (selection_.count() == 0) return qtTrId("chatForwardChooseUpTo");
  return qtTrId("chatForwardChosen").arg(selection_.count()).arg(kLimit);
}

QString ForwardPickerModel::sendLabel() const {
  if (selection_.count() == 0) return qtTrId("chatForwardSend");
  return qtTrId("chatForwardSendCount").arg(selection_.count());
}

std::vector<ForwardTarget> ForwardPickerModel::targets() const {
  std::vector<ForwardTarget> chosen;
  for (const QString& id : selection_.selected()) {
    ForwardTarget target;
    target.id = id;
    const storage::ForwardChannelDest* channel = nullptr;
    for (const storage::ForwardChannelDest& c : channels_) {
      if (c.channelId == id) channel = &c;
    }
    // Only a text channel gets a serverId, which Forwarder::leg() reads as the sign of a community
    // channel. A secret channel takes the other branch and is sent to like a conversation, by its
    // id.
    if (channel && !channel->isSecret) {
      target.label = QStringLiteral("#") + channelTitle(*channel);
      target.crossSurface = hasAttachment_ && !fromChannel_;
      target.serverId = channel->serverId;
    } else {
      // The label starts as the id, then becomes the title of the conversation with that id, or
      // else "#" and the name of the secret channel. An id in neither list, say after a refresh
      // dropped the channel, keeps the id.
      target.label = id;
      bool named = false;
      for (const storage::Conversation& c : conversations_) {
        if (c.id == id) {
          target.label = conversationTitle(c);
          named = true;
        }
      }
      if (!named && channel) target.label = QStringLiteral("#") + channelTitle(*channel);
      target.crossSurface = hasAttachment_ && fromChannel_;
    }
    chosen.push_back(std::move(target));
  }
  return chosen;
}

void ForwardPickerModel::load() { runDetached(QStringLiteral("ForwardPickerModel.load"), loadTask()); }

QCoro::Task<void> ForwardPickerModel::loadTask() {
  // The model can go away, or a second load() can start, while this coroutine waits; the pointer
  // and the number reveal either at the checks below.
  QPointer<ForwardPickerModel> self(this);
  const int generation = ++generation_;
  std::vector<storage::Conversation> conversations;
  std::vector<storage::ForwardChannelDest> held;
  bool ok = true;
  try {
    conversations = co_await reads_.conversations();
    QStringList peers;
    for (const storage::Conversation& c : conversations) {
      if (c.convType != QLatin1String("group") && !c.participantId.isEmpty()) peers << c.participantId;
    }
    QHash<QString, storage::FaceNames> names;
    if (!peers.isEmpty()) names = co_await reads_.userNames(peers);
    std::erase_if(conversations, [&names](const storage::Conversation& c) {
      return c.convType != QLatin1String("group") && names.value(c.participantId).deleted;
    });
    held = co_await reads_.heldChannels();
  } catch (...) {
    ok = false;
  }
  // The null test must come first, since generation_ belongs to the model. If load() ran twice,
  // the first run holds 1 against a generation_ of 2 and stops here, its failure dropped as well.
  if (!self || generation != generation_) co_return;
  if (!ok) {
    failed_ = true;
    // The old lists stay in memory, but a false loaded_ keeps rows() and emptyLine() empty.
    loaded_ = false;
    emit changed();
    co_return;
  }
  conversations_ = std::move(conversations);
  channels_ = std::move(held);
  loaded_ = true;
  failed_ = false;
  emit changed();
  std::vector<storage::ForwardChannelDest> all;
  try {
    all = co_await reads_.allChannels();
  } catch (...) {
    co_return;  // the cached channels stay
  }
  if (!self || generation != generation_) co_return;
  channels_ = std::move(all);
  emit changed();
}

void ForwardPickerModel::tap(const QString& id, bool shift, bool primary) {
  if (!selection_.handleClick(id, order(), shift, primary)) selection_.toggle(id);
}

void ForwardPickerModel::confirm() {
  if (finished_ || selection_.count() == 0) return;
  finish(targets());
}

void ForwardPickerModel::cancel() {
  if (!finished_) finish(std::nullopt);
}

void ForwardPickerModel::finish(std::optional<std::vector<ForwardTarget>> result) {
  // Set before the signal, so a slot that calls confirm() or cancel() again has no effect. The
  // callers test finished_; this method doesn't.
  finished_ = true;
  result_ = std::move(result);
  emit finished();
}

}  // namespace ravok::chats
