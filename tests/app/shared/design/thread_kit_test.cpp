// The thread kit's rules: link spans and their escaping, the link guard, message verbs and glyphs,
// reactions around the limit, chip texts in both languages, the reactor fetch, selection across
// messages, message time, the jump, touch gestures and room signals.

#include <gtest/gtest.h>
#include <QStandardItemModel>

#include "l10n/app_localizations.h"
#include "shared/design/thread/hover_bar.h"
#include "shared/design/thread/link_opener.h"
#include "shared/design/thread/link_text.h"
#include "shared/design/thread/message_actions.h"
#include "shared/design/thread/message_time.h"
#include "shared/design/thread/reactions.h"
#include "shared/design/thread/room_signals.h"
#include "shared/design/thread/thread_jump.h"
#include "shared/design/thread/thread_kit_qml.h"
#include "shared/design/thread/thread_selection.h"
#include "shared/design/thread/touch_gestures.h"
#include "shared/design/tokens/design_colors.h"
#include "shared/emoji/emoji_catalogue.h"
#include "shared/text/text_helpers.h"
#include "support/fake_clock.h"
#include "support/fake_overlay_presenter.h"
#include "support/task_helpers.h"
#include "thread_fakes.h"

using namespace ravok;
using namespace ravok::design;
using ravok::design::thread_test::FakeClipboard;
using ravok::design::thread_test::FakeDoor;
using ravok::design::thread_test::FakeLauncher;
using ravok::test::FakeClock;
using ravok::test::FakeOverlayPresenter;

namespace {

// Suspends its awaiter (`co_await gate.wait()`) until opened, then resumes it at once. (The task
// copies what it awaits, so the awaiter points at the gate.)
struct Gate {
  // Stays true once set, so a wait that starts after the opening does not suspend at all.
  bool opened = false;
  // Room for one suspended coroutine: a second wait before the opening would overwrite the first
  // handle, and that coroutine would never be resumed.
  std::coroutine_handle<> waiter;
  struct Wait {
    Gate* gate;
    bool await_ready() const noexcept { return gate->opened; }
    // Only stores the handle; the coroutine stays suspended until open() resumes it.
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiter = handle; }
    void await_resume() const noexcept {}
  };
  Wait wait() { return Wait{this}; }
  void open() {
    // Set before the resume, since the resumed coroutine runs inside this call and may wait on the
    // same gate again.
    opened = true;
    // The exchange empties the waiter first, so a second open() finds no handle and cannot resume
    // a coroutine that has already moved on or finished.
    if (auto w = std::exchange(waiter, {})) w.resume();
  }
};

// Puts English in place before each test body runs, so the tests can compare against literal
// English labels. Each test gets a fresh fixture and with it its own translations object.
struct Texts : ::testing::Test {
  l10n::Translations translations;
  Texts() { translations.install("en"); }
};

// --- Link text ---------------------------------------------------------------------------------

TEST(LinkSpans, EscapesEveryStretchAndNumbersLinksAcrossCalls) {
  // The first argument is the index of the hovered link and the second is the link colour, so link
  // 0 below must come out plain and link 1 underlined.
  LinkSpans spans(1, 0xff112233);
  EXPECT_EQ(spans.withLinks(""), "");
  // The input counts as plain text and never as markup: even an entity that is already written
  // gets its ampersand escaped again, so "&amp;" shows up as those five characters.
  EXPECT_EQ(spans.withLinks("<b>bold</b> &amp; <img src=x>"), "&lt;b&gt;bold&lt;/b&gt; &amp;amp; &lt;img src=x&gt;");
  // The link ends at the "<", so "<x>" is escaped outside the anchor, while "q=" with its empty
  // value still belongs to the address.
  const QString first = spans.withLinks("see www.example.com/a?q=<x> then");
  EXPECT_TRUE(first.startsWith("see <a href=\"ravok-link:0\""));
  EXPECT_TRUE(first.contains(">www.example.com/a?q=</a>&lt;x&gt; then")) << first.toStdString();
  EXPECT_TRUE(first.contains("text-decoration:none"));  // not the hovered one
  // The same object goes on counting, so the first link of this second text gets index 1. That
  // index matches the hovered one, which brings the underline.
  const QString second = spans.withLinks("and https://a.example/x\nend");
  EXPECT_TRUE(second.contains("href=\"ravok-link:1\""));
  EXPECT_TRUE(second.contains("color:#112233;text-decoration:underline"));
  EXPECT_TRUE(second.endsWith("<br>end"));
  ASSERT_EQ(spans.links().size(), 2);
  EXPECT_EQ(spans.written()[0], "www.example.com/a?q=");
  EXPECT_EQ(spans.links()[0].uri.toString(), "https://www.example.com/a?q=");
}

TEST(LinkSpans, TargetsAndHover) {
  EXPECT_EQ(linkIndexOf("ravok-link:3"), 3);
  // Each of these must give no index: the number missing, negative or not a number, another
  // scheme, and a mention target that must not be taken for a link.
  for (const char* other : {"ravok-link:", "ravok-link:-1", "ravok-link:x", "https://a.example", "ravok-mention:u1"})
    EXPECT_EQ(linkIndexOf(other), std::nullopt) << other;
  // Moving straight from one link to the next: the second stays hovered whichever report comes first.
  LinkHover hover;
  // enter() and leave() return whether the hovered link changed, which tells the caller if a
  // redraw is needed. The late leave(0) finds link 1 hovered and so changes nothing.
  EXPECT_TRUE(hover.enter(0));
  EXPECT_TRUE(hover.enter(1));
  EXPECT_FALSE(hover.leave(0));
  EXPECT_EQ(hover.hovered(), 1);
  EXPECT_TRUE(hover.leave(1));
  EXPECT_EQ(hover.hovered(), std::nullopt);
}

TEST(LinkSpans, MentionChipsLinkifyTheirPlainRunsThroughTheSameBuild) {
  // No index is given, so none of the links is drawn as hovered.
  LinkSpans spans(std::nullopt, 0xff112233);
  // Two text runs around a user mention. Both go through the same LinkSpans, so the second run
  // continues at index 1 and does not start again at 0.
  const QList<mentions::MentionRun> runs{{"see https://a.example <b> ", mentions::MentionRunKind::text},
                                         {"@Ada", mentions::MentionRunKind::user, {}, "ada", "u1"},
                                         {" and www.b.example", mentions::MentionRunKind::text}};
  const QString html = linkedMentionSpans(runs, DesignColors::light(), {}, spans);
  EXPECT_TRUE(html.contains("href=\"ravok-link:0\""));
  EXPECT_TRUE(html.contains("href=\"ravok-link:1\""));  // counted across the runs
  EXPECT_TRUE(html.contains("&lt;b&gt;"));
  EXPECT_TRUE(html.contains("@Ada"));
  EXPECT_EQ(spans.written(), (QStringList{"https://a.example", "www.b.example"}));
}

TEST(QuickReactionLabels, NamesFromTheCatalogueInTheLanguage) {
  const QString thumbs = quickReactionSet()[0];
  // catalogueLabel is called without awaiting anything, so the catalogue is loaded to the end
  // before the first label is asked for.
  const auto catalogue = test::await(emoji::EmojiCatalogue::load());
  ASSERT_NE(catalogue, nullptr);
  const QString english = catalogueLabel(thumbs, "en");
  const QString turkish = catalogueLabel(thumbs, "tr");
  EXPECT_NE(english, thumbs);
  EXPECT_NE(turkish, english);
  EXPECT_EQ(turkish, catalogue->entryFor(thumbs)->nameIn("tr"));
  // Text the catalogue does not know comes back unchanged, so a label is never empty for it.
  EXPECT_EQ(catalogueLabel("not an emoji", "tr"), "not an emoji");
  ReactionChoice choice;
  choice.myId = "me";
  const ReactionTarget target(choice, nullptr);
  // Cell 0 belongs to the first emoji of the quick set, so its label must equal the Turkish name
  // found above.
  EXPECT_EQ(target.cellsIn("tr").value(0).toMap().value("label").toString(), turkish);
}

TEST_F(Texts, QuickReactionPopoverPickAndMoreOpensThePicker) {
  FakeOverlayPresenter overlays;
  // Only the presenter is given: picking a reaction needs no launcher, door or clipboard.
  ThreadKit kit(LinkPorts{&overlays, nullptr, nullptr, nullptr});
  QStringList toggled;
  ReactionChoice choice;
  choice.myId = "me";
  choice.onToggle = [&](const QString& e, bool on) { toggled << e + (on ? "+" : "-"); };
  QQuickItem trigger;
  // The answer has three states: a non-empty text is the picked emoji, an empty text means "More",
  // and no value at all means dismissed.
  overlays.popoverAnswer = QString("x");
  test::await(kit.pickReaction(&trigger, choice));
  // The user has no "x" reaction yet, so picking it calls onToggle with true, recorded as "x+".
  EXPECT_EQ(toggled, QStringList{"x+"});
  // "More": the popover closes and the picker opens in its place; a dismissed picker changes nothing.
  overlays.calls.clear();
  overlays.popoverAnswer = QString();
  test::await(kit.pickReaction(&trigger, choice));
  // The order matters: the quick popover is asked first, and the picker only after it has
  // answered. The count of toggles stays at the one from the first pick.
  EXPECT_EQ(overlays.calls, (QStringList{"popover React", "popover Emoji"}));
  EXPECT_EQ(toggled.size(), 1);
  // Dismissed with Escape or a press outside: nothing.
  overlays.calls.clear();
  // reset() removes the value, which differs from the empty text above: no second popover may
  // follow.
  overlays.popoverAnswer.reset();
  test::await(kit.pickReaction(&trigger, choice));
  EXPECT_EQ(overlays.calls, QStringList{"popover React"});
  EXPECT_EQ(toggled.size(), 1);
}

struct Links : Texts {
  FakeOverlayPresenter overlays;
  FakeLauncher launcher;
  FakeDoor door;
  FakeClipboard clipboard;
  // Held by pointer so that a test can destroy the view halfway; view.get() then gives null.
  std::unique_ptr<QQuickItem> view = std::make_unique<QQuickItem>();
  // Holds only the addresses of the fakes, so an answer changed on a fake between two opens counts
  // for the next one.
  LinkPorts ports{&overlays, &launcher, &door, &clipboard};
  // Awaits the whole opening, so a test can check the calls right after it without another wait.
  void open(const char* url) { test::await(openLink(ports, view.get(), QUrl(url))); }
};

TEST_F(Links, AWebLinkOpensOnlyAfterTheConfirmation) {
  open("https://example.com/a");
  EXPECT_EQ(overlays.calls, QStringList{"confirm Open this link in your browser?"});
  EXPECT_EQ(overlays.lastConfirm.message, "https://example.com/a");  // plain text body
  EXPECT_EQ(overlays.lastConfirm.confirmKey, "link-guard-open");
  EXPECT_EQ(overlays.lastConfirm.cancelKey, "link-guard-cancel");
  EXPECT_FALSE(overlays.lastConfirm.destructive);
  EXPECT_TRUE(launcher.launched.isEmpty());  // cancelled: nothing called
  // The same address again, now with a confirming answer. Only this second run may reach the
  // launcher, so exactly one address is recorded.
  overlays.confirmAnswer = true;
  open("https://example.com/a");
  EXPECT_EQ(launcher.launched, QList<QUrl>{QUrl("https://example.com/a")});
  EXPECT_TRUE(door.opened.isEmpty());
}

TEST_F(Links, AppLinksGoThroughTheDoor) {
  open("ravok://bot/helper_bot");  // opens a screen: at once, no account
  EXPECT_TRUE(overlays.calls.isEmpty());
  // The fake door notes the link and the account it was opened for; "-" stands for none, as
  // against "u-me" for the invite below.
  EXPECT_EQ(door.opened, QStringList{"ravok://bot/helper_bot by -"});
  // A conversation invite reads the account before asking; cancelling opens nothing.
  const char* invite = "ravok://invite/123e4567-e89b-12d3-a456-426614174000";
  open(invite);
  EXPECT_EQ(overlays.calls.last(), "confirm Join this group?");
  EXPECT_EQ(overlays.lastConfirm.confirmKey, "link-join-group");
  // Still the one entry from the bot link: the cancelled invite never reached the door.
  EXPECT_EQ(door.opened.size(), 1);
  overlays.confirmAnswer = true;
  // A failing door still records the attempt, so the invite is the last entry, and its message is
  // shown to the user as a failure toast.
  door.failWith = "Something went wrong. Try again.";
  open(invite);
  EXPECT_EQ(door.opened.last(), QString(invite) + " by u-me");
  EXPECT_EQ(overlays.calls.last(), "toast Something went wrong. Try again. failure");
  EXPECT_TRUE(launcher.launched.isEmpty());
  // Confirmed after the view went: nothing opens.
  view.reset();
  // confirmAnswer is still true here, so the count staying at two comes from the missing view and
  // not from a cancelled question.
  open(invite);
  EXPECT_EQ(door.opened.size(), 2);
}

TEST_F(Links, CopyLinkCopiesTheParsedAddress) {
  // The fake presenter answers the menu with the action that has this key.
  overlays.chooseKey = "link-menu-copy";
  // The address comes from the link finder, so the copied text has the scheme added while its
  // query and fragment are kept.
  test::await(showLinkMenu(ports, view.get(), text::findLinks("www.example.com/p?q=1#f")[0].uri, std::nullopt));
  EXPECT_EQ(clipboard.text, "https://www.example.com/p?q=1#f");
  EXPECT_EQ(overlays.calls, (QStringList{"actions", "toast Link copied"}));
  const QList<RowAction> entries = linkActions(ports, view.get(), QUrl("https://a.example"));
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].key, "link-menu-open");
  EXPECT_EQ(entries[0].label, "Open link");
  EXPECT_EQ(entries[1].label, "Copy link");
}

// --- Message actions -----------------------------------------------------------------------------

struct Verbs : Texts {
  // The names of the verbs that ran, in order.
  QStringList ran;
  // Makes a callback that notes its name. It keeps the pointer and the fixture's address, so the
  // name must be a literal and the callback must not outlive the test.
  std::function<void()> run(const char* name) {
    return [this, name] { ran << name; };
  }
  // Cuts the common prefix off by its length, 13 characters, without checking for it.
  // "message-menu-reply" becomes "reply", which keeps the expected lists short.
  static QStringList keys(const QList<RowAction>& actions) {
    QStringList out;
    for (const RowAction& a : actions) out << a.key.mid(QString("message-menu-").size());
    return out;
  }
  // Lists the index of each row that has a divider above it: {4} means a line between rows 3 and
  // 4.
  static QList<int> dividers(const QList<RowAction>& actions) {
    QList<int> out;
    for (int i = 0; i < actions.size(); ++i)
      if (dividerBefore(actions, i)) out << i;
    return out;
  }
  // Makes a choice for the user "me" with the given number of different emoji on the message. They
  // are named e0, e1 and so on, each held by "u1" alone, so none counts as the user's own.
  ReactionChoice choice(bool canReact = true, int distinct = 0) {
    ReactionChoice made;
    made.myId = "me";
    made.canReact = canReact;
    for (int i = 0; i < distinct; ++i) made.tallies.push_back({QString("e%1").arg(i), {"u1"}, {}, {}});
    return made;
  }
};

TEST_F(Verbs, OrderDividersAndGlyphsForTheMessageShapes) {
  struct Case {
    const char* shape;
    MessageVerbs verbs;
    QStringList menu;
    QList<int> dividers;
    QStringList glyphs;
  };
  MessageVerbs own;
  own.copyText = "hi";
  own.onReply = run("reply");
  own.onEdit = run("edit");
  own.onForward = run("forward");
  own.onDelete = run("delete");
  own.reactions = choice();
  // Has neither a text to copy nor reactions, so those two rows must be left out rather than shown
  // disabled.
  MessageVerbs failed;
  failed.onRetry = run("retry");
  failed.onReport = run("report");
  failed.onCancelUpload = run("cancel");
  failed.onDelete = run("delete");
  MessageVerbs noReaction;
  noReaction.copyText = "x";
  noReaction.onForward = run("forward");
  noReaction.onRetry = run("retry");
  noReaction.reactions = choice(false);
  // Twenty different emoji reach the limit, and none of them is in the quick set, so there is
  // nothing left to offer although canReact is true.
  MessageVerbs full;
  full.onReply = run("reply");
  full.copyText = "x";
  full.reactions = choice(true, 20);
  MessageVerbs editDelete;
  editDelete.onEdit = run("edit");
  editDelete.onDelete = run("delete");
  // The verbs are set in a different order from the rows expected, so the order comes from
  // MessageActions. The divider stands above the first destructive row only: in the failed upload
  // that is "cancel-upload" at 2, and "delete" follows without a second line. The glyphs are a
  // shorter choice of at most two in these shapes.
  const QList<Case> cases{
      {"own readable message", own, {"reply", "copy", "edit", "forward", "delete"}, {4}, {"react", "reply"}},
      {"failed upload", failed, {"retry", "report", "cancel-upload", "delete"}, {2}, {"retry"}},
      {"no reaction offered", noReaction, {"copy", "forward", "retry"}, {}, {"copy", "forward"}},
      {"full, no quick reaction on it", full, {"reply", "copy"}, {}, {"reply", "copy"}},
      {"edit and delete only", editDelete, {"edit", "delete"}, {1}, {}},
  };
  for (const Case& c : cases) {
    const MessageActions actions = MessageActions::of(c.verbs);
    EXPECT_EQ(keys(actions.menu), c.menu) << c.shape;
    EXPECT_EQ(dividers(actions.menu), c.dividers) << c.shape;
    EXPECT_EQ(keys(actions.glyphs), c.glyphs) << c.shape;
    // The chips stay wherever the message holds reactions, even when none may be added.
    const bool held = c.verbs.reactions && !c.verbs.reactions->tallies.empty();
    // The own message has no tallies but offers "react", so it has reactions; the full one offers
    // none but holds twenty, so it has them too. With canReact false and no tallies there is
    // nothing to show and the value is absent.
    EXPECT_EQ(actions.reactions.has_value(), c.glyphs.contains("react") || held) << c.shape;
  }
  EXPECT_TRUE(MessageActions::of(full).reactions) << "a full message keeps its chips";
  const MessageActions ownActions = MessageActions::of(own);
  EXPECT_EQ(ownActions.menu[1].label, "Copy text");
  EXPECT_TRUE(ownActions.menu[4].destructive);
  // Glyph 1 is "reply" after "react". Selecting it must run the callback given in the verbs, just
  // as the menu row does.
  ownActions.glyphs[1].onSelected();
  EXPECT_EQ(ran, QStringList{"reply"});
}

TEST_F(Verbs, SelectionCopyComesFirstAndTheSheetCarriesTheQuickReactions) {
  FakeOverlayPresenter overlays;
  QString copied;
  auto copy = [&](const QString& text) { copied = text; };
  MessageMenuSpec overlay;
  MessageVerbs verbs;
  verbs.onReply = run("reply");
  verbs.reactions = choice();
  overlay.actions = MessageActions::of(verbs);
  overlay.copy = copy;
  overlay.quickReactions = [](const ReactionChoice&) { return OverlayContent{QUrl("qrc:/quick.qml"), {}, {}}; };
  overlay.window = QSizeF(600, 800);  // compact
  // The copy row needs both a selection touching this message and a text that is not empty; each
  // of these two calls lacks one of them, so the menu stays as it was.
  EXPECT_EQ(keys(withSelectionCopy(overlay.actions.menu, true, "", copy)), QStringList{"reply"});
  EXPECT_EQ(keys(withSelectionCopy(overlay.actions.menu, false, "sel", copy)), QStringList{"reply"});
  overlay.messageSelected = true;
  overlay.selectedText = "both\nslices";
  // Choosing by key shows two things at once: the row was added to the menu, and selecting it
  // passes the selected text, line break included, to copy.
  overlays.chooseKey = "message-menu-copy-selection";
  test::await(showMessageActions(overlays, overlay));
  EXPECT_EQ(copied, "both\nslices");

  FakeOverlayPresenter recorder;
  test::await(showMessageActions(recorder, overlay));  // a long press on a compact window: the sheet
  EXPECT_EQ(recorder.lastRowActions.parts.slot.url, QUrl("qrc:/quick.qml"));
  EXPECT_EQ(recorder.lastRowActions.actions[0].label, "Copy");
  // A position together with a wide window gives the menu at the pointer; the sheet above had no
  // position and a window 600 wide.
  overlay.at = QPointF(10, 10);
  overlay.window = QSizeF(1200, 800);
  test::await(showMessageActions(recorder, overlay));  // a desktop menu has no reaction row
  EXPECT_TRUE(recorder.lastRowActions.parts.slot.isEmpty());
}

TEST_F(Verbs, DeleteConfirmation) {
  FakeOverlayPresenter overlays;
  // The fake declines unless told otherwise, so the first answer must be false and only the
  // second, confirmed one may be true.
  EXPECT_FALSE(test::await(confirmMessageDelete(overlays)));
  EXPECT_EQ(overlays.lastConfirm.message, "This deletes the message for everyone. It can't be undone.");
  EXPECT_TRUE(overlays.lastConfirm.destructive);
  overlays.confirmAnswer = true;
  EXPECT_TRUE(test::await(confirmMessageDelete(overlays)));
}

// --- Reactions ------------------------------------------------------------------------------------

TEST_F(Verbs, ReactionRulesAroundTheLimit) {
  QStringList toggled;
  // One below the limit of twenty, all held by someone else, so the full quick set and "More" are
  // still offered.
  ReactionChoice c = choice(true, 19);
  c.onToggle = [&](const QString& e, bool on) { toggled << e + (on ? "+" : "-"); };
  EXPECT_EQ(c.quick(), quickReactionSet());
  EXPECT_TRUE(c.more());
  const QString thumbs = quickReactionSet()[0];
  c.tallies.push_back({thumbs, {"me"}, {}, {}});  // the twentieth, the user's own
  EXPECT_TRUE(c.full());
  EXPECT_FALSE(c.more());
  // At the limit only emoji already on the message remain, and of the quick set that is just this
  // one.
  EXPECT_EQ(c.quick(), QStringList{thumbs});
  c.toggle(quickReactionSet()[1]);  // a new emoji at twenty: refused
  c.toggle("e3");                   // joining one on the message
  c.toggle(thumbs);                 // the user's own: taken back
  // Three toggles but two calls: the refused one never reaches onToggle.
  EXPECT_EQ(toggled, (QStringList{"e3+", thumbs + "-"}));
  // Without canReact: nothing offered, but the own reaction still goes back.
  c.canReact = false;
  EXPECT_FALSE(c.any());
  c.toggle("e3");
  c.toggle(thumbs);
  // "e3" can no longer be joined, so only the second call gets through. It is a minus again
  // because toggle() reports through onToggle and leaves the tallies here as they were.
  EXPECT_EQ(toggled.last(), thumbs + "-");
  EXPECT_EQ(toggled.size(), 3);
  // A count-only tally is the user's by its flag.
  ReactionTally counted{thumbs, {}, 4, true};
  EXPECT_TRUE(counted.isMine("me"));
}

TEST(ReactionTexts, LabelsAndNamesInBothLanguages) {
  const auto nameOf = [](const QString& id) { return "N" + id; };
  QStringList eleven;
  // Gives twelve ids, 0 to 11, with "me" in place of 3. Ten names are written out in the order of
  // the ids and the rest is counted: 12 - 10 = 2.
  for (int i = 0; i < 12; ++i) eleven << (i == 3 ? "me" : QString::number(i));
  const QString thumbs = quickReactionSet()[0];
  struct Case {
    const char* locale;
    ReactionTally tally;
    QString expected;
  };
  // Without ids the text falls back to the count, with a singular in English and one form in
  // Turkish. Exactly ten ids give the names alone, with no "and 0 more".
  const QList<Case> cases{
      {"en", {thumbs, {}, 3, {}}, thumbs + ", 3 reactions"},
      {"en", {thumbs, {}, 1, {}}, thumbs + ", 1 reaction"},
      {"tr", {thumbs, {}, 3, {}}, thumbs + ", 3 tepki"},
      {"en", {thumbs, eleven, {}, {}}, "N0, N1, N2, You, N4, N5, N6, N7, N8, N9 and 2 more"},
      {"tr", {thumbs, eleven, {}, {}}, "N0, N1, N2, Sen, N4, N5, N6, N7, N8, N9 ve 2 kişi daha"},
      {"en", {thumbs, eleven.mid(0, 10), {}, {}}, "N0, N1, N2, You, N4, N5, N6, N7, N8, N9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reactionNamesText(l10n::AppLocalizations::lookup(c.locale), c.tally, std::nullopt, "me", nameOf),
              c.expected)
        << c.expected.toStdString();
  // A count-only tally takes its names from the fetched ones.
  const ReactionTallies named{{thumbs, {"a", "me"}, 2, true}};
  EXPECT_EQ(reactionNamesText(l10n::AppLocalizations::lookup("en"), {thumbs, {}, 2, true}, named, "me", nameOf),
            "Na, You");
}

// A reader whose answers the test releases.
struct SlowReader {
  // The state of one call. It is shared so that a test can keep an older call's state after a
  // newer call has taken its place in `pending`.
  struct Pending {
    Gate gate;
    bool fail = false;
    ReactionTallies value;
  };
  int calls = 0;
  std::shared_ptr<Pending> pending;
  std::function<QCoro::Task<ReactionTallies>()> reader() {
    // The lambda only passes the pointer on to a static coroutine. Parameters are copied into the
    // coroutine's frame, while a lambda's captures live in the lambda object, which may be gone
    // while the read is suspended.
    return [this]() -> QCoro::Task<ReactionTallies> { return read(this); };
  }
  static QCoro::Task<ReactionTallies> read(SlowReader* self) {
    ++self->calls;
    // The local copy keeps this call's state alive and lets it answer from its own gate, even
    // after a later call has replaced `pending`.
    auto mine = self->pending = std::make_shared<Pending>();
    auto wait = mine->gate.wait();
    co_await wait;
    // Looked at only after the gate opens, so one suspended read can be made to fail or succeed as
    // the test decides.
    if (mine->fail) throw std::runtime_error("offline");
    co_return ReactionTallies(mine->value);
  }
  void answer(ReactionTallies value) {
    // Stored before the gate opens, because open() runs the waiting reader on the spot and it
    // takes the value then.
    pending->value = std::move(value);
    pending->gate.open();
  }
  void fail() {
    pending->fail = true;
    pending->gate.open();
  }
};

TEST(ReactorFetch, OnHoverOneAtATimeDroppedWhenStaleRetriedAfterFailure) {
  SlowReader slow;
  ReactorNames names;
  int redraws = 0;
  names.onNamed = [&] { ++redraws; };
  const QString thumbs = quickReactionSet()[0];
  // No reactor ids, only a count of 2, so the names have to be fetched. The last field is the
  // reader that does it.
  ReactionChoice choice{{{thumbs, {}, 2, false}}, "me", {}, true, slow.reader()};
  names.setChoice(choice);
  EXPECT_EQ(slow.calls, 0);  // nothing fetched before the pointer comes
  names.pointerEntered();
  names.pointerEntered();
  EXPECT_EQ(slow.calls, 1);  // one fetch at a time
  // The counts change mid-fetch: the answer is dropped and, the pointer resting there, a new one starts.
  auto stale = slow.pending;
  choice.tallies[0].count = 3;
  names.setChoice(choice);
  EXPECT_EQ(slow.calls, 2);
  stale->value = {{thumbs, {"a", "b"}, 2, false}};
  stale->gate.open();
  // The answer for a count of 2 no longer fits the 3 set above. Nothing is kept, and the second
  // fetch is still running, so reading() stays true.
  EXPECT_FALSE(names.named().has_value());
  EXPECT_TRUE(names.reading());
  // The second fetch fails: swallowed, and the next hover tries again.
  slow.fail();
  EXPECT_FALSE(names.named().has_value());
  EXPECT_FALSE(names.reading());
  // A failure alone starts no new fetch; the pointer has to come in again for the third call.
  names.pointerLeft();
  names.pointerEntered();
  EXPECT_EQ(slow.calls, 3);
  slow.answer({{thumbs, {"a", "b", "me"}, 3, false}});
  ASSERT_TRUE(names.named().has_value());
  // One redraw over three fetches: the dropped and the failed one never called onNamed.
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(test::await(names.tallies())[0].reactorIds.size(), 3);  // reused, no new fetch
  EXPECT_EQ(slow.calls, 3);
}

TEST(ReactorFetch, AnAnswerAfterTheChipsWentIsDropped) {
  SlowReader slow;
  auto names = std::make_unique<ReactorNames>();
  int redraws = 0;
  names->onNamed = [&] { ++redraws; };
  names->setChoice({{{"x", {}, 1, false}}, "me", {}, true, slow.reader()});
  names->pointerEntered();
  // Destroyed while the fetch is still suspended. The answer that follows resumes the reader with
  // nobody left to tell, so it must touch neither the object nor its callback.
  names.reset();
  slow.answer({{"x", {"a"}, 1, false}});
  EXPECT_EQ(redraws, 0);
}

// --- Selection, time ----------------------------------------------------------------------------

TEST(ThreadSelectionModel, SlicesAcrossMessagesAndTextFromTheModel) {
  QStandardItemModel model;
  model.setItemRoleNames({{Qt::UserRole, "text"}});
  // Row 0 is the newest message, so a higher row stands higher in the thread and is read earlier.
  for (const char* text : {"newest one", "middle message", "oldest text"}) {
    auto* item = new QStandardItem;
    item->setData(QString(text), Qt::UserRole);
    // The model takes ownership of the item.
    model.appendRow(item);
  }
  ThreadSelection selection;
  selection.setModel(&model);
  selection.press(2, 7);             // "oldest |text", at the top
  EXPECT_FALSE(selection.holds(2));  // a caret only
  EXPECT_EQ(selection.selectedText(), "");
  selection.drag(1, 6);  // down into "middle| message"
  // The older message gives its end, from 7 to its length of 11, and the newer one its start, from
  // 0 to 6. The slices depend on the reading order and not on which end was pressed first.
  EXPECT_EQ(selection.sliceStart(2), 7);
  EXPECT_EQ(selection.sliceEnd(2), 11);
  EXPECT_EQ(selection.sliceStart(1), 0);
  EXPECT_EQ(selection.sliceEnd(1), 6);
  EXPECT_FALSE(selection.holds(0));
  EXPECT_EQ(selection.selectedText(), "text\nmiddle");
  // Dragged upwards from the newest message: the same order of reading.
  selection.press(0, 3);
  // The anchor now lies in the lower message: rows 2 and 1 are taken whole and row 0 gives its
  // first three letters, "new".
  selection.drag(2, 0);
  EXPECT_EQ(selection.selectedText(), "oldest text\nmiddle message\nnew");
  // Removing row 0 moves the others down by one, so stored row numbers would point at other
  // messages; the selection reads as empty instead.
  model.removeRow(0);
  EXPECT_EQ(selection.selectedText(), "");
}

TEST(MessageTimeText, SuffixAnd24HourClock) {
  const QDateTime at(QDate(2025, 1, 9), QTime(14, 5));
  // Without a time the suffix stands alone with no space before it; with a time exactly one space
  // joins the two.
  EXPECT_EQ(messageTimeText(std::nullopt, "en", false, "(edited)"), "(edited)");
  EXPECT_EQ(messageTimeText(std::nullopt, "en", false), "");
  EXPECT_EQ(messageTimeText(at, "en", false, "(edited)"), text::clockTime(at, "en", false) + " (edited)");
  EXPECT_TRUE(messageTimeText(at, "en", false).contains("PM"));
  EXPECT_EQ(messageTimeText(at, "en", true), "14:05");
  EXPECT_EQ(messageTimeText(at, "tr", true), "14:05");
  QFont font("Archivo");
  font.setPixelSize(12);
  EXPECT_GT(measureMessageTime("14:05 (edited)", font, true).width(),
            measureMessageTime("14:05 (edited)", font, false).width());
}

// --- Jump ------------------------------------------------------------------------------------------

// A reversed list of `count` rows, `visible` rows per viewport, building the rows in view.
struct FakeList final : ThreadJumpList {
  ThreadJump& jump;
  int count;
  int visible = 20;
  // Rows from `first` up to but not including first + visible are in view, cut off at `count`.
  int first = 0;  // lowest index in view
  bool gone = false;
  int pages = 0;
  QList<int> centred;
  std::vector<std::unique_ptr<QObject>> built;
  // Builds in the body, once `visible` and `first` have their default values.
  FakeList(ThreadJump& jump, int count) : jump(jump), count(count) { build(); }
  void build() {
    built.clear();
    for (int i = first; i < std::min(first + visible, count); ++i) {
      built.push_back(std::make_unique<QObject>());
      jump.track(i, built.back().get());
    }
  }
  bool attached() const override { return !gone; }
  QCoro::Task<void> centre(int index) override {
    centred << index;
    co_return;
  }
  void movePage(bool forward) override {
    ++pages;
    // Done before `first` changes, because both the indices and the positions in `built` still
    // refer to the old page.
    for (int i = first; i < std::min(first + visible, count); ++i) jump.untrack(i, built[i - first].get());
    // Stops at either end of the list: with 400 rows the last page starts at 380. The inner max
    // keeps the upper bound from going below 0 when the list is shorter than the viewport.
    first = std::clamp(first + (forward ? visible : -visible), 0, std::max(0, count - visible));
  }
  QCoro::Task<void> nextFrame() override {
    // The new page's rows exist only after a frame, so the jump has to wait for one after each
    // page before it looks for its row.
    build();
    co_return;
  }
};

TEST(ThreadJumpRules, PagesUntilBuiltHighlightsAndRestarts) {
  FakeClock clock;
  ThreadJump jump(clock);
  FakeList list(jump, 400);
  EXPECT_TRUE(test::await(jump.show(list, 300, "m300")));
  // Rows 0 to 19 are built at first and each page moves by 20, so after 15 pages the view starts
  // at exactly 300.
  EXPECT_EQ(list.pages, 15);
  EXPECT_EQ(list.centred, QList<int>{300});
  EXPECT_EQ(jump.highlighted(), "m300");
  clock.advance(Millis(1000));
  EXPECT_TRUE(test::await(jump.show(list, 305, "m305")));  // moves at once, restarts the time
  EXPECT_EQ(jump.highlighted(), "m305");
  clock.advance(Millis(1000));
  // Two seconds after the first jump but only one after the second: had the time not restarted,
  // the highlight would be gone. At 1600 ms after the second it must be.
  EXPECT_EQ(jump.highlighted(), "m305");
  clock.advance(Millis(600));
  EXPECT_EQ(jump.highlighted(), "");
}

TEST(ThreadJumpRules, GivesUpAfter200RoundsAndNothingAfterDispose) {
  FakeClock clock;
  ThreadJump jump(clock);
  FakeList list(jump, 100);
  // The list has 100 rows, so row 5000 is never built. Paging goes on at the end of the list
  // without moving it, and only the limit on rounds ends the search.
  EXPECT_FALSE(test::await(jump.show(list, 5000, "never")));
  EXPECT_EQ(list.pages, ThreadJump::kMaxRounds);
  EXPECT_EQ(jump.highlighted(), "");
  // Passes everything on to the inner list except that centring first disposes of the jump. This
  // puts the closing in the middle of show(), which must then end with false and light nothing.
  struct Disposing final : ThreadJumpList {
    FakeList& inner;
    ThreadJump& jump;
    Disposing(FakeList& inner, ThreadJump& jump) : inner(inner), jump(jump) {}
    bool attached() const override { return inner.attached(); }
    QCoro::Task<void> centre(int index) override {
      jump.dispose();  // the thread closes while it scrolls
      co_await inner.centre(index);
    }
    void movePage(bool forward) override { inner.movePage(forward); }
    QCoro::Task<void> nextFrame() override { return inner.nextFrame(); }
  } disposing(list, jump);
  EXPECT_FALSE(test::await(jump.show(disposing, 10, "m10")));
  EXPECT_EQ(jump.highlighted(), "");
  list.gone = true;
  EXPECT_FALSE(test::await(jump.show(list, 10, "m10")));
}

// --- Hover bar -------------------------------------------------------------------------------------

TEST(HoverBar, MouseOnlyHeldWhilePopoverAndLitOnTouch) {
  MessageHoverState bar;
  bar.setHoverable(true);
  // The argument tells whether the pointer is a mouse; only a mouse brings up the bar.
  bar.pointerEntered(false);  // touch
  EXPECT_FALSE(bar.shown());
  bar.pointerEntered(true);
  EXPECT_TRUE(bar.shown());
  Gate popoverOpen;
  auto popover = [&]() -> QCoro::Task<void> {
    auto wait = popoverOpen.wait();
    co_await wait;
  };
  // The task runs at once up to its first suspension, so the bar is already held before anything
  // here awaits it.
  auto held = heldWhile(&bar, popover);
  EXPECT_TRUE(bar.held());
  bar.pointerLeft();
  EXPECT_TRUE(bar.shown());  // kept up while the popover is open
  popoverOpen.open();
  // Awaited to the end, so the hold is released before the check. The pointer left earlier, so
  // nothing keeps the bar up any more.
  test::await(std::move(held));
  EXPECT_FALSE(bar.shown());
  // A desktop right click does not light the message; a touch layout's sheet does, until it closes.
  auto sheetOpenWhile = [&](Gate& gate) -> QCoro::Task<void> {
    auto wait = gate.wait();
    co_await wait;
  };
  Gate menu;
  auto desktop = litWhile(&bar, [&] { return sheetOpenWhile(menu); });
  EXPECT_FALSE(bar.litNow());
  menu.open();
  test::await(std::move(desktop));
  // Not hoverable is what marks the touch layout here; the same call to litWhile now lights the
  // message.
  bar.setHoverable(false);
  Gate sheetGate;
  auto touch = litWhile(&bar, [&] { return sheetOpenWhile(sheetGate); });
  EXPECT_TRUE(bar.litNow());
  sheetGate.open();
  test::await(std::move(touch));
  EXPECT_FALSE(bar.litNow());
  auto sheet = []() -> QCoro::Task<void> { co_return; };
  test::await(litWhile(nullptr, sheet));  // without a bar: only awaited
}

// --- Touch gestures ----------------------------------------------------------------------------------

TEST(TouchGestures, SwipePullArmsAtSixtyFourAndCapsAtEightyEight) {
  EXPECT_FALSE(swipeToReplyOffered(false));
  SwipePull pull;
  // update() takes a step and not a position, with left as negative, and returns true only at the
  // moment the pull crosses 64.
  EXPECT_FALSE(pull.update(-60));
  EXPECT_FALSE(pull.release());   // springs back at 60
  EXPECT_TRUE(pull.update(-70));  // armed: one haptic
  // 70 + 500 is cut to 88, and the pull was armed already, so there is no second haptic.
  EXPECT_FALSE(pull.update(-500));
  EXPECT_EQ(pull.distance(), 88);
  // Counted from the cap: 88 - 30 = 58, under 64. Without the cap the finger would have to travel
  // back much further before the pull disarmed.
  EXPECT_FALSE(pull.update(30));  // back under 64...
  EXPECT_FALSE(pull.armed());
  // 58 + 10 = 68, so it crosses 64 a second time.
  EXPECT_TRUE(pull.update(-10));  // ...and across again: another haptic
  EXPECT_TRUE(pull.release());
  EXPECT_EQ(pull.distance(), 0);
  // With false as the second argument the drag has to go further left than 10 before it is
  // claimed; with true a step of 2 is enough. A drag to the right is not claimed even then.
  EXPECT_FALSE(leftwardDragClaimed(-10, false));
  EXPECT_TRUE(leftwardDragClaimed(-19, false));
  EXPECT_TRUE(leftwardDragClaimed(-2, true));
  EXPECT_FALSE(leftwardDragClaimed(40, true));
}

TEST(TouchGestures, KeyboardDismissalByFingerTapOrMove) {
  FakeClock clock;
  int dismissed = 0;
  KeyboardDismissal dismissal(clock, [&] { ++dismissed; });
  // The last argument marks a mouse.
  dismissal.down(1, {0, 0}, true);  // a mouse click never hides it
  dismissal.up(1);
  EXPECT_EQ(dismissed, 0);
  dismissal.down(2, {0, 0}, false);  // a tap
  dismissal.up(2);
  EXPECT_EQ(dismissed, 1);
  dismissal.down(3, {0, 0}, false);  // held half a second: a long press keeps the keyboard
  clock.advance(Millis(500));
  dismissal.up(3);
  EXPECT_EQ(dismissed, 1);
  dismissal.down(4, {0, 0}, false);  // a scroll: as soon as it moved past 18
  dismissal.move(4, {0, 18});
  // Exactly 18 is still within a tap; only 19 counts as a scroll.
  EXPECT_EQ(dismissed, 1);
  dismissal.move(4, {0, 19});
  // The scroll has already hidden the keyboard, so lifting the finger must not count as a tap and
  // hide it again.
  dismissal.up(4);
  EXPECT_EQ(dismissed, 2);
  dismissal.down(5, {0, 0}, false);
  // A cancelled press is forgotten, so the release that follows is not taken for a tap.
  dismissal.cancel(5);
  dismissal.up(5);
  EXPECT_EQ(dismissed, 2);
}

// --- Room signals ------------------------------------------------------------------------------------

TEST(RoomSignals, KindTextsByKindAndEnterSends) {
  struct Case {
    const char* locale;
    RoomKind kind;
    bool enterSends;
    const char* label;
    const char* line;
  };
  // enterSends chooses between "Click" and "Tap" and matters only where the line invites to
  // details. The end-to-end encrypted kinds share a label but name the place differently, a
  // channel or a chat.
  const QList<Case> cases{
      {"en", RoomKind::text, true, "Community", "Messages in this channel are encrypted. Click for details."},
      {"en", RoomKind::text, false, "Community", "Messages in this channel are encrypted. Tap for details."},
      {"tr", RoomKind::text, true, "Topluluk", "Bu kanaldaki mesajlar şifrelidir. Ayrıntılar için tıkla."},
      {"en", RoomKind::secret, true, "End-to-end encrypted",
       "Messages here are end-to-end encrypted. Only the people in this channel can read them."},
      {"tr", RoomKind::directOrGroup, false, "Uçtan uca şifreli",
       "Buradaki mesajlar uçtan uca şifrelidir. Bunları yalnızca bu sohbetteki kişiler okuyabilir."},
  };
  for (const Case& c : cases) {
    const auto texts = l10n::AppLocalizations::lookup(c.locale);
    EXPECT_EQ(roomGlyphLabel(texts, c.kind), QString::fromUtf8(c.label));
    EXPECT_EQ(roomThreadLine(texts, c.kind, c.enterSends), QString::fromUtf8(c.line));
  }
  // The name goes into the line exactly as given, angle brackets included.
  EXPECT_EQ(roomBotReadsLine(l10n::AppLocalizations::lookup("en"), "<b>Echo</b>"),
            "<b>Echo</b> reads every message here. Its maker's computer gets them.");
  const RoomBots bots{QStringList{"a", "b"}};
  const RoomBots same{QStringList{"a", "b"}};
  // The same two names in another order count as a change, so the comparison is by position and
  // not as a set.
  const RoomBots turned{QStringList{"b", "a"}};
  EXPECT_TRUE(bots == same);
  EXPECT_FALSE(bots == turned);
}

TEST(RoomSignals, LiveBadgeInkByLuminance) {
  EXPECT_TRUE(liveBadgeInkIsWhite(DesignColors::light().danger));  // white on red
  EXPECT_FALSE(liveBadgeInkIsWhite(DesignColors::dark().danger));  // black on pink
  // The two extremes by the boundary below: black gives (0 + 0.05)² = 0.0025, under 0.15, so white
  // ink; white gives (1 + 0.05)² = 1.1025, over it, so black ink.
  EXPECT_TRUE(liveBadgeInkIsWhite(qRgb(0, 0, 0)));
  EXPECT_FALSE(liveBadgeInkIsWhite(qRgb(255, 255, 255)));
  // The boundary: (L + 0.05)² = 0.15.
  EXPECT_NEAR(relativeLuminance(qRgb(255, 255, 255)), 1.0, 1e-9);
}

}  // namespace
