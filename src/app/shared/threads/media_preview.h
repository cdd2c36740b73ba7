#pragma once
// The preview of picked, pasted or dropped files before they are sent: one caption per file, the
// files over their kind's cap marked (decided from the size alone, so a huge file is never read
// here), the filmstrip of two or more, and Enter sending while no input method composes. The
// preview sends nothing itself: it finishes with one `OutgoingAttachment` per file within its cap,
// in the order given, or with nothing when discarded. Bytes are read later, by the sender, through
// `PickedFile::bytes`.
//
// Main thread; nothing here fails.

#include <QtQmlIntegration/qqmlintegration.h>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/media/media_platform.h"
#include "l10n/app_localizations.h"

namespace ravok::chats {

struct OutgoingAttachment {
  media::PickedFile file;
  QString caption;  // trimmed
};

class MediaPreviewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the chat page")
  Q_PROPERTY(int count READ count CONSTANT)
  Q_PROPERTY(int current READ current WRITE choose NOTIFY currentChanged)
  Q_PROPERTY(bool filmstrip READ filmstrip CONSTANT)
  Q_PROPERTY(bool community READ community CONSTANT)
  Q_PROPERTY(bool canSend READ canSend CONSTANT)
  Q_PROPERTY(QString currentName READ currentName NOTIFY currentChanged)
  Q_PROPERTY(bool currentOverCap READ currentOverCap NOTIFY currentChanged)
  Q_PROPERTY(QString currentOverCapLine READ currentOverCapLine NOTIFY currentChanged)
  // "image", "video" or "file".
  Q_PROPERTY(QString currentKind READ currentKind NOTIFY currentChanged)
  Q_PROPERTY(QString currentSize READ currentSize NOTIFY currentChanged)
  // Where the picture can be read from; empty for a picture held in memory only.
  Q_PROPERTY(QUrl currentImage READ currentImage NOTIFY currentChanged)
  Q_PROPERTY(QString currentCaption READ currentCaption WRITE setCurrentCaption NOTIFY currentChanged)
  // One map per file: name, kind, overCap, image (url), label ("<i> of <n>, <name>").
  Q_PROPERTY(QVariantList thumbs READ thumbs CONSTANT)

 public:
  MediaPreviewModel(const l10n::AppLocalizations& texts, QList<media::PickedFile> files, const QString& text,
                    bool community = false, QObject* parent = nullptr);

  int count() const { return static_cast<int>(items_.size()); }
  int current() const { return current_; }
  void choose(int index);
  bool filmstrip() const { return count() >= 2; }
  bool community() const { return community_; }
  bool canSend() const;
  QString currentName() const;
  bool currentOverCap() const;
  QString currentOverCapLine() const;
  QString currentKind() const;
  QString currentSize() const;
  QUrl currentImage() const;
  QString currentCaption() const;
  void setCurrentCaption(const QString& caption);
  QVariantList thumbs() const;

  // Closes with what is to be sent; nothing while every file is over its cap.
  Q_INVOKABLE void send();
  Q_INVOKABLE void discard();
  // A key the page's descendants left: Enter or numpad Enter without Shift, while no input method
  // composes, sends. Answers whether the key was taken.
  Q_INVOKABLE bool handleKey(int key, int modifiers, bool composing);

  bool isFinished() const { return finished_; }
  // Set once finished: the attachments, or none when discarded.
  const std::optional<std::vector<OutgoingAttachment>>& result() const { return result_; }

 signals:
  void currentChanged();
  void finished();

 private:
  struct Item {
    media::PickedFile file;
    QString caption;
    QString kind;
    bool overCap = false;
    QString overCapLine;
  };
  void finish(std::optional<std::vector<OutgoingAttachment>> result);

  const l10n::AppLocalizations texts_;
  std::vector<Item> items_;
  int current_ = 0;
  bool community_ = false;
  bool finished_ = false;
  std::optional<std::vector<OutgoingAttachment>> result_;
};

// The media preview, shown modally; none when discarded.
class MediaPreviewDoor {
 public:
  virtual ~MediaPreviewDoor() = default;
  virtual QCoro::Task<std::optional<std::vector<OutgoingAttachment>>> present(QString text,
                                                                              QList<media::PickedFile> files) = 0;
};

}  // namespace ravok::chats
