/*
 * Holds the picked files as a fixed list built in the constructor, with one index marking the file
 * on show. The current* getters read through that index, and currentChanged covers both a new
 * choice and an edited caption. Sending and discarding both end in finish(), which stores the
 * result and signals once; later calls change nothing.
 */
#include "shared/threads/media_preview.h"

#include <QVariantMap>

#include "core/media/attachment_wire.h"
#include "core/media/file_types.h"

namespace ravok::chats {

MediaPreviewModel::MediaPreviewModel(const l10n::AppLocalizations& texts, QList<media::PickedFile> files,
                                     const QString& text, bool community, QObject* parent)
    : QObject(parent), texts_(texts), community_(community) {
  items_.reserve(files.size());
  for (media::PickedFile& file : files) {
    Item item;
    // The kind and the cap line need the file's name and size, so they are worked out before the
    // file is moved into the item.
    const chat::v1::AttachmentKind kind = media::kindForFilename(file.name);
    item.kind = media::attachmentKindWord(kind);
    // From the size alone: an over-cap file is never read to be marked.
    const std::optional<QString> line = media::overCapMessage(texts_, kind, file.size, file.name);
    item.overCap = line.has_value();
    item.overCapLine = line.value_or(QString());
    // The list is empty only for the first file, so the text passed in becomes that file's caption
    // and the others start without one.
    item.caption = items_.empty() ? text : QString();
    item.file = std::move(file);
    items_.push_back(std::move(item));
  }
}

void MediaPreviewModel::choose(int index) {
  // Rejecting indexes out of range keeps current_ valid for the getters, which test only for an
  // empty list.
  if (index < 0 || index >= count() || index == current_) return;
  current_ = index;
  emit currentChanged();
}

bool MediaPreviewModel::canSend() const {
  // False for an empty list as well, so send() does nothing then.
  return std::any_of(items_.begin(), items_.end(), [](const Item& item) { return !item.overCap; });
}

QString MediaPreviewModel::currentName() const { return items_.empty() ? QString() : items_[current_].file.name; }
bool MediaPreviewModel::currentOverCap() const { return !items_.empty() && items_[current_].overCap; }
QString MediaPreviewModel::currentOverCapLine() const {
  return items_.empty() ? QString() : items_[current_].overCapLine;
}
QString MediaPreviewModel::currentKind() const { return items_.empty() ? QString() : items_[current_].kind; }
QString MediaPreviewModel::currentSize() const {
  return items_.empty() ? QString() : media::formatByteSize(items_[current_].file.size);
}
QUrl MediaPreviewModel::currentImage() const {
  // An over-cap picture gets no URL, so the view is not led to load it.
  if (items_.empty() || items_[current_].kind != QLatin1String("image") || items_[current_].overCap) return {};
  const QString& path = items_[current_].file.path;
  return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}
QString MediaPreviewModel::currentCaption() const { return items_.empty() ? QString() : items_[current_].caption; }

void MediaPreviewModel::setCurrentCaption(const QString& caption) {
  if (items_.empty() || items_[current_].caption == caption) return;
  items_[current_].caption = caption;
  emit currentChanged();
}

QVariantList MediaPreviewModel::thumbs() const {
  QVariantList list;
  for (int i = 0; i < count(); ++i) {
    const Item& item = items_[i];
    QVariantMap thumb;
    thumb[QStringLiteral("name")] = item.file.name;
    thumb[QStringLiteral("kind")] = item.kind;
    thumb[QStringLiteral("overCap")] = item.overCap;
    thumb[QStringLiteral("image")] = item.kind == QLatin1String("image") && !item.overCap && !item.file.path.isEmpty()
                                         ? QUrl::fromLocalFile(item.file.path)
                                         : QUrl();
    // The name is filled in last: a "%1" inside a file name would otherwise be replaced by a later
    // arg().
    thumb[QStringLiteral("label")] = texts_.text("chatPreviewThumbLabel").arg(i + 1).arg(count()).arg(item.file.name);
    list << thumb;
  }
  return list;
}

void MediaPreviewModel::send() {
  if (finished_ || !canSend()) return;
  std::vector<OutgoingAttachment> out;
  for (const Item& item : items_) {
    // Captions are trimmed here and not while typing. Of three files with the second over its cap,
    // the first and third go out, in that order.
    if (!item.overCap) out.push_back(OutgoingAttachment{item.file, item.caption.trimmed()});
  }
  finish(std::move(out));
}

void MediaPreviewModel::discard() { finish(std::nullopt); }

bool MediaPreviewModel::handleKey(int key, int modifiers, bool composing) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Shift+Enter and an Enter that belongs to the input method are left for others to handle.
  if ((modifiers & Qt::ShiftModifier) || composing) return false;
  send();
  // The key counts as taken even when send() had nothing to send.
  return true;
}

void MediaPreviewModel::finish(std::optional<std::vector<OutgoingAttachment>> result) {
  if (finished_) return;
  // The flag and the result are set before the signal, so a listener can read result() at once,
  // and a send() or discard() called from it returns early.
  finished_ = true;
  result_ = std::move(result);
  emit finished();
}

}  // namespace ravok::chats
