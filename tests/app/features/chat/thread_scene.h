/*
 * Builds the rows, reactions and people of one group conversation, and answers what the rows ask
 * about files and verbs without network or database. The parts are tied by plain strings:
 * sceneThread numbers its messages m0, m1 and on, and quotes and sceneReactions refer to those
 * numbers, while the prefix of a storage key decides what SceneMedia returns for it. Putting a row
 * in the middle shifts the later numbers, so the references have to be moved with it.
 */
#pragma once
// A generated thread with every kind of row, and fakes of what its rows reach: stored files on
// disk (a real picture), the row verbs with a reaction choice. The view test and the scroll
// benchmark share it.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <vector>

#include "core/storage/message_queries.h"
#include "core/sync/message_targets.h"
#include "core/sync/system_notice.h"
#include "features/chat/thread_model.h"
#include "shared/threads/attachment_tile_model.h"

namespace ravok::chats::test {

inline const QString kMe = QStringLiteral("me-0000000001");
inline const QString kAyse = QStringLiteral("ayse-000000002");
inline const QString kCan = QStringLiteral("can-0000000003");

class SceneMedia final : public TileMedia {
 public:
  explicit SceneMedia(QString folder) : folder_(std::move(folder)) {
    QImage picture(640, 480, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor("#5aa0e6"));
    sky.setColorAt(1, QColor("#f2d49b"));
    p.fillRect(picture.rect(), sky);
    p.setBrush(QColor("#2f6f4f"));
    p.setPen(Qt::NoPen);
    // The centre lies 40 px below the 480 px picture and the vertical radius is 200, so the hill
    // shows from y = 320 down.
    p.drawEllipse(QPointF(200, 520), 360, 200);
    p.setBrush(QColor("#ffd54a"));
    p.drawEllipse(QPointF(480, 120), 50, 50);
    p.end();
    picture.save(folder_ + "/beach.png");
    QFile file(folder_ + "/report");
    file.open(QIODevice::WriteOnly);
    file.write("report");
  }
  // `dm:photo1` finds the picture; files and videos share the small report file. Keys outside
  // these prefixes, such as `dm:remote1` and `dm:expired`, have no stored file, so their rows draw
  // the state without one.
  std::optional<QString> storedFile(const QString& key, const media::MediaOwner&) override {
    if (key.startsWith("dm:photo")) return folder_ + "/beach.png";
    if (key.startsWith("dm:file") || key.startsWith("dm:video")) return folder_ + "/report";
    return std::nullopt;
  }
  std::optional<QString> openableCopy(const QString& name, const media::MediaOwner&, const QString&) override {
    return folder_ + "/" + name;
  }
  QCoro::Task<std::optional<QString>> thumbnail(::chat::v1::Attachment, media::MediaOwner) override {
    co_return std::optional<QString>();
  }
  // With no co_ keyword in its body this is a plain function: the exception leaves the call
  // itself, not the awaited task.
  QCoro::Task<QString> download(::chat::v1::Attachment, media::MediaOwner,
                                std::function<void(qint64, qint64)>) override {
    throw std::runtime_error("offline");
  }
  bool hasDownloadPolicy() const override { return false; }
  QCoro::Task<bool> shouldAutoDownload() override { co_return false; }
  // Its files never go.
  Subscription whenFileGone(std::function<void(const QString&)>) override { return {}; }

 private:
  QString folder_;
};

class SceneActions final : public ThreadRowActions {
 public:
  design::MessageActions actionsOf(const storage::Message& m) override {
    design::MessageVerbs verbs;
    // A deleted message gets an empty set of verbs, so nothing can be done with it.
    if (m.deletedBy) return design::MessageActions::of(verbs);
    verbs.copyText = m.content;
    verbs.onReply = [] {};
    design::ReactionChoice choice;
    choice.myId = kMe;
    choice.onToggle = [](const QString&, bool) {};
    verbs.reactions = choice;
    return design::MessageActions::of(verbs);
  }
};

// Returns the serialized form a stored message holds. Size and blurhash are the same for every
// attachment; zero for expiresAt and duration is the default for the calls that give neither.
inline QByteArray attachmentBytes(::chat::v1::AttachmentKind kind, const char* name, const char* key, int w, int h,
                                  qint64 expiresAt = 0, qint64 duration = 0) {
  ::chat::v1::Attachment a;
  a.set_kind(kind);
  a.set_filename(name);
  a.set_size(1'234'567);
  a.set_storagekey(key);
  a.set_blurhash("LEHV6nWB2yk8pyo0adR*.7kCMdnj");
  a.set_width(w);
  a.set_height(h);
  a.set_expiresat(expiresAt);
  a.set_duration(duration);
  return QByteArray::fromStdString(a.SerializeAsString());
}

// Every kind of row, oldest first, ending a few minutes before `nowMs`.
inline std::vector<storage::Message> sceneThread(qint64 nowMs) {
  std::vector<storage::Message> rows;
  qint64 at = nowMs - 2LL * 24 * 3600 * 1000;
  // `at` starts two days before nowMs and each call moves it on by its gap, so times never go
  // back. The returned reference points into `rows` and is lost when a later push_back
  // reallocates, so each caller finishes with it before adding the next row.
  auto add = [&](QString sender, QString content, qint64 gapMs, int status = 1) -> storage::Message& {
    at += gapMs;
    storage::Message m;
    m.id = QStringLiteral("m%1").arg(rows.size());
    m.conversationId = "g1";
    m.senderId = std::move(sender);
    m.content = std::move(content);
    m.createdAt = QDateTime::fromMSecsSinceEpoch(at);
    m.status = status;
    rows.push_back(m);
    return rows.back();
  };
  // A notice has no sender; its kind and arguments travel encoded in the content, and the type set
  // afterwards marks them to be read that way.
  auto notice = [&](sync::NoticeKind kind, QMap<QString, QString> args) {
    storage::Message& m = add("", sync::SystemNotice{kind, std::move(args)}.encode(), 60'000);
    m.msgType = sync::kDeviceNoticeType;
  };
  notice(sync::NoticeKind::addedYou, {{"by", "Ayşe"}});
  add(kAyse, "Welcome to the trip planning group! <b>not bold</b>", 60'000);
  add(kAyse, "Tickets are on https://example.com/tickets", 30'000);
  add(kCan, "Thanks! I'll look at hotels tonight.", 120'000);
  add(kMe, "Great, I can book the train.", 60'000, 3);
  storage::Message& photo = add(kAyse, "", 3600'000);
  photo.attachment = attachmentBytes(::chat::v1::ATTACHMENT_KIND_IMAGE, "beach.png", "dm:photo1", 640, 480);
  storage::Message& captioned = add(kAyse, "Sunset from last year 🌅", 20'000);
  captioned.attachment = attachmentBytes(::chat::v1::ATTACHMENT_KIND_IMAGE, "sunset.png", "dm:photo2", 640, 480);
  storage::Message& blurred = add(kCan, "", 60'000);
  blurred.attachment = attachmentBytes(::chat::v1::ATTACHMENT_KIND_IMAGE, "hotel.jpg", "dm:remote1", 1000, 4000);
  notice(sync::NoticeKind::joined, {{"name", "Deniz"}});
  // A new day.
  storage::Message& quoted = add(kMe, "Here is the plan for Saturday", 20 * 3600'000, 2);
  quoted.replyTo = QStringLiteral("m3");
  quoted.quoteAuthorId = kCan;
  quoted.quoteText = QStringLiteral("Thanks!   I'll look at\nhotels tonight.");
  storage::Message& quotedPhoto = add(kCan, "Looks lovely", 60'000);
  quotedPhoto.replyTo = QStringLiteral("m5");
  quotedPhoto.quoteAuthorId = kAyse;
  quotedPhoto.quoteText = QString();
  // With no text to quote, the kind is what tells the row that m5 was a picture.
  quotedPhoto.quoteKind = qint64(::chat::v1::ATTACHMENT_KIND_IMAGE);
  storage::Message& file = add(kCan, "The booking", 60'000);
  file.attachment = attachmentBytes(::chat::v1::ATTACHMENT_KIND_FILE, "booking-confirmation.pdf", "dm:file1", 0, 0);
  storage::Message& video = add(kCan, "", 60'000);
  video.attachment = attachmentBytes(::chat::v1::ATTACHMENT_KIND_VIDEO, "clip.mp4", "dm:video1", 1280, 720, 0, 83'000);
  storage::Message& forwarded = add(kAyse, "Forwarded: the museum opens at 10", 60'000);
  forwarded.forwarded = true;
  storage::Message& edited = add(kAyse, "Meet at the station at 9", 30'000);
  edited.editedAt = edited.createdAt.addSecs(60);
  storage::Message& deleted = add(kCan, "gone", 60'000);
  deleted.deletedBy = storage::MessageDeletedBy::author;
  storage::Message& removed = add(kAyse, "gone too", 10'000);
  removed.deletedBy = storage::MessageDeletedBy::moderator;
  storage::Message& unreadable = add(kCan, "", 60'000);
  unreadable.unreadable = true;
  storage::Message& gone = add(kAyse, "", 60'000);
  // Expires at 1, just after the epoch, so the attachment counts as long gone at any realistic
  // clock.
  gone.attachment = attachmentBytes(::chat::v1::ATTACHMENT_KIND_IMAGE, "old.jpg", "dm:expired", 800, 600, 1);
  notice(sync::NoticeKind::deviceAdded, {{"name", "Can"}});
  // Status 4 on an own message is the failed one; as m20 it is the one row the view test expects
  // to retry.
  add(kMe, "Sorry, my connection dropped", 3600'000, 4);
  storage::Message& uploading = add(kMe, "", 30'000, 0);
  uploading.attachment = attachmentBytes(::chat::v1::ATTACHMENT_KIND_IMAGE, "map.png", "", 800, 600);
  storage::Message& queued = add(kMe, "", 1000, 0);
  queued.attachment = attachmentBytes(::chat::v1::ATTACHMENT_KIND_IMAGE, "plan.png", "", 600, 800);
  add(kMe, "See you all there!", 60'000, 1);
  return rows;
}

inline storage::ReactionsByMessage sceneReactions() {
  storage::ReactionsByMessage map;
  // m1 is the welcome text and m14 the edited one; kMe appears once in a shared tally and once
  // alone.
  map.insert("m1", {storage::ReactionTally{"👍", {kCan, kMe}, std::nullopt, std::nullopt},
                    storage::ReactionTally{"❤️", {kCan}, std::nullopt, std::nullopt}});
  map.insert("m14", {storage::ReactionTally{"😂", {kMe}, std::nullopt, std::nullopt}});
  return map;
}

inline ThreadPeople scenePeople() {
  ThreadPeople people;
  people.ownId = kMe;
  people.group = true;
  people.senderLabels = {{kAyse, "Ayşe Yılmaz"}, {kCan, "Can Demir"}};
  return people;
}

}  // namespace ravok::chats::test
