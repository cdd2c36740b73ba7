// The composer through its real view: a session over a test chat adapter drives DesignComposer in
// a window; text is typed as key presses and input-method events.
#include <gtest/gtest.h>
#include <QInputMethodEvent>

#include "../composer/composer_fakes.h"
#include "overlay_fixture.h"
#include "shared/composer/composer_session.h"
#include "shared/design/composer/design_composer_model.h"
#include "support/fake_overlay_presenter.h"

using namespace ravok::design;
using namespace ravok::design::test;
using ravok::composer::ComposerSession;
using ravok::composer::ComposerSessionOptions;
using ravok::composer::ReturnedSend;
using ravok::composer::SendHoldReason;
using ravok::composer::test::channelRow;
using ravok::composer::test::FakeChannel;
using ravok::composer::test::FakeOutbox;
using ravok::mentions::MentionCandidate;
using ravok::mentions::MentionPick;

namespace {

// Holds a session, its model and the view over a fake chat, outbox and overlay presenter. One
// fixture object serves a whole test, so the tables call open() for each case and reset by hand
// what outlives it: requests, drafts and editLastAsked.
struct ComposerViews : OverlayFixture {
  ravok::storage::DraftStore drafts;
  std::shared_ptr<FakeOutbox> outbox = std::make_shared<FakeOutbox>();
  FakeChannel chat;  // an adapter whose drafts turn tokens back into picks
  ravok::test::FakeOverlayPresenter overlays;
  std::unique_ptr<ComposerSession> session;
  std::unique_ptr<DesignComposerModel> model;
  bool editLastAsked = false;

  // A thread screen's wiring: the session's operations as the view's callbacks, its hold reason as
  // the hold line.
  QQuickItem* open(bool withEditLast = true) {
    // Taken down from the outside in: the view uses the model, and the model holds a plain pointer
    // to the session's controller. On a second call the previous set is still there.
    harness.reset();
    model.reset();
    session = std::make_unique<ComposerSession>(chat, &drafts, nullptr, "c1", ComposerSessionOptions{outbox, false});
    ComposerCallbacks callbacks;
    // The callbacks reach the session through the fixture at the time of the call, so they hold no
    // pointer to one particular session.
    callbacks.onSend = [this] { session->send(); };
    callbacks.onTyped = [this] { session->typed(); };
    callbacks.onEscape = [this] { session->endEdit(); };
    if (withEditLast) {
      callbacks.onEditLast = [this] {
        // Records that the view asked, whatever editLast() returns, so a test can tell an Up that
        // never got here from one that found nothing to edit.
        editLastAsked = true;
        return session->editLast();
      };
    }
    model = std::make_unique<DesignComposerModel>(session->controller(), callbacks, &overlays);
    model->setHint("Message Ada");
    // Connected once the model exists, since the lambda writes to it. The connection ends with the
    // session.
    QObject::connect(session.get(), &ComposerSession::changed, [this] {
      model->setHoldLine(
          ravok::composer::handedBackLine(ravok::l10n::AppLocalizations::lookup("en"), session->holdReason()));
    });
    harness = std::make_unique<ravok::test::QmlHarness>();
    QObject* root = harness->loadInline(
        "import QtQuick\nimport Ravok.Design\nItem {\n  required property DesignComposerModel composer\n"
        "  DesignComposer { objectName: 'composer'; y: 300; width: 480; viewModel: composer }\n}\n",
        {{"composer", QVariant::fromValue(model.get())}}, QSize(600, 420));
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a pointer.
    EXPECT_NE(root, nullptr);
    // Keys are sent to the window, which passes them to the item with active focus. Without an
    // active window and a focused field the typed text would go nowhere.
    harness->window()->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(harness->window()));
    field()->forceActiveFocus();
    return field();
  }
  QQuickItem* field() { return item("composer-field"); }
  QString fieldText() { return field()->property("text").toString(); }
  // Sends the whole string as one key press without a key code, which allows letters and emoji
  // that no single key stands for. Unlike key(), it does not settle afterwards.
  void type(const QString& text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(harness->window(), &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(harness->window(), &release);
  }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(harness->window(), Qt::Key(key), modifiers);
    settle();
  }
  // Leaves "@Ad" as an open mention and picks Ada for it. The pick completes the name and adds a
  // space, so the field ends in "@Ada ".
  void typeWithMention() {
    type("Merhaba Işık ğüş 😀 ");
    type("@Ad");
    session->controller()->pick(
        MentionCandidate("Ada", "<@u1>", ravok::mentions::MentionCandidateKind::member, {}, "u1"));
  }
};

TEST_F(ComposerViews, NothingLostThroughTheView) {
  // What the user sees; body below is what the chat receives, with the token in place of the name.
  // "Merhaba Işık ğüş 😀 " takes 20 UTF-16 units, the emoji counting as two, hence the picks at 20.
  const QString sent = "Merhaba Işık ğüş 😀 @Ada";
  const QString body = "Merhaba Işık ğüş 😀 <@u1>";
  struct Case {
    const char* what;
    std::function<void(ComposerViews&)> between;  // after Enter, before the refusal or hand-back
    std::function<void(ComposerViews&)> refuse;
    QString field;
    QList<MentionPick> picks;
  };
  // The second mention moves down when the refused text is put in front: 24 for that text, 1 for
  // the line break and 5 for "then " place it at 30.
  const MentionPick pickAfterLine(static_cast<int>(sent.size()) + 1 + 5, 4, "<@u1>");
  // In each case the returned text comes first, then a line break and whatever was typed since.
  // With nothing typed there is no line break.
  const Case cases[] = {
      {"refused with an empty field",
       [](ComposerViews&) {},
       [](ComposerViews& f) { f.chat.answer(false); },
       sent,
       {MentionPick(20, 4, "<@u1>")}},
      {"refused while typing",
       [](ComposerViews& f) {
         f.type("then ");
         f.type("@Ad");
         f.session->controller()->pick(
             MentionCandidate("Ada", "<@u1>", ravok::mentions::MentionCandidateKind::member, {}, "u1"));
         f.type("ok");
       },
       [](ComposerViews& f) { f.chat.answer(false); },
       sent + "\nthen @Ada ok",
       {MentionPick(20, 4, "<@u1>"), pickAfterLine}},
      {"refused during an edit (stashed)",
       [](ComposerViews& f) {
         f.type("draft");
         // Starting the edit puts "draft" aside and shows "old" in the field.
         f.session->startEdit(channelRow(5, "old"));
       },
       [](ComposerViews& f) {
         f.chat.answer(false);
         // The refused text must not land in the message being edited. It joins the stashed draft,
         // which comes back when Escape ends the edit.
         EXPECT_EQ(f.fieldText(), "old");
         f.key(Qt::Key_Escape);
       },
       sent + "\ndraft",
       {MentionPick(20, 4, "<@u1>")}},
      {"handed back with its hold line",
       [](ComposerViews& f) {
         // Here the chat accepts the message, and the outbox hands it back later with its token.
         // The expected pick shows that the token became a mention again.
         f.chat.answer(true);
         f.type("next");
       },
       [](ComposerViews& f) {
         f.outbox->returns.publish(
             ReturnedSend{"c1", "Merhaba Işık ğüş 😀 <@u1>", std::nullopt, SendHoldReason::rateLimited});
         f.settle();
         EXPECT_TRUE(f.item("composer-hold-line")->isVisible());
       },
       sent + "\nnext",
       {MentionPick(20, 4, "<@u1>")}},
      {"refused after the thread was left (draft slot)",
       [](ComposerViews& f) {
         f.type("later");
         // The session has to be gone before the refusal arrives. Leaving this to open() would be
         // too late, as that call comes after the answer.
         f.harness.reset();
         f.model.reset();
         f.session.reset();
       },
       [](ComposerViews& f) {
         // With no composer left to take the text back, it goes to the draft of "c1", where the
         // session made by open() finds it.
         f.chat.answer(false);
         f.open();
       },
       sent + "\nlater",
       {MentionPick(20, 4, "<@u1>")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chat.requests.clear();
    // Otherwise the text left by the previous case would be restored by open() and stand in front
    // of what is typed here.
    drafts.forget("c1");
    open();
    typeWithMention();
    EXPECT_EQ(fieldText(), sent + " ");
    key(Qt::Key_Return);
    ASSERT_EQ(chat.requests.size(), 1);
    // The field's trailing space is not part of what is sent.
    EXPECT_EQ(chat.requests[0].text, body);
    // The field empties on sending, before the chat has answered; the answer comes in refuse.
    EXPECT_EQ(fieldText(), "");
    c.between(*this);
    c.refuse(*this);
    settle();
    EXPECT_EQ(fieldText(), c.field);
    EXPECT_EQ(session->controller()->picks(), c.picks);
    // The hold line goes when the user types.
    type("!");
    settle();
    EXPECT_FALSE(item("composer-hold-line")->isVisible());
  }
}

TEST_F(ComposerViews, KeyRouting) {
  struct Case {
    const char* what;
    std::function<void(ComposerViews&)> act;
    int requests;
    std::optional<QString> field;  // none: not looked at
  };
  const Case cases[] = {
      {"Enter in an empty field sends nothing and adds no line", [](ComposerViews& f) { f.key(Qt::Key_Return); }, 0,
       ""},
      {"Shift+Enter breaks the line",
       [](ComposerViews& f) {
         f.type("a");
         f.key(Qt::Key_Return, Qt::ShiftModifier);
         f.type("b");
       },
       0, "a\nb"},
      {"keypad Enter sends",
       [](ComposerViews& f) {
         f.type("hi");
         f.key(Qt::Key_Enter, Qt::KeypadModifier);
       },
       1, ""},
      {"Enter while composing confirms the composition",
       [](ComposerViews& f) {
         f.type("ko");
         // Text still being composed, as an input method delivers it, sent straight to the field.
         // The Enter that follows belongs to the composition, so no request may be made, and the
         // field's text is left unchecked.
         QInputMethodEvent composing("ㄴ", {});
         QCoreApplication::sendEvent(f.field(), &composing);
         EXPECT_TRUE(f.field()->property("inputMethodComposing").toBool());
         f.key(Qt::Key_Return);
         QInputMethodEvent commit;
         commit.setCommitString("ㄴ");
         QCoreApplication::sendEvent(f.field(), &commit);
       },
       0, std::nullopt},
      {"Up in a filled field moves the caret",
       [](ComposerViews& f) {
         f.type("abc");
         f.key(Qt::Key_Up);
         EXPECT_FALSE(f.editLastAsked);
       },
       0, "abc"},
      {"Up in an empty field opens the last own message",
       [](ComposerViews& f) {
         // Gives the session a message of one's own; without one, Up would have nothing to open.
         f.session->threadChanged({channelRow(1, "mine")});
         f.key(Qt::Key_Up);
         EXPECT_TRUE(f.session->editing());
       },
       0, "mine"},
      {"Escape ends the edit",
       [](ComposerViews& f) {
         f.type("draft");
         f.session->startEdit(channelRow(1, "mine"));
         f.key(Qt::Key_Escape);
       },
       0, "draft"},
      {"disabled: Enter and the send button do nothing, the text stays",
       [](ComposerViews& f) {
         f.type("kept");
         // Disabled through the model. The dimmed view, the ignored keys and the ignored clicks
         // must all follow from this one call, and the empty list of overlay calls shows that the
         // emoji button opened nothing.
         f.model->setEnabled(false);
         f.settle();
         EXPECT_EQ(f.item("composer")->opacity(), 0.45);
         f.key(Qt::Key_Return);
         f.click("composer-send");
         f.click("composer-emoji");
         EXPECT_TRUE(f.overlays.calls.isEmpty());
       },
       0, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chat.requests.clear();
    drafts.forget("c1");
    editLastAsked = false;
    // Builds a fresh session, so no text or open edit carries over from the case before.
    open();
    c.act(*this);
    settle();
    EXPECT_EQ(chat.requests.size(), c.requests);
    if (c.field) {
      EXPECT_EQ(fieldText(), *c.field);
    }
  }
}

TEST_F(ComposerViews, AnEmojiReplacesTheSelectionAndTheSendButtonFollowsSendable) {
  open();
  EXPECT_FALSE(item("composer-send")->property("canSend").toBool());
  type("hello world");
  EXPECT_TRUE(item("composer-send")->property("canSend").toBool());
  // Selects "world", characters 6 to 11, which the emoji then replaces.
  QMetaObject::invokeMethod(field(), "select", Q_ARG(int, 6), Q_ARG(int, 11));
  // Set before the click, because the fake presenter answers the popover with it.
  overlays.popoverAnswer = QString("🎉");
  click("composer-emoji");
  EXPECT_EQ(overlays.calls, QStringList{"popover Emoji"});
  EXPECT_EQ(fieldText(), "hello 🎉");
  // The caret stands behind the emoji: 6 for "hello " plus 2, since the emoji takes two UTF-16
  // units.
  EXPECT_EQ(field()->property("cursorPosition").toInt(), 8);
  EXPECT_TRUE(field()->hasActiveFocus());

  // With sendsEmpty (an edit of a message with an attachment) the button works on an empty field.
  session->controller()->clear();
  settle();
  EXPECT_FALSE(item("composer-send")->property("canSend").toBool());
  model->setSendsEmpty(true);
  settle();
  EXPECT_TRUE(item("composer-send")->property("canSend").toBool());
}

TEST_F(ComposerViews, PlaceholderFitsTheWidthAndPaddingsFollowTheStyle) {
  open();
  // The long hint comes first and the shorter one is the fallback. At a width of 600 the first
  // fits, at 200 it does not.
  model->setHint("Message the whole group of old school friends", {"Message"});
  settle();
  QQuickItem* composer = item("composer");
  composer->setWidth(600);
  settle();
  EXPECT_EQ(item("composer-placeholder")->property("text").toString(), "Message the whole group of old school friends");
  composer->setWidth(200);
  settle();
  EXPECT_EQ(item("composer-placeholder")->property("text").toString(), "Message");
  // The same numbers as composerVerticalPadding gives: 7 for text of 15 with a line of 22, and 7.5
  // for text of 14 with a line of 21 in the dense style below.
  EXPECT_EQ(field()->property("topPadding").toReal(), 7);
  model->setDense(true);
  settle();
  EXPECT_EQ(field()->property("topPadding").toReal(), 7.5);
}

}  // namespace
