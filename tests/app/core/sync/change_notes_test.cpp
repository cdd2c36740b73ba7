// Change notes against a real store: who may change what, server-time order, the reaction cap,
// emoji checks, notes held until their target arrives, quotes that follow their message,
// uncounting, and files removed only after the commit.

#include <gtest/gtest.h>

#include "core/storage/message_queries.h"
#include "core/sync/change_notes.h"
#include "support/database_fixture.h"

namespace ravok::sync {
namespace {

using ravok::test::await;
using storage::Connection;
using storage::Message;

// The signed-in user throughout; own messages in the tables below are those with this sender.
const QString me = QStringLiteral("alice");
const MessageSelf self{me, std::nullopt};

// Stands in for the media store and records what it is asked to remove, so tests can check which
// files go and when.
class RecordingMedia final : public MediaStore {
 public:
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString> channelIds) override {
    for (const QString& id : channelIds) pruned << id;
    co_return;
  }
  QStringList pruned;
  // The arguments are taken by value because a coroutine can outlive the references its caller
  // passed.
  QCoro::Task<void> remove(QString storageKey, MediaOwner owner) override {
    // Throws before recording, so a failed key never shows up in removed.
    if (storageKey == failOn) throw std::runtime_error("disk");
    // One string holds the key and its owner: "dm/b1@d1/b" is file dm/b1 of message b in
    // conversation d1.
    removed << storageKey + "@" + owner.conversationId + "/" + owner.messageId;
    co_return;
  }
  QStringList removed;
  QString failOn;
};

chat::v1::Target target(const QString& id) {
  chat::v1::Target t;
  t.set_messageid(id.toStdString());
  return t;
}
chat::v1::DecryptedContent editOf(const QString& id, const QString& text) {
  chat::v1::DecryptedContent c;
  *c.mutable_edit()->mutable_target() = target(id);
  c.mutable_edit()->set_body(text.toStdString());
  return c;
}
chat::v1::DecryptedContent deleteOf(const QString& id) {
  chat::v1::DecryptedContent c;
  *c.mutable_delete_()->mutable_target() = target(id);
  return c;
}
chat::v1::DecryptedContent reactOf(const QString& id, const QString& emoji, bool on) {
  chat::v1::DecryptedContent c;
  *c.mutable_react()->mutable_target() = target(id);
  c.mutable_react()->set_emoji(emoji.toStdString());
  c.mutable_react()->set_on(on);
  return c;
}
// Returns the serialized bytes that go into a message's attachment column. The length is passed
// explicitly because protobuf output may contain zero bytes, where a plain C string would end.
QByteArray fileAttachment(const char* storageKey, const char* thumbKey) {
  chat::v1::Attachment a;
  a.set_kind(chat::v1::ATTACHMENT_KIND_FILE);
  a.set_filename("doc.pdf");
  a.set_storagekey(storageKey);
  a.set_thumbstoragekey(thumbKey);
  const std::string bytes = a.SerializeAsString();
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Every test starts with two conversations: d1, a direct one with bob, and g1, a group whose admin
// is the user called admin. Helpers write rows with plain SQL, so a test can set up states
// directly without sending notes for them.
class ChangeNotesTest : public ::testing::Test {
 protected:
  ChangeNotesTest() {
    sql(
        QStringLiteral("INSERT INTO conversations (id, participant_id, unread_count) VALUES ('d1', 'bob', 0);"
                       "INSERT INTO conversations (id, participant_id, conv_type, member_ids_json, group_admin_id) "
                       "VALUES ('g1', 'bob', 'group', '[\"alice\",\"bob\",\"carol\",\"admin\"]', 'admin');"));
  }

  void sql(const QString& text) {
    auto body = [text](Connection& c) { c.executeScript(text); };
    await(db.run(std::move(body)));
  }
  qint64 scalar(const QString& text) { return storage::test::scalar(db, text); }
  // The first value_or covers a query with no row and the second a NULL column. Both read as
  // "<null>", so they can be told apart from an empty text.
  QString textOf(const QString& query) {
    auto body = [query](Connection& c) {
      return c.selectFirst(query, [](const storage::Row& r) { return r.value<std::optional<QString>>(0); })
          .value_or(std::nullopt)
          .value_or(QStringLiteral("<null>"));
    };
    return await(db.run(std::move(body)));
  }
  // A delivered message; `set` adds column assignments ("msg_type = 100").
  void add(const QString& id, const QString& conversation, const QString& sender, const QString& content,
           const QString& set = {}) {
    // Values are pasted into the SQL text, so none may contain a single quote. The four-argument
    // arg fills all places in one pass, so a percent sign in the content is not taken for another
    // place.
    sql(QStringLiteral("INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status) "
                       "VALUES ('%1', '%2', '%3', '%4', 0, 1000, 2);")
            .arg(id, conversation, sender, content));
    if (!set.isEmpty()) sql(QStringLiteral("UPDATE messages SET %1 WHERE id = '%2';").arg(set, id));
  }
  void addFile(const QString& id, const char* key, const char* thumb) {
    add(id, "d1", "bob", "caption");
    // The bytes are bound as a parameter, since a serialized attachment cannot be pasted into a
    // script as text.
    auto body = [id, bytes = fileAttachment(key, thumb)](Connection& c) {
      c.execute("UPDATE messages SET attachment = ? WHERE id = ?", bytes, id);
    };
    await(db.run(std::move(body)));
  }
  // The result is dereferenced without a check, so the id must name a stored message.
  Message row(const QString& id) {
    auto body = [id](Connection& c) { return storage::messageById(c, id); };
    return *await(db.run(std::move(body)));
  }
  // Another user's note, in its own transaction; whether it took effect.
  bool take(const chat::v1::DecryptedContent& content, const QString& sender, qint64 atMs, const QString& scope = "d1",
            const QString& noteId = {}) {
    // Each note gets a fresh id unless the test names one; repeating a name is how a test delivers
    // the same note twice.
    const QString id = noteId.isEmpty() ? QStringLiteral("note-%1").arg(++notesSent_) : noteId;
    // Capturing by reference works because the await below finishes the transaction before this
    // function returns.
    auto body = [&, id](Connection& c) {
      return notes.take(c, content, sender, id, scope, false, self, QDateTime::fromMSecsSinceEpoch(atMs)).has_value();
    };
    return await(db.transaction(std::move(body)));
  }
  // Stores a message and applies what was held for it, in one transaction; whether it is deleted.
  bool arrive(const QString& id, const QString& conversation, const QString& sender, const QString& content) {
    // The insert and applyHeld share one transaction, so the message is never visible without the
    // notes that were waiting for it. Its created_at of 2000 lies before the times of the notes
    // used with it.
    auto body = [&](Connection& c) {
      c.execute(
          "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status) "
          "VALUES (?, ?, ?, ?, 0, 2000, 2)",
          id, conversation, sender, content);
      return notes.applyHeld(c, conversation, id);
    };
    return await(db.transaction(std::move(body)));
  }
  qint64 held() { return scalar("SELECT COUNT(*) FROM held_changes"); }

  // The order matters: the database is set up from the directory and the clock, and the notes from
  // the database and the media store.
  ravok::test::TempDir dir;
  ravok::test::FakeClock clock{1'700'000'000'000};
  storage::AppDatabase db{storage::test::testDatabaseSetup(dir, clock)};
  RecordingMedia media;
  ChangeNotes notes{db, media};

 private:
  int notesSent_ = 0;
};

TEST_F(ChangeNotesTest, RuleMatrixOfScreensAndSends) {
  // One row gives the state of a message and the answer expected from each rule; set is pasted
  // into an UPDATE after the insert. The last two columns are both about deletable, first for an
  // ordinary user and then for a moderator.
  struct Case {
    const char* what;
    QString sender;
    QString set;
    bool carries, reactable, editable, deletable, moderatorDeletes;
  };
  // The rules are separate on purpose. A forwarded message can be deleted but not edited, and an
  // unreadable one keeps its reactions but takes no new ones. Queued and failed messages cannot be
  // changed at all, and being a moderator opens up other people's messages but not notices or
  // deleted ones.
  const Case cases[] = {
      {"own sent text", me, "status = 1", true, true, true, true, true},
      {"someone else's", "bob", "", true, true, false, false, true},
      {"notice row", "", "msg_type = 100", false, false, false, false, false},
      {"reader notice row", "", "msg_type = 101", false, false, false, false, false},
      {"deleted", me, "deleted_by = 'author', content = ''", false, false, false, false, false},
      {"forwarded", me, "forwarded = 1", true, true, false, true, true},
      {"unreadable", me, "unreadable = 1", true, false, false, true, true},
      {"queued", me, "status = 0", true, false, false, false, false},
      {"failed", me, "status = 4", true, false, false, false, false},
      {"own without text", me, "content = ''", true, true, false, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString id = QStringLiteral("m%1").arg(++n);
    add(id, "d1", c.sender, "hello", c.set);
    const Message m = row(id);
    EXPECT_EQ(ChangeNotes::carriesReactions(m), c.carries) << c.what;
    EXPECT_EQ(ChangeNotes::reactable(m), c.reactable) << c.what;
    EXPECT_EQ(ChangeNotes::editable(m, me), c.editable) << c.what;
    EXPECT_EQ(ChangeNotes::deletable(m, false, me), c.deletable) << c.what;
    EXPECT_EQ(ChangeNotes::deletable(m, true, me), c.moderatorDeletes) << c.what;
    // With no user id nothing is editable, not even the rows that alice may edit.
    EXPECT_FALSE(ChangeNotes::editable(m, std::nullopt)) << c.what;
  }
  add("plain", "d1", me, "hi");
  addFile("file", "dm/a", "");
  // The text is blank once its spaces and line break are ignored, and a message without an
  // attachment would be left with nothing.
  EXPECT_FALSE(ChangeNotes::takesWords(row("plain"), "  \n"));
  EXPECT_TRUE(ChangeNotes::takesWords(row("file"), " "));  // the caption of an attachment may go
}

TEST_F(ChangeNotesTest, NotesOfOthersFollowTheSameRules) {
  struct Case {
    const char* what;
    QString sender;  // of the message
    QString set;
    // A plain function pointer, because the message id is only made up in the loop. The lambdas
    // below capture nothing, so they convert to it.
    chat::v1::DecryptedContent (*note)(const QString& id);
    QString noteSender;
    QString scope;
    bool applies;
  };
  const auto edit = [](const QString& id) { return editOf(id, "changed"); };
  const auto del = [](const QString& id) { return deleteOf(id); };
  const auto react = [](const QString& id) { return reactOf(id, "👍", true); };
  // Here the scope the note came through counts too: bob's own edit is refused when it arrives
  // through g1 for a message in d1. Only the author or the group's admin may delete. Another
  // user's reaction to a queued message is taken, although reactable() refuses one on screen.
  const Case cases[] = {
      {"edit by its sender", "bob", "", edit, "bob", "d1", true},
      {"edit by someone else", "bob", "", edit, "carol", "d1", false},
      {"edit of a forwarded message", "bob", "forwarded = 1", edit, "bob", "d1", false},
      {"edit of an unreadable message", "bob", "unreadable = 1", edit, "bob", "d1", false},
      {"edit of a notice", "bob", "msg_type = 100", edit, "bob", "d1", false},
      {"edit of a message that never had text", "bob", "content = ''", edit, "bob", "d1", false},
      {"edit from another scope", "bob", "", edit, "bob", "g1", false},
      {"delete by its author", "bob", "", del, "bob", "d1", true},
      {"delete by a member", "bob", "conversation_id = 'g1'", del, "carol", "g1", false},
      {"delete by the group's admin", "bob", "conversation_id = 'g1'", del, "admin", "g1", true},
      {"delete of a notice", "", "msg_type = 101", del, "admin", "d1", false},
      {"reaction to a message", "bob", "", react, "carol", "d1", true},
      {"reaction to a deleted message", "bob", "deleted_by = 'author'", react, "carol", "d1", false},
      {"reaction to a queued one", "bob", "status = 0", react, "carol", "d1", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString id = QStringLiteral("t%1").arg(++n);
    // Each message starts in d1; the group cases move it to g1 through set.
    add(id, "d1", c.sender, "hello", c.set);
    const Message before = row(id);
    EXPECT_EQ(take(c.note(id), c.noteSender, 5000, c.scope), c.applies) << c.what;
    if (!c.applies) {
      // Compares the whole message with its earlier copy, so a refused note that changed some
      // other column is caught as well.
      EXPECT_EQ(row(id), before) << c.what;
    }
  }
  // These ids are positions in the table counted from one: t1 is the edit by its sender, t8 the
  // delete by its author, t10 the delete by the admin. A case inserted above them shifts the
  // numbers.
  EXPECT_EQ(row("t1").content, "changed");
  EXPECT_EQ(row("t8").deletedBy, storage::MessageDeletedBy::author);
  EXPECT_EQ(row("t10").deletedBy, storage::MessageDeletedBy::moderator);
  EXPECT_EQ(held(), 0);  // refused notes are dropped, never held
}

TEST_F(ChangeNotesTest, ServerTimeDecidesAndAMessageCarriesAtMostTwentyEmojis) {
  add("m", "d1", "bob", "first");
  EXPECT_TRUE(take(editOf("m", "later"), "bob", 20'000));
  EXPECT_FALSE(take(editOf("m", "earlier"), "bob", 10'000));
  // An edit has to be strictly newer: at an equal time the one already applied stays.
  EXPECT_FALSE(take(editOf("m", "same time"), "bob", 20'000));
  EXPECT_EQ(row("m").content, "later");
  EXPECT_EQ(row("m").editedAt, QDateTime::fromMSecsSinceEpoch(20'000));
  // Blank text is taken only for a message with an attachment; later edits go on after it.
  addFile("f", "dm/k", "");
  EXPECT_TRUE(take(editOf("f", ""), "bob", 30'000));
  // Emptying the caption does not turn the file into a message that never had text, so a newer
  // edit is still taken.
  EXPECT_TRUE(take(editOf("f", "back"), "bob", 31'000));
  EXPECT_EQ(row("f").content, "back");

  // Switched off at 10, an older switch-on at 5 arriving later loses.
  EXPECT_TRUE(take(reactOf("m", "🎉", false), "carol", 10'000));
  EXPECT_FALSE(take(reactOf("m", "🎉", true), "carol", 5'000));
  // The row stays with reacted set to 0. Its time of 10'000 is what the older switch-on is
  // compared with; without the row, the reaction would come back.
  EXPECT_EQ(scalar("SELECT reacted FROM message_reactions WHERE message_id = 'm' AND emoji = '🎉'"), 0);

  // The switched-off 🎉 takes up no room, as twenty more emojis still fit after it. Each character
  // from 0x2460 on is a single code unit, so every pass gives a different valid emoji.
  for (int i = 0; i < kMaxReactionEmojis; ++i) {
    EXPECT_TRUE(take(reactOf("m", QString(QChar(0x2460 + i)), true), "carol", 11'000 + i));
  }
  EXPECT_FALSE(take(reactOf("m", "🎉", true), "bob", 40'000));  // a 21st emoji
  // The cap counts different emojis, not people, so bob may join one the message already carries
  // even when it is full.
  EXPECT_TRUE(take(reactOf("m", QString(QChar(0x2460)), true), "bob", 40'000));
  // The check used before sending has to agree with take: no room for 🎉, even though its
  // switched-off row exists.
  auto room = [](Connection& c) { return ChangeNotes::hasRoomFor(c, "m", "🎉"); };
  EXPECT_FALSE(await(db.run(std::move(room))));
}

TEST(ReactNote, AnEmojiIsOneClusterOfAtMostThirtyTwoCodeUnits) {
  // A combining accent is one code unit and joins the letter before it. So "a" with 31 of them is
  // one cluster of 32 units and fits, while 32 of them make 33 units, one too many.
  const QString combining(QChar(0x0301));
  struct Case {
    QString emoji;
    bool takes;
  };
  // Length is counted in UTF-16 units, not in visible signs: the family is four emojis of two
  // units and three joiners, 11 in all, yet one cluster. Two thumbs are shorter but make two
  // clusters. A space on either side is refused, not trimmed.
  const Case cases[] = {
      {"👍", true},
      {"👨‍👩‍👧‍👦", true},  // a family joined by zero-width joiners
      {"🇹🇷", true},                         // a flag of two regional indicators
      {"👍🏽", true},                   // with a skin tone
      {"a" + combining.repeated(31), true},
      {"a" + combining.repeated(32), false},
      {"👍👍", false},
      {"👍 ", false},
      {" 👍", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReactNote::takes(c.emoji), c.takes) << c.emoji.toStdString();
}

TEST_F(ChangeNotesTest, NotesForAMissingMessageAreHeldAndAppliedWhenItArrives) {
  // An edit and a reaction before their message; the same note twice is held once.
  EXPECT_FALSE(take(editOf("m1", "edited"), "bob", 7'000, "d1", "n-edit"));
  EXPECT_FALSE(take(editOf("m1", "edited"), "bob", 7'000, "d1", "n-edit"));
  // False only says that the note changed no message yet; the count of 2 shows that it was kept.
  EXPECT_FALSE(take(reactOf("m1", "👍", true), "carol", 6'000, "d1", "n-react"));
  EXPECT_EQ(held(), 2);
  EXPECT_FALSE(arrive("m1", "d1", "bob", "original"));
  EXPECT_EQ(row("m1").content, "edited");
  // The held edit keeps its own server time of 7'000 instead of the time at which the message
  // arrived.
  EXPECT_EQ(row("m1").editedAt, QDateTime::fromMSecsSinceEpoch(7'000));
  EXPECT_EQ(scalar("SELECT reacted FROM message_reactions WHERE message_id = 'm1'"), 1);
  EXPECT_EQ(held(), 0);

  // A delete before its message: replies already stored show a deleted quote at once, and the
  // message arrives deleted, never counted.
  add("r1", "d1", me, "re", "reply_to = 'm2', quote_author_id = 'bob', quote_text = 'hi'");
  add("r2", "d1", me, "re", "reply_to = 'm2', quote_author_id = 'carol', quote_text = 'hi'");
  // Reports no effect because m2 is missing, although the reply r1, which quotes bob, is already
  // marked.
  EXPECT_FALSE(take(deleteOf("m2"), "bob", 8'000));
  EXPECT_EQ(scalar("SELECT quote_deleted FROM messages WHERE id = 'r1'"), 1);
  EXPECT_EQ(scalar("SELECT quote_deleted FROM messages WHERE id = 'r2'"), 0);  // another author's quote
  // True means the message is stored as deleted. Its text is wiped in the same transaction, so
  // "secret" is never readable.
  EXPECT_TRUE(arrive("m2", "d1", "bob", "secret"));
  EXPECT_EQ(row("m2").deletedBy, storage::MessageDeletedBy::author);
  EXPECT_EQ(row("m2").content, "");
  EXPECT_EQ(scalar("SELECT unread_count FROM conversations WHERE id = 'd1'"), 0);

  // A held note the rules refuse is dropped when its target arrives.
  EXPECT_FALSE(take(editOf("m3", "not yours"), "carol", 9'000));
  EXPECT_FALSE(arrive("m3", "d1", "bob", "mine"));
  EXPECT_EQ(row("m3").content, "mine");
  // The refused note is gone too; left in the table it would wait for a message that has already
  // come.
  EXPECT_EQ(held(), 0);
}

TEST_F(ChangeNotesTest, QuotesFollowEditsDeletesAndTheArrivalOfTheirMessage) {
  add("m", "d1", "bob", "hello");
  add("r", "d1", me, "answer", "reply_to = 'm', quote_author_id = 'bob', quote_text = 'hello'");
  EXPECT_TRUE(take(editOf("m", QString("x").repeated(150)), "bob", 5'000));
  // The quote follows the edit but is cut to 100 characters, while the message itself takes all
  // 150.
  EXPECT_EQ(textOf("SELECT quote_text FROM messages WHERE id = 'r'"), QString("x").repeated(100));
  EXPECT_TRUE(take(deleteOf("m"), "bob", 6'000));
  EXPECT_EQ(scalar("SELECT quote_deleted FROM messages WHERE id = 'r'"), 1);
  // A deleted message must not live on in its replies, so the copied text goes along with the
  // flag.
  EXPECT_EQ(textOf("SELECT quote_text FROM messages WHERE id = 'r'"), "");

  // A reply stored before its message keeps the sender's quote until the message arrives; one in
  // another conversation loses its reply then.
  add("early", "d1", me, "re", "reply_to = 'later', quote_author_id = 'bob', quote_text = 'what bob said?'");
  add("elsewhere", "g1", me, "re", "reply_to = 'later', quote_author_id = 'bob', quote_text = 'x'");
  // Inserts by hand instead of through arrive, because the attachment has to be in the row when
  // applyHeld rebuilds the quotes from it.
  auto body = [this, bytes = fileAttachment("dm/f", "")](Connection& c) {
    c.execute(
        "INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, created_at, status, attachment) "
        "VALUES ('later', 'd1', 'bob', 'the file', 0, 3000, 2, ?)",
        bytes);
    return notes.applyHeld(c, "d1", "later");
  };
  EXPECT_FALSE(await(db.transaction(std::move(body))));
  const Message early = row("early");
  // The sender's wording, "what bob said?", gives way to the real text, and the file's kind and
  // name are read from the attachment.
  EXPECT_EQ(early.quoteText, "the file");
  EXPECT_EQ(early.quoteKind, chat::v1::ATTACHMENT_KIND_FILE);
  EXPECT_EQ(early.quoteFileName, "doc.pdf");
  EXPECT_EQ(row("elsewhere").replyTo, std::nullopt);

  // The reply a new message stores: none when the quoted row lies elsewhere; a deleted quote when
  // a delete by the quote's author waits for the missing row; else as the sender wrote it.
  EXPECT_FALSE(take(deleteOf("gone"), "bob", 7'000));
  // Three replies with the same quote by bob, one for each outcome. The row "later" lies in d1, so
  // asking for g1 gives no reply. "gone" has bob's delete waiting, and "nowhere" has neither a row
  // nor a note.
  auto current = [](Connection& c) {
    const MessageQuote quote{false, "bob", "text", chat::v1::ATTACHMENT_KIND_UNSPECIFIED, {}};
    return std::tuple(ChangeNotes::withCurrentQuote(c, StoredReply{"later", quote}, "g1"),
                      ChangeNotes::withCurrentQuote(c, StoredReply{"gone", quote}, "d1"),
                      ChangeNotes::withCurrentQuote(c, StoredReply{"nowhere", quote}, "d1"));
  };
  const auto [elsewhere, deleted, asSent] = await(db.run(std::move(current)));
  EXPECT_EQ(elsewhere, std::nullopt);
  // Stops the test before the lines below dereference an empty optional.
  ASSERT_TRUE(deleted && asSent);
  EXPECT_TRUE(deleted->quote.deleted);
  EXPECT_EQ(deleted->quote.authorUserId, "bob");
  EXPECT_EQ(asSent->quote.text, "text");
}

TEST_F(ChangeNotesTest, ADeletedUnreadMessageIsCountedOut) {
  // All three messages have the same created_at, so that time alone cannot tell which are unread.
  // The count of 2 set below stands for the last two inserted, a and b.
  add("old", "d1", "bob", "old");
  add("a", "d1", "bob", "a");
  add("b", "d1", "bob", "b");
  sql("UPDATE conversations SET unread_count = 2 WHERE id = 'd1';");
  EXPECT_TRUE(take(deleteOf("old"), "bob", 5'000));  // older than the unread ones
  // Lowering the count for a message that was already read would hide one that is still unread.
  EXPECT_EQ(scalar("SELECT unread_count FROM conversations WHERE id = 'd1'"), 2);
  EXPECT_TRUE(take(deleteOf("b"), "bob", 5'000));
  EXPECT_EQ(scalar("SELECT unread_count FROM conversations WHERE id = 'd1'"), 1);

  // In a secret channel, its mention goes with it.
  sql("INSERT INTO server_channels (id, server_id, kind, name, position, permissions, readers) "
      "VALUES ('s1', 'srv', 'secret', 'plans', 0, 0, 'alice,bob');"
      "INSERT INTO secret_channel_unread (channel_id, unread_count, mention_count) VALUES ('s1', 1, 1);");
  // Both names alice, in the text and as the quoted author, yet the row above counts a single
  // mention for the message.
  add("s", "s1", "bob", "hey <@alice>", "quote_author_id = 'alice'");
  EXPECT_TRUE(take(deleteOf("s"), "bob", 5'000, "s1"));
  // With its only unread message gone the row is removed, not kept with zeros.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM secret_channel_unread"), 0);
}

TEST_F(ChangeNotesTest, FilesGoAfterTheCommitAndStayWhenTheDeleteRollsBack) {
  addFile("kept", "dm/k1", "dm/k2");
  // An exception leaving the body rolls the transaction back. The delete was accepted inside it,
  // so its files must be forgotten together with the row's change.
  auto rolledBack = [this](Connection& c) {
    EXPECT_TRUE(notes.take(c, deleteOf("kept"), "bob", "n1", "d1", false, self, QDateTime::fromMSecsSinceEpoch(9)));
    throw std::runtime_error("the intake failed after the note");
  };
  EXPECT_THROW(await(db.transaction(std::move(rolledBack))), std::runtime_error);
  // If the rolled-back delete were still noted, this call would remove the files of a message that
  // is still there.
  await(notes.removeFilesOfDeleted());
  EXPECT_TRUE(media.removed.isEmpty());
  EXPECT_FALSE(row("kept").deletedBy);

  addFile("a", "dm/a1", "dm/a2");
  addFile("b", "dm/b1", "dm/b2");
  EXPECT_TRUE(take(deleteOf("a"), "bob", 10));
  EXPECT_TRUE(take(deleteOf("b"), "bob", 10));
  EXPECT_TRUE(media.removed.isEmpty());  // nothing before the caller's commit is over
  media.failOn = "dm/a1";                // one message's failure does not stop the next
  await(notes.removeFilesOfDeleted());
  // The failure on dm/a1 ends the work for message a, so dm/a2 is not removed either, while both
  // files of b go.
  EXPECT_EQ(media.removed, (QStringList{"dm/b1@d1/b", "dm/b2@d1/b"}));
  media.removed.clear();
  // The recorder was cleared first, so an empty list shows that b's files are not removed a second
  // time.
  await(notes.removeFilesOfDeleted());
  EXPECT_TRUE(media.removed.isEmpty());
}

}  // namespace
}  // namespace ravok::sync
