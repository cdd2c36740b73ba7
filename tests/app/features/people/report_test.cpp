// Reports: the evidence a stored message offers (the window of rows, which rows qualify, the
// reported message always last, UTC times, attachments by file name only), the exact body every
// target sends, the sheet's rules (a reason first, trimmed words, the evidence switch, when
// blocking is offered, refusal lines), and what follows a send: the block, then the thanks.

#include "features/people/report_flow.h"

#include <QJsonArray>

#include "chat/v1/envelope.pb.h"
#include "profile_fakes.h"
#include "shared/text/text_helpers.h"

namespace ravok::people::test {
namespace {

using network::ReportPlace;
using network::ReportReason;
using ravok::test::await;
using ravok::test::waitUntil;

// The clock start for stored rows. store() adds a second before it uses the time, so the first row
// lands at 22:13:21 and the second at 22:13:22, never at this value itself.
constexpr qint64 kBase = 1'700'000'000'000;  // 2023-11-14T22:13:20Z

// Serialises an attachment the way a row stores it. The storage key and the key are filled in so
// that a test can prove they do not leak into a report; the name goes in untouched, blanks
// included.
QByteArray attachmentNamed(const std::string& name) {
  chat::v1::Attachment attachment;
  attachment.set_filename(name);
  attachment.set_storagekey("dm/secret-key");
  attachment.set_key("k3y-bytes");
  return QByteArray::fromStdString(attachment.SerializeAsString());
}

// One row to store, written as a brace list by position, so the field order is part of each test's
// table. The defaults describe a row that qualifies as evidence: type 10, not deleted, readable,
// no attachment, from u-bo. A row from someone else has to spell out the fields before the sender.
struct Stored {
  QString id;
  qint64 type = 10;
  bool deleted = false;
  bool unreadable = false;
  std::optional<QByteArray> attachment = std::nullopt;
  const char* sender = "u-bo";
};

// Fixture for the evidence, the form and the sheet flow. The stage and the plain env come from
// PeopleScreen, which is the first base and so is built before the members below that take the
// stage's clock and translations.
struct ReportTest : PeopleScreen, ::testing::Test {
  // Only u-bo gets a handle. Tests rely on u-me, u-cy and the bot having none to reach the
  // fallbacks.
  ReportTest() { faces.handles.insert("u-bo", "bora"); }

  // Stored one second apart, in the given order, in conversation "c".
  void store(const std::vector<Stored>& rows) {
    // The rows are built here and inserted in one transaction. The time starts again from kBase on
    // each call, so rows of a second call overlap in time with those of the first.
    std::vector<storage::MessagesCompanion> made;
    qint64 at = kBase;
    for (const Stored& row : rows) {
      // The time is advanced inside the argument, before it is read, which gives each row of one
      // call its own second. The text is derived from the id so that evidence can be traced back
      // to its row.
      storage::MessagesCompanion m = storage::MessagesCompanion::insert(
          row.id, "c", row.sender, QStringLiteral("words of %1").arg(row.id), row.type, 2,
          QDateTime::fromMSecsSinceEpoch(at += 1000, Qt::UTC), row.unreadable, row.attachment);
      // The column is set just for deleted rows; the others leave it out of the insert.
      if (row.deleted) m.deletedBy = std::optional<storage::MessageDeletedBy>(storage::MessageDeletedBy::author);
      made.push_back(m);
    }
    // The closure owns a copy of the rows and is then moved into the transaction, so it holds no
    // reference to this function's locals.
    auto write = [made](storage::Connection& c) {
      for (const auto& row : made) c.insert(row);
    };
    // Waiting here means a test can read the rows as soon as store() returns.
    await(blocks.database.transaction(std::move(write)));
  }
  // Reads the evidence for one message of conversation "c", the conversation store() writes to. An
  // empty plain-text function is a valid argument and leaves the stored words as they are.
  QList<network::ReportEvidenceItem> evidenceOf(const QString& id, PlainText plain = {}) {
    // Knows one display name and answers nullopt for other senders, so a test sees both a named
    // and an unnamed sender.
    SenderNames names = [](const QString& userId) -> std::optional<QString> {
      if (userId == "u-bo") return QStringLiteral("Bora");
      return std::nullopt;
    };
    return await(reportEvidenceFor(blocks.database, id, names, std::move(plain), "c", &faces));
  }
  // Returns the texts, which stand in for ids because store() writes "words of" and the id. A
  // message sent without its words, such as a deleted one, appears as an empty string.
  static QStringList idsOf(const QList<network::ReportEvidenceItem>& items) {
    QStringList texts;
    for (const auto& item : items) texts << item.text;
    return texts;
  }
  // The services a report needs: the block list, the report client, the handles and the database.
  // Tests null single pointers on the returned copy to see what the flow does without them.
  PeopleServices services() {
    PeopleServices s;
    s.blocks = blocks.list.get();
    s.reports = &reports;
    s.faces = &faces;
    s.database = &blocks.database;
    return s;
  }
  // The body the form sends for `subject` with the reason, the words and the switch given.
  QJsonObject sentBody(ReportSubject subject, bool evidence = true, const QString& words = {}) {
    // Emptied first, so that the wait below and back() can only see the report of this call.
    reports.sent.clear();
    ReportFormModel form(env, reports, std::move(subject), true, [](bool) {});
    // Index 1 is the reason sent as "harassment", which is why that word stands in each expected
    // body. Without a chosen reason send() would do nothing.
    form.chooseReason(1);
    form.setIncludeEvidence(evidence);
    form.send(words);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The check on the next line therefore has to cope with an empty list.
    EXPECT_TRUE(waitUntil([&] { return !reports.sent.empty(); }));
    return reports.sent.empty() ? QJsonObject() : reports.sent.back().body();
  }

  BlockStage blocks{stage.clock};
  RecordingFaces faces;
  FakeReports reports;
  // Keeps a sheet open until the test calls answer(), so the model can be driven in between. It is
  // declared before heldEnv, which is built from it.
  HeldPresenter held;
  PeopleEnv heldEnv{stage.clock, stage.translations, held, [] { return true; }};
  // The view the sheets are opened from. It lives as long as the fixture, unlike the short-lived
  // one in the last test.
  QObject view;
};

// Walks the choice of rows. Going back from the reported message, m5, m4, m3 and m2 fill the four
// places and the notices, the deleted and the unreadable row are passed over without using one, so
// m1 falls out.
TEST_F(ReportTest, EvidenceIsTheLastFourThatQualifyThenTheReportedMessage) {
  // Positions after the id are type, deleted, unreadable, attachment and sender. The reported row
  // is both deleted and unreadable, which would rule it out as context, to show that these tests
  // do not apply to the message being reported.
  store({{"m1"},
         {"m2"},
         {"notice", 100},
         {"group-notice", 101},
         {"deleted", 10, true},
         {"unreadable", 10, false, true},
         {"m3", 10, false, false, std::nullopt, "u-me"},
         {"m4"},
         {"m5", 10, false, false, attachmentNamed("  photo.jpg ")},
         {"reported", 10, true, true, attachmentNamed("x.pdf")}});
  const QList<network::ReportEvidenceItem> items = evidenceOf("reported");
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(idsOf(items), (QStringList{"words of m2", "words of m3", "words of m4", "words of m5", ""}))
      << "notices, deleted and unreadable rows neither show nor count; own messages count; the reported one is "
         "last, deleted and unreadable as it is";
  // The stored name was "  photo.jpg ", so the blanks around it are trimmed.
  EXPECT_EQ(items[3].attachments, QStringList{"photo.jpg"});
  EXPECT_TRUE(items[4].attachments.isEmpty()) << "an unreadable message names no file";
  // m2 is the second row stored, hence kBase plus two seconds. The lookup did give "Bora" for this
  // sender, yet the name must not appear in the body; it serves the screen alone.
  const QJsonObject first = items[0].toJson();
  EXPECT_EQ(first, (QJsonObject{{"sender_id", "u-bo"},
                                {"sender_username", "bora"},
                                {"sent_at", "2023-11-14T22:13:22.000Z"},
                                {"text", "words of m2"}}))
      << "UTC, the known handle, no display name, no attachments key";
  EXPECT_FALSE(items[1].toJson().contains("sender_username")) << "no handle known for u-me";
  EXPECT_EQ(items[3].toJson().value("attachments"), QJsonArray{"photo.jpg"});
  // The row's stored bytes do contain this key, so the count would rise if anything besides the
  // file name were copied.
  EXPECT_EQ(QJsonDocument(items[3].toJson()).toJson().count("secret-key"), 0) << "nothing else of the attachment";
  // The header shown to the user is in local time while the body is in UTC. The expected text is
  // built with the same helpers so that the test holds in whatever time zone it runs.
  EXPECT_EQ(evidenceHeader(items[0], "en", true), QString::fromUtf8("@bora · ") +
                                                      text::shortDate(items[0].sentAt.toLocalTime(), "en") + " " +
                                                      text::clockTime(items[0].sentAt.toLocalTime(), "en", true));
}

TEST_F(ReportTest, TheEdgesOfTheEvidence) {
  store({{"alone"}});
  EXPECT_EQ(idsOf(evidenceOf("alone")), QStringList{"words of alone"});
  EXPECT_TRUE(evidenceOf("missing").isEmpty()) << "a message not stored gives none";
  // The row exists but belongs to "c", so asking with another conversation finds nothing. The call
  // also passes no name lookup, no plain-text function and no handle directory.
  EXPECT_TRUE(await(reportEvidenceFor(blocks.database, "alone", {}, {}, "other-conversation", nullptr)).isEmpty());

  // Together with the two rows after the loop this makes 24. Looking back 20 rows from "garbled"
  // covers "blank" and n19 down to n1; n0, old2 and old1 lie outside, so the search ends with one
  // earlier message although two more would have qualified.
  std::vector<Stored> rows{{"old1"}, {"old2"}};
  for (int i = 0; i < 20; ++i) rows.push_back({QStringLiteral("n%1").arg(i), 100});
  rows.push_back({"blank", 10, false, false, attachmentNamed("   ")});
  // Each byte has its continuation bit set, so the first protobuf tag never ends and parsing
  // fails. The message itself still counts as evidence.
  rows.push_back({"garbled", 10, false, false, QByteArray("\xff\xff\xff", 3)});
  store(rows);
  // An upper-casing function makes it visible that the text of each item, context and reported
  // alike, went through it.
  const QList<network::ReportEvidenceItem> late = evidenceOf("garbled", [](const QString& t) { return t.toUpper(); });
  EXPECT_EQ(idsOf(late), (QStringList{"WORDS OF BLANK", "WORDS OF GARBLED"}))
      << "only the 20 rows before it are looked at; the plain-text function writes the text";
  EXPECT_TRUE(late[0].attachments.isEmpty()) << "a blank file name is no entry";
  EXPECT_TRUE(late[1].attachments.isEmpty()) << "undecodable data is no entry";
}

TEST_F(ReportTest, EveryTargetSendsItsExactBody) {
  const l10n::AppLocalizations texts = env.texts();
  // The stored message shared by the direct, group and secret cases. They differ in the place
  // given, so differences between their bodies come from the place.
  storage::Message direct;
  direct.id = "m-9";
  direct.conversationId = "c-1";
  direct.senderId = "u-bo";
  // Carries a display name as well as a handle. The expected object below has no entry for the
  // name, so the comparison fails if it is ever sent.
  const network::ReportEvidenceItem item{
      "u-bo",   QStringLiteral("bora"), QStringLiteral("Bora"), QDateTime::fromMSecsSinceEpoch(kBase, Qt::UTC), "hi",
      {"a.png"}};
  const QJsonObject evidence{{"sender_id", "u-bo"},
                             {"sender_username", "bora"},
                             {"sent_at", "2023-11-14T22:13:20.000Z"},
                             {"text", "hi"},
                             {"attachments", QJsonArray{"a.png"}}};
  // The whole body is compared, so an extra key fails as surely as a missing one. A secret message
  // sends its conversation id under channel_id, and a server channel's message sends no sender_id
  // although the subject was given one. Cases with no items expect no evidence key, even with the
  // switch on.
  const struct {
    const char* name;
    ReportSubject subject;
    QJsonObject body;
  } cases[] = {
      {"user",
       userReportSubject(&faces, false, QStringLiteral("Bora B"), "u-bo", std::nullopt),
       {{"kind", "user"}, {"user_id", "u-bo"}, {"reason", "harassment"}}},
      {"bot",
       userReportSubject(&faces, true, std::nullopt, "u-bot", QStringLiteral("dice")),
       {{"kind", "bot"}, {"user_id", "u-bot"}, {"reason", "harassment"}}},
      {"server",
       serverReportSubject("Atlas", "s-1"),
       {{"kind", "server"}, {"server_id", "s-1"}, {"reason", "harassment"}}},
      {"direct",
       storedMessageReportSubject(&faces, direct, {}, ReportPlace::direct, {item}),
       {{"kind", "message"},
        {"message",
         QJsonObject{{"place", "direct"}, {"conversation_id", "c-1"}, {"message_id", "m-9"}, {"sender_id", "u-bo"}}},
        {"reason", "harassment"},
        {"evidence", QJsonArray{evidence}}}},
      {"group",
       storedMessageReportSubject(&faces, direct, {}, ReportPlace::group, {}),
       {{"kind", "message"},
        {"message",
         QJsonObject{{"place", "group"}, {"conversation_id", "c-1"}, {"message_id", "m-9"}, {"sender_id", "u-bo"}}},
        {"reason", "harassment"}}},
      {"secret",
       storedMessageReportSubject(&faces, direct, {}, ReportPlace::secret, {}),
       {{"kind", "message"},
        {"message",
         QJsonObject{{"place", "secret"}, {"channel_id", "c-1"}, {"message_id", "m-9"}, {"sender_id", "u-bo"}}},
        {"reason", "harassment"}}},
      {"channel",
       channelMessageReportSubject(&faces, "ch-1", "42", "u-bo", false, std::nullopt, std::nullopt),
       {{"kind", "message"},
        {"message", QJsonObject{{"place", "channel"}, {"channel_id", "ch-1"}, {"message_id", "42"}}},
        {"reason", "harassment"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // sentBody() takes the subject by value, so a case keeps its own and can be sent again further
    // down.
    EXPECT_EQ(sentBody(c.subject), c.body);
  }
  // Index 3 is the direct message, the one case that carries evidence. A case inserted before it
  // would shift this index and the one below.
  QJsonObject withoutEvidence = cases[3].body;
  withoutEvidence.remove("evidence");
  EXPECT_EQ(sentBody(cases[3].subject, false), withoutEvidence) << "with the switch off no evidence key";
  EXPECT_FALSE(sentBody(cases[0].subject, true, "   ").contains("words")) << "blank words send no key";
  EXPECT_EQ(sentBody(cases[0].subject, true, "  keeps at it \n").value("words"), "keeps at it");
}

TEST_F(ReportTest, TitlesLabelsAndWhomTheSheetCanBlock) {
  const l10n::AppLocalizations texts = env.texts();
  // Has both a handle in the directory and a display name, so the title shows which of them is
  // preferred. The same subject is reused for three rows of the blocking table.
  const ReportSubject user = userReportSubject(&faces, false, QStringLiteral("Bora B"), "u-bo", std::nullopt);
  EXPECT_EQ(user.title(texts), "Report @bora") << "a known handle wins over the display name";
  ASSERT_TRUE(user.person);
  // The person is what makes blocking possible: the id to block, the label with its "@" and the
  // bare handle.
  EXPECT_EQ(*user.person, (ReportedPerson{"u-bo", "@bora", QStringLiteral("bora")}));
  EXPECT_EQ(userReportSubject(&faces, false, QStringLiteral("Cy"), "u-cy", std::nullopt).title(texts), "Report Cy");
  // With no directory, no name and no handle left, the title falls back to the first eight
  // characters of the id.
  EXPECT_EQ(userReportSubject(nullptr, false, std::nullopt, "0123456789", std::nullopt).title(texts),
            "Report user 01234567");
  EXPECT_FALSE(userReportSubject(&faces, true, std::nullopt, "u-bot", std::nullopt).person) << "a bot";
  EXPECT_EQ(serverReportSubject("Atlas", "s-1").title(texts), "Report Atlas");
  EXPECT_EQ(storedMessageReportSubject(&faces, storage::Message{}, {}, ReportPlace::direct, {}).title(texts),
            "Report message");
  // The fifth argument marks the author as a bot, which leaves the subject without a person and so
  // without a block to offer.
  EXPECT_FALSE(channelMessageReportSubject(&faces, "ch", "1", "u-bot", true, std::nullopt, std::nullopt).person);
  storage::Message stored;
  stored.senderId = "u-bo";
  EXPECT_EQ(storedMessageReportSubject(&faces, stored, {}, ReportPlace::direct, {}).person->id, "u-bo")
      << "a stored message names its sender";

  // Blocking is offered for a person who is not blocked yet, with a block list.
  const struct {
    // A row with no person, one already blocked and one without a list each lack a single
    // condition, so a wrong answer points at the condition that broke.
    const char* name;
    ReportSubject subject;
    bool blockedAlready;
    bool withList;
    bool offered;
  } cases[] = {
      {"person", user, false, true, true},
      {"blocked already", user, true, true, false},
      {"no block list", user, false, false, false},
      {"bot", userReportSubject(&faces, true, std::nullopt, "u-bot", std::nullopt), false, true, false},
      {"server", serverReportSubject("Atlas", "s-1"), false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Done before the sheet is shown, because the flow decides about the block offer from the list
    // as it stands then.
    if (c.blockedAlready) blocks.blockedElsewhere("u-bo", "bora");
    PeopleServices s = services();
    if (!c.withList) s.blocks = nullptr;
    // The flow cannot finish until the sheet is answered, so it is started without waiting. It
    // reaches the sheet within this call, which is why the model can be asked for on the next
    // line.
    runDetached("sheet", showReportSheet(heldEnv, s, &view, c.subject));
    ASSERT_NE(held.model<ReportFormModel>(), nullptr);
    EXPECT_EQ(held.model<ReportFormModel>()->offersBlock(), c.offered);
    held.answer(std::nullopt);
    // The list is shared by all rows of the table. Without this, the person would still be blocked
    // in the next row, which would then no longer test the missing list by itself.
    if (c.blockedAlready) await(blocks.list->unblock("u-bo"));
  }
  EXPECT_EQ(held.calls.filter("toast").size(), 0) << "a sheet closed without sending thanks nobody";
}

TEST_F(ReportTest, TheFormWantsAReasonAndKeepsItsInputOnARefusal) {
  ReportFormModel form(env, reports, userReportSubject(&faces, false, std::nullopt, "u-bo", std::nullopt), true,
                       [](bool) {});
  EXPECT_FALSE(form.canSend());
  // The words alone are not enough; the call returns without handing anything to the report
  // client.
  form.send("x");
  EXPECT_TRUE(reports.sent.empty()) << "no reason, no report";
  // The index a choice is made by must give the same reason in the wire list and in the labels, or
  // a user would send something other than the line they picked.
  EXPECT_EQ(form.reasonWire(5), "child_safety");
  EXPECT_EQ(form.reasonLabels().value(5), "Child safety");
  form.chooseReason(8);
  EXPECT_TRUE(form.canSend());
  const struct {
    const char* code;
    int status;
    const char* line;
  } refusals[] = {{"REPORT_SELF", 400, "You can't report yourself."},
                  {"REPORTS_LIMITED", 429, "You've sent a lot of reports today. Try again later."}};
  for (const auto& r : refusals) {
    reports.failure = apiError(r.status, r.code);
    form.send("why");
    // In the second round the line of the first is still there until send() clears it. That
    // clearing happens at once, so the wait cannot be satisfied by the old line.
    ASSERT_TRUE(waitUntil([&] { return !form.failureLine().isEmpty(); }));
    EXPECT_EQ(form.failureLine(), r.line);
    EXPECT_FALSE(form.sending());
    EXPECT_EQ(form.reason(), 8) << "the reason stays";
  }
  // The failure goes and a gate comes in its place, so the next request stays under way while the
  // sending state is looked at.
  reports.failure = nullptr;
  reports.gate = Completer<void>();
  form.send("again");
  EXPECT_TRUE(form.failureLine().isEmpty()) << "a new send clears the line";
  EXPECT_TRUE(form.sending());
  form.chooseReason(0);
  EXPECT_EQ(form.reason(), 8) << "nothing changes while sending";
  // Lets the held request finish instead of leaving it waiting.
  reports.gate->complete();
}

TEST_F(ReportTest, ASentReportBlocksWhenAskedThenThanks) {
  PeopleServices s = services();
  // Left running: it waits for the sheet's answer, and the block and the thanks belong to what it
  // does afterwards.
  auto flow = showReportSheet(heldEnv, s, &view, userReportSubject(&faces, false, std::nullopt, "u-bo", std::nullopt));
  ReportFormModel* form = held.model<ReportFormModel>();
  ASSERT_NE(form, nullptr);
  bool closedItself = false;
  // The signal is the form's request to be closed. The flow goes on only when the sheet's answer
  // arrives, which the test gives separately.
  QObject::connect(form, &ReportFormModel::sent, [&] { closedItself = true; });
  form->chooseReason(0);
  form->setAlsoBlock(true);
  form->send("");
  ASSERT_TRUE(waitUntil([&] { return closedItself; }));
  EXPECT_TRUE(form->sending()) << "stays sending until the sheet is gone";
  // A true answer means the report was sent. It is this answer, together with the switch, that
  // leads to the block.
  held.answer(true);
  await(std::move(flow));
  EXPECT_TRUE(blocks.list->isBlocked("u-bo"));
  EXPECT_EQ(held.calls.last(), "toast Thanks, Ravok will look at this within 24 hours.");

  // A failed block still thanks, after its own failure line.
  auto self = showReportSheet(heldEnv, s, &view, userReportSubject(&faces, false, std::nullopt, "u-me", std::nullopt));
  held.model<ReportFormModel>()->chooseReason(0);
  held.model<ReportFormModel>()->setAlsoBlock(true);
  held.model<ReportFormModel>()->send("");
  // The fake keeps the first report, so the second one is there when the count reaches two.
  ASSERT_TRUE(waitUntil([&] { return reports.sent.size() == 2; }));
  held.answer(true);
  await(std::move(self));
  // The last two calls are compared in order: the refusal of the block first, the thanks after it.
  EXPECT_EQ(held.calls.mid(held.calls.size() - 2),
            (QStringList{"toast You can't block yourself. failure",
                         "toast Thanks, Ravok will look at this within 24 hours."}));
}

TEST_F(ReportTest, ASheetClosedWhileSendingNeitherBlocksNorThanks) {
  // Set before the sheet opens, so the request is still unanswered when the sheet is closed.
  reports.gate = Completer<void>();
  auto flow =
      showReportSheet(heldEnv, services(), &view, userReportSubject(&faces, false, std::nullopt, "u-bo", std::nullopt));
  // A guarded pointer, because the form may be destroyed once the sheet has closed; it turns null
  // then instead of dangling.
  QPointer<ReportFormModel> form = held.model<ReportFormModel>();
  form->chooseReason(0);
  form->setAlsoBlock(true);
  form->send("");
  held.answer(std::nullopt);
  // The flow ends here although the request is still held, so closing the sheet does not wait for
  // the reply.
  await(std::move(flow));
  reports.gate->complete();
  // The result is not checked. The wait gives the late reply time to cause a block or a toast, so
  // that the checks below would catch one.
  waitUntil([&] { return !form; }, 500);
  EXPECT_EQ(reports.sent.size(), 1u) << "the request still went";
  EXPECT_FALSE(blocks.list->isBlocked("u-bo"));
  EXPECT_TRUE(held.calls.filter("toast").isEmpty());

  // No report client: nothing shows.
  await(showReportSheet(heldEnv, PeopleServices{}, &view, serverReportSubject("Atlas", "s")));
  // The one sheet counted is the one opened at the start of this test.
  EXPECT_EQ(held.calls.filter("sheet").size(), 1);
}

TEST_F(ReportTest, AStoredMessageGathersItsEvidenceFirst) {
  store({{"before"}, {"reported"}});
  storage::Message message;
  message.id = "reported";
  message.conversationId = "c";
  message.senderId = "u-bo";
  // The context for the first call. Its destruction while the evidence is being read stands for
  // the user leaving the page.
  auto gone = std::make_unique<QObject>();
  auto flow = reportStoredMessage(heldEnv, services(), gone.get(), message, {}, ReportPlace::direct);
  // Has to come before the await: the flow is suspended in the database read and must find the
  // view gone when it resumes.
  gone.reset();
  await(std::move(flow));
  EXPECT_TRUE(held.open.empty()) << "the view went while the evidence was read: no sheet";

  auto shown = reportStoredMessage(heldEnv, services(), &view, message, {}, ReportPlace::direct);
  // Unlike showReportSheet(), this flow reads the database first, so the sheet is not there right
  // after the call.
  ASSERT_TRUE(waitUntil([&] { return !held.open.empty(); }));
  ReportFormModel* form = held.model<ReportFormModel>();
  EXPECT_TRUE(form->hasEvidence());
  // One qualifying row before the reported one, plus the reported one itself, gives two.
  EXPECT_EQ(form->evidenceTitle(), "Send these 2 messages to Ravok");
  EXPECT_TRUE(form->offersBlock());
  EXPECT_EQ(form->alsoBlockLabel(), "Also block @bora");
  held.answer(std::nullopt);
  await(std::move(shown));

  // A message without a row can still be reported; it just has no evidence to offer, so the sheet
  // is expected to open all the same.
  message.id = "not-stored";
  auto bare = reportStoredMessage(heldEnv, services(), &view, message, {}, ReportPlace::direct);
  ASSERT_TRUE(waitUntil([&] { return !held.open.empty(); }));
  EXPECT_FALSE(held.model<ReportFormModel>()->hasEvidence()) << "no row, no evidence switch";
  held.answer(std::nullopt);
  await(std::move(bare));
}

}  // namespace
}  // namespace ravok::people::test
