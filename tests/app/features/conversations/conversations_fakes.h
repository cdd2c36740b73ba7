/*
 * Stands in for the ports that the conversation view models and flows work against, so a test can
 * script the answers and read back what was asked. A fake either serves values the test put in its
 * public fields, or appends a readable line to a list that the test compares as text. ScreenBase
 * builds the fakes first and then an env over them, so code given that env reaches the fakes. Work
 * started by a view model may still be queued when a call returns, so tests call settle() before
 * they check anything.
 */
#pragma once
// What the conversation screens' tests stand on: the ports with fakes that record, the router's
// moves as lines, a list source whose state the test sets, and the stage, presenter and env.

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "features/conversations/conversation_list_view_model.h"
#include "features/conversations/conversations_env.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_probes.h"
#include "support/view_stage.h"

namespace ravok::conversations::test {

class FakePeers final : public PeerFacts {
 public:
  bool isDeleted(const QString& id) const override { return deleted.contains(id); }
  bool isBlocked(const QString& id) const override { return blocked.contains(id); }
  QString knownName(const QString& id) const override { return names.value(id); }
  QString knownUsername(const QString& id) const override { return usernames.value(id); }
  QSet<QString> deleted;
  QSet<QString> blocked;
  QHash<QString, QString> names;
  QHash<QString, QString> usernames;
};

class FakePeople final : public PeopleDoors {
 public:
  void showUserProfile(QObject*, const QString& id, bool fromConversation) override {
    // The flag is written as a number: a profile opened from a conversation reads "profile ada 1",
    // otherwise "profile ada 0".
    calls << QStringLiteral("profile %1 %2").arg(id).arg(fromConversation);
  }
  std::optional<design::RowAction> blockAction(const QString& id, const QString& name) override {
    design::RowAction a;
    a.label = "Block " + name;
    a.key = "row-block";
    // Captures this, so an action handed out here must not be run after the fake is gone.
    a.onSelected = [this, id] { calls << "block " + id; };
    return a;
  }
  QCoro::Task<std::optional<QStringList>> pickFriends(QStringList alreadyIn, QString title) override {
    calls << "pick " + alreadyIn.join(',') + " " + title;
    // An unset picked stands for a picker that gave no answer, which differs from an empty list.
    co_return picked;
  }
  QCoro::Task<bool> setGroupPicture(QString conversationId) override {
    calls << "picture " + conversationId;
    co_return pictureSet;
  }
  design::OverlayContent friendsPickerBody(QObject*, std::function<void(QStringList)> onPicked) override {
    // Keeps the listener for pickInBody(). Until a body has been asked for there is none, and
    // pickInBody() does nothing.
    pickerListener = std::move(onPicked);
    return {};
  }
  // What the embedded picker would report after the user's picks.
  void pickInBody(const QStringList& ids) {
    if (pickerListener) pickerListener(ids);
  }
  std::function<void(QStringList)> pickerListener;
  QStringList calls;
  std::optional<QStringList> picked;
  bool pictureSet = true;
};

class FakePresence final : public PresenceFacts {
 public:
  std::optional<FriendPresenceState> presenceOf(const QString& id) const override {
    // Checks for the key first, because value() alone would give a default state for an id nobody
    // set.
    return states.contains(id) ? std::optional(states.value(id)) : std::nullopt;
  }
  Subscription presenceChanges(std::function<void(const QString&)> listener) override {
    return changes.listen(std::move(listener));
  }
  // Stores before it publishes, so a listener that reads presenceOf() gets the new state. Writing
  // to states directly tells nobody, which suits a setup made before the model exists.
  void set(const QString& id, FriendPresenceState state) {
    states[id] = state;
    changes.publish(id);
  }
  QHash<QString, FriendPresenceState> states;
  Broadcast<QString> changes;
};

class FakeCalls final : public CallBloc {
 public:
  bool holdsCall() const override { return busy; }
  void placeCall(QString conversationId, QString participantId, std::optional<QString> name, bool video) override {
    placed << QStringLiteral("%1 %2 %3 %4").arg(conversationId, participantId, name.value_or("-")).arg(video);
  }
  bool busy = false;
  QStringList placed;
};

class FakeListSource final : public StateHolder<ConversationListState>, public ConversationListSource {
 public:
  FakeListSource() : StateHolder(QStringLiteral("FakeList"), ConversationListInitial{}) {}
  const ConversationListState& current() const override { return state(); }
  void requestLoad() override { ++loads; }
  QCoro::Task<void> refresh() override {
    ++refreshes;
    co_return;
  }
  void dismissBanner() override { ++dismissals; }
  StateHolderBase* notifier() override { return this; }
  void set(ConversationListState next) { setState(std::move(next)); }
  int loads = 0;
  int refreshes = 0;
  int dismissals = 0;
};

struct Moves {
  QStringList lines;
  bool poppable = true;
  ConversationsNavigation navigation() {
    // The callbacks are positional: push, go, pop, can-pop, settings. They capture this, so Moves
    // must stay where it is, and poppable is read at each call, so a test can change it midway.
    return {[this](const QString& l) { lines << "push " + l; }, [this](const QString& l) { lines << "go " + l; },
            [this] { lines << "pop"; }, [this] { return poppable; },
            [this](const QString& id, const QString& route) { lines << "settings " + id + " " + route; }};
  }
};

// Stage, fakes and env in the order a view test declares them.
struct ScreenBase {
  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter overlays;
  FakePeers peers;
  FakePeople people;
  FakePresence presence;
  FakeCalls calls;
  Moves moves;
  // Comes last because members are built in declaration order and its initialiser uses the ones
  // above.
  ConversationsEnv env{stage.clock, stage.translations, overlays, moves.navigation(), peers, people, presence, true};
};

using ravok::test::click;
using ravok::test::shown;
using ravok::test::textOf;
// Lets queued moves and detached tasks run.
inline void settle() {
  // The condition is never true, so the wait always runs to its limit while events are handled.
  ravok::test::sleepUntil([] { return false; }, 30);
}

}  // namespace ravok::conversations::test
