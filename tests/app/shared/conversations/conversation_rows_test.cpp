// Display rows of the conversation list: titles, subtitles, time labels and the call refusals.

#include <gtest/gtest.h>

#include "core/sync/system_notice.h"
#include "shared/conversations/call_refusal.h"
#include "shared/conversations/conversation_row.h"

namespace ravok::conversations {
namespace {

using l10n::AppLocalizations;

// Leaves memberCount, deletedBy and previewIsSystem at their defaults, so a case sets only what it
// is about.
ConversationListRow row(const QString& type, const QString& preview = {}) {
  ConversationListRow r;
  r.id = "c";
  r.convType = type;
  r.preview = preview;
  return r;
}

TEST(ConversationRows, SubtitlesAsATable) {
  struct Case {
    ConversationListRow row;
    QString en;
    QString tr;
  };
  ConversationListRow group3 = row("group", "hi");
  group3.memberCount = 3;
  // Without a preview the subtitle is the count alone, with no trailing separator.
  ConversationListRow groupEmpty = row("group");
  groupEmpty.memberCount = 1;
  ConversationListRow groupNoCount = row("group", "x");
  // The stored preview still holds the words of the message. The deletion line has to replace
  // them, and it differs between a moderator and the author.
  ConversationListRow removed = row("direct", "secret words");
  removed.deletedBy = storage::MessageDeletedBy::moderator;
  ConversationListRow deleted = row("direct", "secret words");
  deleted.deletedBy = storage::MessageDeletedBy::author;
  // Copies the deleted direct row, so the same deletion line is checked behind a member count.
  ConversationListRow groupDeleted = deleted;
  groupDeleted.convType = "group";
  groupDeleted.memberCount = 2;
  // The preview holds the encoded notice and not a sentence, which lets one stored row read "Ada
  // left" in English and "Ada ayrıldı" in Turkish.
  ConversationListRow notice = row("direct", sync::SystemNotice{sync::NoticeKind::left, {{"name", "Ada"}}}.encode());
  notice.previewIsSystem = true;
  // The "deleted" entry names the parameter whose account is gone. No "name" value is given, so
  // the line says "Deleted account" there, while "by" still shows Bo.
  ConversationListRow goneNotice =
      row("group", sync::SystemNotice{sync::NoticeKind::removedBy, {{"by", "Bo"}, {"deleted", "name"}}}.encode());
  goneNotice.previewIsSystem = true;
  goneNotice.memberCount = 5;
  // Stored as a notice but not one: the content shows as it stands.
  ConversationListRow brokenNotice = row("direct", "{json}");
  brokenNotice.previewIsSystem = true;
  // A name or preview with markup stays as typed: the row draws plain text.
  ConversationListRow markup = row("direct", "<b>bold</b>");
  const Case cases[] = {
      {group3, "3 members · hi", "3 üye · hi"},
      {groupEmpty, "1 members", "1 üye"},
      {groupNoCount, "0 members · x", "0 üye · x"},
      {removed, "Removed by an admin", "Bir yönetici tarafından kaldırıldı"},
      {deleted, "This message was deleted", "Bu mesaj silindi"},
      {groupDeleted, "2 members · This message was deleted", "2 üye · Bu mesaj silindi"},
      {notice, "Ada left", "Ada ayrıldı"},
      {goneNotice, "5 members · Deleted account was removed by Bo", "5 üye · Silinmiş hesap, Bo tarafından çıkarıldı"},
      {brokenNotice, "{json}", "{json}"},
      {markup, "<b>bold</b>", "<b>bold</b>"},
      {row("direct"), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rowSubtitle(c.row, AppLocalizations::lookup("en")), c.en);
    EXPECT_EQ(rowSubtitle(c.row, AppLocalizations::lookup("tr")), c.tr);
  }
}

TEST(ConversationRows, TitlesOfStoredRows) {
  storage::Conversation direct;
  direct.id = "d";
  direct.participantId = "abcdef0123456789";
  direct.participantName = "  ";
  direct.convType = "direct";
  // The blank name falls back to the peer's id. 16 characters are cut to the first 8 and an
  // ellipsis; the 12 characters of the next case are short enough to show whole.
  EXPECT_EQ(ConversationListRow::of(direct, nullptr).title, QStringLiteral("abcdef01…"));
  direct.participantId = "abcdef012345";
  EXPECT_EQ(ConversationListRow::of(direct, nullptr).title, "abcdef012345");
  direct.participantName = " Ada ";
  EXPECT_EQ(ConversationListRow::of(direct, nullptr).title, "Ada");

  storage::Conversation group;
  group.id = "g";
  group.participantId = "x";
  group.convType = "group";
  const ConversationListRow untitled = ConversationListRow::of(group, nullptr);
  // The stored title stays empty for an unnamed group because the fallback depends on the
  // language, and titleIn supplies it when the row is drawn. The participant id "x" is dropped, as
  // a group has no single peer.
  EXPECT_EQ(untitled.title, "");
  EXPECT_EQ(untitled.participantId, "");
  EXPECT_EQ(untitled.titleIn(AppLocalizations::lookup("en")), "Group");
  EXPECT_EQ(untitled.titleIn(AppLocalizations::lookup("tr")), "Grup");
}

TEST(ConversationRows, TimeLabels) {
  // Built in local time and then turned into UTC, while the message times stay local. The label
  // has to compare local days, or the result would depend on the time zone of the machine.
  const QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(12, 0)).toUTC();
  const QDateTime morning = QDateTime(QDate(2026, 3, 14), QTime(9, 5));
  // Only 12 hours and 1 minute before now, but on the previous calendar day, so it gets a date and
  // not a time.
  const QDateTime lateYesterday = QDateTime(QDate(2026, 3, 13), QTime(23, 59));
  struct Case {
    std::optional<QDateTime> time;
    QString locale;
    bool h24;
    QString label;
  };
  // The 24-hour flag matters for English only: Turkish shows 09:05 even with the flag off. Dates
  // follow the order of the locale, 3/13 against 13.3, and a missing time gives an empty label.
  const Case cases[] = {
      {std::nullopt, "en", false, ""}, {morning, "en", false, "9:05\u202fAM"}, {morning, "en", true, "09:05"},
      {morning, "tr", false, "09:05"}, {lateYesterday, "en", false, "3/13"},   {lateYesterday, "tr", true, "13.3"},
  };
  for (const Case& c : cases) {
    QString label = conversationTimeLabel(c.time, c.locale, c.h24, now);
    // Locale data may put a narrow no-break space or a plain one before AM. Both sides are brought
    // to the plain one, so either passes.
    label.replace(QChar(0x202f), QChar(' '));
    QString expected = c.label;
    expected.replace(QChar(0x202f), QChar(' '));
    EXPECT_EQ(label, expected) << c.locale.toStdString();
  }
}

TEST(CallRefusals, InTheOrderTheyAreChecked) {
  storage::Conversation direct;
  direct.id = "d";
  direct.participantId = "peer";
  direct.convType = "direct";
  // Keeps the participant id of the direct chat, so the refusal for a group must come from its
  // type and not from a missing peer.
  storage::Conversation group = direct;
  group.convType = "group";
  storage::Conversation noPeer = direct;
  // A single space, so a blank id has to count as no peer, just like an empty one.
  noPeer.participantId = " ";
  struct Case {
    CallFacts facts;
    CallRefusal refusal;
    const char* en;
    const char* tr;
  };
  // The first row has three reasons at once: no frame encryption, a running call and a blocked
  // peer. The encryption refusal must win. A missing conversation gets the same answer as a group,
  // and the last row, with nothing in the way, gives none and an empty line.
  const Case cases[] = {
      {{false, true, "me", direct, true},
       CallRefusal::noFrameEncryption,
       "This browser can't encrypt voice. Update it to call.",
       "Bu tarayıcı sesi şifreleyemiyor. Arama yapmak için tarayıcını güncelle."},
      {{true, true, "me", direct, false},
       CallRefusal::alreadyInCall,
       "You're already in a call",
       "Zaten bir aramadasın"},
      {{true, false, std::nullopt, direct, false},
       CallRefusal::missingIdentity,
       "Missing local identity",
       "Yerel kimlik eksik"},
      {{true, false, "me", std::nullopt, false},
       CallRefusal::oneToOneOnly,
       "Calls are 1:1 only in this build",
       "Bu sürümde yalnızca birebir arama yapılabilir"},
      {{true, false, "me", group, false},
       CallRefusal::oneToOneOnly,
       "Calls are 1:1 only in this build",
       "Bu sürümde yalnızca birebir arama yapılabilir"},
      {{true, false, "me", noPeer, false},
       CallRefusal::noPeer,
       "Could not resolve peer for this chat",
       "Bu sohbetin karşı tarafı bulunamadı"},
      {{true, false, "me", direct, true}, CallRefusal::blocked, "You blocked this person.", "Bu kişiyi engelledin."},
      {{true, false, "me", direct, false}, CallRefusal::none, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(callRefusal(c.facts), c.refusal);
    EXPECT_EQ(callRefusalLine(AppLocalizations::lookup("en"), c.refusal), QString::fromUtf8(c.en));
    EXPECT_EQ(callRefusalLine(AppLocalizations::lookup("tr"), c.refusal), QString::fromUtf8(c.tr));
  }
}

}  // namespace
}  // namespace ravok::conversations
