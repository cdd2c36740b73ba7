// Change notes from a peer and notices read back from the local store. The first input byte picks
// what the rest is (its next bit: whether the conversation is a secret channel):
// - 0: a peer's decrypted content (chat.v1): a change note that is read carries its change alone
//   and writes back to content that reads as the same note;
// - 1: a stored notice's content, then (after a zero byte) slots of deleted accounts split by
//   commas: a notice that is read writes back to text that reads the same, and marking slots as
//   deleted takes their labels and keeps every slot marked before.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstdint>
#include <string>

#include "core/sync/change_note.h"
#include "core/sync/system_notice.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::sync;

namespace {

const QString kDeleted = QStringLiteral("deleted");

QByteArray choice(int form, bool secret) { return QByteArray(1, char(form | (secret ? 0x80 : 0))); }

void writeSeeds() {
  chat::v1::DecryptedContent content;
  content.mutable_edit()->mutable_target()->set_messageid("m-1");
  content.mutable_edit()->mutable_target()->set_senderuserid("peer");
  content.mutable_edit()->mutable_target()->set_senderdeviceid(3);
  content.mutable_edit()->set_body("fixed text");
  const auto bytes = [](const chat::v1::DecryptedContent& c) {
    return QByteArray::fromStdString(c.SerializeAsString());
  };
  fuzz::writeSeed("edit", choice(0, false) + bytes(content));
  fuzz::writeSeed("edit-secret", choice(0, true) + bytes(content));
  content.mutable_react()->mutable_target()->set_messageid("m-2");
  content.mutable_react()->set_emoji("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
  content.mutable_react()->set_on(true);
  content.set_body("a body beside a change");
  fuzz::writeSeed("react-with-body", choice(0, false) + bytes(content));
  content.clear_body();
  content.mutable_delete_()->mutable_target()->set_messageid("m-3");
  fuzz::writeSeed("delete", choice(0, true) + bytes(content));
  const QByteArray notice = choice(1, false);
  fuzz::writeSeed("notice", notice + R"({"kind":"removed_by","args":{"name":"Ann","by":"Bo"}})" + '\0' + "name");
  // A second deleted account once dropped the mark of the first.
  fuzz::writeSeed("notice-marked-before",
                  notice + R"({"kind":"removed_by","args":{"name":"Ann","deleted":"by"}})" + '\0' + "name,deleted");
  fuzz::writeSeed("notice-odd-args",
                  notice + R"({"kind":"joined","args":{"name":3,"":"x","deleted":",,"}})" + '\0' + ",");
  fuzz::writeDictionary({"\"kind\"", "\"args\"", "\"name\"", "\"by\"", "\"deleted\"", "\"device_added\"",
                         "\"added_you\"", "\"you_joined\"", "\"left\"", "\"removed_by\"", "\"added_by\"", "\"joined\"",
                         ","});
}

void testNote(const QByteArray& bytes, bool secret) {
  chat::v1::DecryptedContent content;
  if (!content.ParseFromArray(bytes.constData(), int(bytes.size()))) {
    fuzz::reached("content unparsable");
    return;
  }
  const std::optional<ChangeNote> note = ChangeNote::of(content, secret);
  if (!note) {
    fuzz::reached(ChangeNote::isChange(content) ? "target refused" : "no change");
    return;
  }
  fuzz::reached(std::holds_alternative<EditNote>(note->change)     ? "edit"
                : std::holds_alternative<DeleteNote>(note->change) ? "delete"
                                                                   : "react");
  FUZZ_CHECK(ChangeNote::isChange(content));
  const chat::v1::DecryptedContent written = note->content();
  FUZZ_CHECK(written.body().empty() && !written.has_attachment() && !written.has_reply() && written.metadata().empty(),
             "a note carries more than its change");
  FUZZ_CHECK(ChangeNote::of(written, secret) == note, "a written note reads otherwise");
}

void testNotice(const QByteArray& bytes) {
  const qsizetype cut = bytes.indexOf('\0');
  const QString content = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
  const QStringList named = cut < 0 ? QStringList() : QString::fromUtf8(bytes.mid(cut + 1)).split(QLatin1Char(','));
  const std::optional<SystemNotice> notice = SystemNotice::decode(content);
  if (!notice) {
    fuzz::reached("notice refused");
    return;
  }
  fuzz::reached("notice");
  FUZZ_CHECK(SystemNotice::decode(notice->encode()) == notice, "a written notice reads otherwise: " + content);
  const QSet<QString> names(named.begin(), named.end());
  const SystemNotice marked = notice->withDeleted(names);
  FUZZ_CHECK(SystemNotice::decode(marked.encode()) == marked, "a marked notice reads otherwise: " + content);
  const QSet<QString> after = marked.deletedSlots();
  // Slots whose names are empty or hold the list's comma cannot be listed; any other keeps or gets
  // its mark.
  for (const QString& slot : notice->deletedSlots()) FUZZ_CHECK(after.contains(slot), "a mark lost: " + slot);
  for (const QString& slot : names) {
    if (slot.isEmpty() || slot == kDeleted || slot.contains(QLatin1Char(',')) || !notice->args.contains(slot)) continue;
    FUZZ_CHECK(!marked.args.contains(slot) && after.contains(slot), "a deleted slot kept its label: " + slot);
  }
}

void testOne(fuzz::Input& in) {
  const std::uint8_t pick = in.byte();
  const QByteArray rest = in.rest();
  if (pick & 1) {
    testNotice(rest);
  } else {
    testNote(rest, pick & 0x80);
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
