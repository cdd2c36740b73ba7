// The forward target picker: what it offers (deleted partners left out, channels by permission,
// secret channels), the limit of five and the order of choosing, the search and its empty line,
// the failed load and "Try again", the channels' silent refresh; and the dialog and page forms on
// screen in both themes and languages.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "core/base/completer.h"
#include "features/chat/forward_picker.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::chats {
namespace {

using ravok::test::QmlHarness;
using ravok::test::ViewStage;
using ravok::test::waitUntil;

// An empty name leaves participantName unset instead of storing an empty text, which is the case
// where the picker falls back to the participant id. The name is read as UTF-8 for the sake of
// "Ayşe", and must not be null because its first character is looked at.
storage::Conversation direct(const char* id, const char* peer, const char* name) {
  storage::Conversation c;
  c.id = id;
  c.convType = "direct";
  c.participantId = peer;
  if (*name) c.participantName = QString::fromUtf8(name);
  return c;
}

// An empty name leaves groupName unset, and the label is then made from the member count: 4
// members give "Group (4)".
storage::Conversation group(const char* id, const char* name, qint64 members) {
  storage::Conversation c;
  c.id = id;
  c.convType = "group";
  if (*name) c.groupName = QString::fromUtf8(name);
  c.memberCount = members;
  return c;
}

// The id doubles as the channel's name, so "general" is labelled "#general" and its server "s1" is
// called "Server s1". Empty permissions leave the field unset, meaning nothing is known to be
// allowed.
storage::ForwardChannelDest channel(const char* id, const char* server, const char* permissions, bool secret = false) {
  storage::ForwardChannelDest d;
  d.channelId = id;
  d.serverId = server;
  d.channelName = QString::fromLatin1(id);
  d.serverName = QStringLiteral("Server ") + QString::fromLatin1(server);
  if (*permissions) d.permissions = QString::fromLatin1(permissions);
  d.isSecret = secret;
  return d;
}

// Stands in for the store and the service. Each answer is copied from the public fields at the
// moment of the call, so a test can change them between two loads of the same model. A throw
// inside these coroutines surfaces where the task is awaited, not at the call.
class FakePickerReads final : public ForwardPickerReads {
 public:
  std::vector<storage::Conversation> rows;
  QHash<QString, storage::FaceNames> names;
  std::vector<storage::ForwardChannelDest> held;
  // Unset by default, so in most tests here the refresh fails and the model works with the
  // channels in held.
  std::optional<std::vector<storage::ForwardChannelDest>> all;  // none: the refresh fails
  bool fail = false;
  int loads = 0;

  QCoro::Task<std::vector<storage::Conversation>> conversations() override {
    ++loads;
    if (fail) throw std::runtime_error("store");
    co_return std::vector<storage::Conversation>(rows);
  }
  // The requested ids are ignored and the whole map is returned; a user without an entry, such as
  // u1, counts as not deleted.
  QCoro::Task<QHash<QString, storage::FaceNames>> userNames(QStringList) override {
    co_return QHash<QString, storage::FaceNames>(names);
  }
  QCoro::Task<std::vector<storage::ForwardChannelDest>> heldChannels() override {
    co_return std::vector<storage::ForwardChannelDest>(held);
  }
  QCoro::Task<std::vector<storage::ForwardChannelDest>> allChannels() override {
    if (!all) throw std::runtime_error("service");
    co_return std::vector<storage::ForwardChannelDest>(*all);
  }
};

// Flattens the rows into one list, with section headers as their key in brackets. One comparison
// then covers the content, the order and the place of each header.
QStringList idsOf(const QVariantList& rows) {
  QStringList ids;
  for (const QVariant& row : rows) {
    const QVariantMap map = row.toMap();
    ids << (map.value("kind") == "header" ? "[" + map.value("key").toString() + "]" : map.value("id").toString());
  }
  return ids;
}

// The data holds one case for each rule: a deleted partner (d2), a group and a person without
// names (g1, d3), channels with both permissions, with one and with none (general, talk, quiet),
// and a secret channel without permissions (hush).
class ForwardPickerTest : public ::testing::Test {
 protected:
  ForwardPickerTest() {
    reads.rows = {direct("d1", "u1", "Ayşe"), direct("d2", "gone", "Gone"), group("g1", "", 4), direct("d3", "u3", "")};
    reads.names["gone"].deleted = true;
    reads.held = {channel("general", "s1", "send_messages,attach_files"), channel("talk", "s1", "send_messages"),
                  channel("quiet", "s1", ""), channel("hush", "s1", "", true)};
  }
  // Returns once the load has ended, either way, so tests of a failure can use it too. The model
  // reads from the fixture's reads, so fields have to be set before this call. The wait uses
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<ForwardPickerModel> open(bool fromChannel, bool hasAttachment, bool dense = true) {
    auto model =
        std::make_unique<ForwardPickerModel>(reads, QStringLiteral("hello"), fromChannel, hasAttachment, dense);
    model->load();
    EXPECT_TRUE(waitUntil([&] { return model->loaded() || model->failed(); }));
    return model;
  }

  ViewStage stage;
  FakePickerReads reads;
};

TEST_F(ForwardPickerTest, OffersInTheOrderOfTheMessagesPlace) {
  // A text message of a conversation: conversations, secret channels, then the channels it may
  // post in; the deleted partner's chat is not listed, nor the channel without permissions.
  auto text = open(false, false);
  // Of four conversations d2 drops out. hush is offered without any permission, because secret
  // channels are not held to that rule, while quiet is dropped by it.
  EXPECT_EQ(idsOf(text->rows()), (QStringList{"d1", "g1", "d3", "[forward-secret-header]", "hush",
                                              "[forward-cross-surface-header]", "general", "talk"}));
  EXPECT_TRUE(text->communityNotice());
  // A photo: the channel without "attach_files" goes, and channel rows carry the cost line.
  auto photo = open(false, true);
  // talk allows only "send_messages", which was enough for the text but not for a photo.
  EXPECT_EQ(idsOf(photo->rows()), (QStringList{"d1", "g1", "d3", "[forward-secret-header]", "hush",
                                               "[forward-cross-surface-header]", "general"}));
  EXPECT_TRUE(photo->rows().last().toMap().value("cost").toBool());
  // A channel's photo: channels first, then "Other chats" with the cost line, then the secret ones.
  auto channelPhoto = open(true, true);
  // The channels of the message's own place come first and need no header; talk is missing again
  // because of the photo.
  EXPECT_EQ(idsOf(channelPhoto->rows()), (QStringList{"general", "[forward-cross-surface-header]", "d1", "g1", "d3",
                                                      "[forward-secret-header]", "hush"}));
  // Row 0 is general, row 1 the header and row 2 is d1. The cost line belongs to rows on the other
  // side, so general has none here although it had one for the conversation's photo.
  EXPECT_TRUE(channelPhoto->rows().at(2).toMap().value("cost").toBool());
  EXPECT_FALSE(channelPhoto->rows().at(0).toMap().value("cost").toBool());
}

TEST_F(ForwardPickerTest, FiveAtMostInTheOrderOfChoosingWithLabels) {
  auto model = open(false, true);
  model->tap("general", false, false);
  model->tap("g1", false, false);
  model->tap("d3", false, false);
  model->tap("hush", false, false);
  model->tap("d1", false, false);
  model->tap("talk", false, false);  // a sixth: nothing
  // The order is that of the taps and not of the list: d1 is the first row on offer but was chosen
  // last.
  EXPECT_EQ(model->selection()->selected(), (QStringList{"general", "g1", "d3", "hush", "d1"}));
  EXPECT_EQ(model->countLine(), "5 of 5 chosen");
  const std::vector<ForwardTarget> targets = model->targets();
  ASSERT_EQ(targets.size(), 5u);
  // A channel carries its server id along. The secret channel below does not: its flag is false
  // and its server is empty, although channel() gave it "s1" as well.
  EXPECT_EQ(targets[0], (ForwardTarget{"general", "#general", true, QStringLiteral("s1")}));
  EXPECT_EQ(targets[1].label, "Group (4)");
  EXPECT_EQ(targets[2].label, "u3");  // no name: the participant id
  EXPECT_EQ(targets[3], (ForwardTarget{"hush", "#hush", false, std::nullopt}));
  EXPECT_EQ(targets[4].label, "Ayşe");
  // Unticking one opens the rest again; select-all stops at five.
  model->tap("g1", false, false);
  // Four of five are left, so the limit no longer holds.
  EXPECT_FALSE(model->selection()->atLimit());
  model->selectAll();
  EXPECT_EQ(model->selection()->count(), 5);
  // The first confirm closes with the targets; later ones do nothing.
  int finished = 0;
  // Connected without a context object, the lambda runs directly inside the emit, so the count is
  // right as soon as confirm() returns.
  QObject::connect(model.get(), &ForwardPickerModel::finished, [&] { ++finished; });
  model->confirm();
  model->confirm();
  EXPECT_EQ(finished, 1);
  ASSERT_TRUE(model->result().has_value());
  EXPECT_EQ(model->result()->size(), 5u);
}

TEST_F(ForwardPickerTest, SearchNarrowsEveryListAndSaysWhenNothingMatches) {
  auto model = open(false, false);
  // Blanks around the query and its case do not matter, so this finds "Ayşe". Headers go along
  // with their rows: no bracketed key is left in the result.
  model->setQuery("  AY ");
  EXPECT_EQ(idsOf(model->rows()), QStringList{"d1"});
  model->setQuery("nothing");
  EXPECT_TRUE(model->rows().isEmpty());
  // The line quotes what was searched for, and so differs from the line for an empty offer further
  // down.
  EXPECT_EQ(model->emptyLine(), "No match for “nothing”");
  model->setQuery("");
  // Clearing the query brings back three conversations, the secret header with hush, and the other
  // header with general and talk: 3 + 2 + 3 = 8.
  EXPECT_EQ(model->rows().size(), 8);
  EXPECT_TRUE(model->emptyLine().isEmpty());
  // Nothing to offer at all: the line of the message's place.
  reads.rows.clear();
  reads.held.clear();
  // Without a query the line depends on where the message comes from, the first argument of
  // open().
  EXPECT_EQ(open(false, false)->emptyLine(), "No chats to forward to");
  EXPECT_EQ(open(true, false)->emptyLine(), "No channels to forward to");
  // Nothing chosen: no confirm.
  auto none = open(false, false);
  // With nothing chosen, confirm() leaves the picker open. cancel() does finish it but leaves no
  // result, so being finished does not mean that targets were chosen.
  none->confirm();
  EXPECT_FALSE(none->isFinished());
  none->cancel();
  EXPECT_TRUE(none->isFinished());
  EXPECT_FALSE(none->result().has_value());
}

TEST_F(ForwardPickerTest, AFailedLoadOffersTryAgainAndAFailedRefreshKeepsTheCachedChannels) {
  // Set before open(), which then returns with a failed model instead of a loaded one.
  reads.fail = true;
  auto model = open(false, false);
  EXPECT_TRUE(model->failed());
  EXPECT_FALSE(model->loaded());
  reads.fail = false;
  reads.all = std::vector<storage::ForwardChannelDest>{channel("fresh", "s2", "send_messages")};
  // The second load runs on the same model and has to clear its failed state.
  model->load();
  // Waits for the refreshed channel itself and not for loaded(), which also turns true with the
  // cached channels alone, as it does wherever the refresh fails.
  ASSERT_TRUE(waitUntil([&] { return model->order().contains("fresh"); }));
  EXPECT_FALSE(model->failed());
  EXPECT_FALSE(model->order().contains("general"));  // the refresh's list replaces the cached one
  reads.all.reset();
  auto kept = open(false, false);
  // Leaves time for the failed refresh to come in; checking at once could pass before the failure
  // had any chance to empty the list.
  QTest::qWait(20);
  EXPECT_TRUE(kept->order().contains("general"));
}

TEST_F(ForwardPickerTest, ItsTextsFollowTheLanguage) {
  auto model = open(false, false);
  model->tap("g1", false, false);
  // Created after the tap, so the signals it holds come from the change of language and not from
  // the choice.
  QSignalSpy changed(model.get(), &ForwardPickerModel::changed);
  stage.translations.install("tr");
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_EQ(model->countLine(), "1/5 seçildi");
  // Row 1 is g1, whose title is built from a translated word and the member count, so it has to
  // change with the language. The choice itself is kept, as the count line shows.
  EXPECT_EQ(model->rows().at(1).toMap().value("title").toString(), "Grup (4)");
  stage.translations.install("en");
  EXPECT_EQ(model->countLine(), "1 of 5 chosen");
}

// Adds the real QML on top of the same data. The harness is declared last and so destroyed first,
// followed by the model and then the reads of the base class.
class ForwardPickerViewTest : public ForwardPickerTest {
 protected:
  // Does not call load(), unlike open(), yet the tests wait for loaded() or failed() straight
  // after it, so loading has to start with the view.
  QQuickItem* show(const char* view, bool dense, QSize size) {
    // Always a photo from a conversation: general is offered with a cost line and talk is not
    // offered.
    model = std::make_unique<ForwardPickerModel>(reads, QStringLiteral("Photo: sunset.jpg"), false, true, dense);
    return qobject_cast<QQuickItem*>(
        harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Chat/") + QString::fromLatin1(view)),
                     {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}}, size));
  }
  bool shown(const char* name) {
    auto* item = harness.find<QQuickItem>(QString::fromLatin1(name));
    return item && item->isVisible();
  }

  std::unique_ptr<ForwardPickerModel> model;
  QmlHarness harness;
};

TEST_F(ForwardPickerViewTest, TheDialogTicksRowsAndCountsThem) {
  ASSERT_NE(show("ForwardPickerDialog.qml", true, QSize(520, 640)), nullptr);
  ASSERT_TRUE(waitUntil([&] { return model->loaded(); }));
  // The list's rows and their notes come a frame or more later.
  EXPECT_TRUE(waitUntil([&] { return shown("forward-row-d1") && shown("forward-cost-general"); }));
  EXPECT_TRUE(shown("forward-preview"));
  EXPECT_TRUE(shown("forward-community-notice"));
  auto* send = harness.find<QQuickItem>("forward-send");
  ASSERT_NE(send, nullptr);
  // Nothing is chosen yet, so there is nothing to confirm; the click below has to enable the
  // button.
  EXPECT_FALSE(send->isEnabled());
  auto* row = harness.find<QQuickItem>("forward-row-d1");
  ASSERT_NE(row, nullptr);
  // A real click instead of tap(), so that the row's own input handling is covered. The row's
  // centre is mapped to scene coordinates, which are those of the window.
  QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                    row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
  EXPECT_EQ(model->selection()->selected(), QStringList{"d1"});
  EXPECT_TRUE(send->isEnabled());
  EXPECT_EQ(harness.find<QQuickItem>("forward-count")->property("text").toString(), "1 of 5 chosen");
}

TEST_F(ForwardPickerViewTest, Shots) {
  ASSERT_NE(show("ForwardPickerDialog.qml", true, QSize(520, 640)), nullptr);
  ASSERT_TRUE(waitUntil([&] { return model->loaded(); }));
  model->tap("general", false, false);
  model->tap("d1", false, false);
  QTest::qWait(50);
  stage.shoot(harness, QStringLiteral("forward-picker-dialog"));
}

// A suite of its own, because a second test named Shots cannot be declared in
// ForwardPickerViewTest.
class ForwardPickerPageTest : public ForwardPickerViewTest {};

TEST_F(ForwardPickerPageTest, Shots) {
  // Has to be set before show(), as the first load is the one that should fail.
  reads.fail = true;
  ASSERT_NE(show("ForwardPickerPage.qml", false, QSize(420, 720)), nullptr);
  ASSERT_TRUE(waitUntil([&] { return model->failed(); }));
  // The model fails first and the button follows when the page has caught up, so each gets its own
  // wait.
  EXPECT_TRUE(waitUntil([&] { return shown("forward-retry"); }));
  stage.shoot(harness, QStringLiteral("forward-picker-page-failed"));
  reads.fail = false;
  model->load();
  ASSERT_TRUE(waitUntil([&] { return model->loaded(); }));
  model->tap("g1", false, false);
  QTest::qWait(50);
  // The page puts the count into the button's text, where the dialog's test reads it from a
  // separate line.
  EXPECT_EQ(harness.find<QQuickItem>("forward-send")->property("text").toString(), "Send (1)");
  stage.shoot(harness, QStringLiteral("forward-picker-page"));
}

}  // namespace
}  // namespace ravok::chats
