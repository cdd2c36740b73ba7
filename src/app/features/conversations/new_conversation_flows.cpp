/*
 * Runs the three ways to a new conversation, each as a coroutine that either pushes a page and
 * ends, or shows a sheet and waits for its answer. The sheet's view model lives in the coroutine's
 * frame, and its answer is an id, a failure line or nothing. Start chat passes the chosen user id
 * to new chat, whose view model makes the conversation once and then either closes its sheet with
 * the outcome or settles it as a page.
 */
#include "features/conversations/new_conversation_flows.h"

#include <QVariantMap>

#include "core/base/task.h"

namespace ravok::conversations {
namespace {

QUrl viewUrl(const char* file) {
  return QUrl(QStringLiteral("qrc:/qt/qml/Ravok/Features/Conversations/") + QLatin1String(file));
}

}  // namespace

NewChatViewModel::NewChatViewModel(ConversationsEnv env, ConversationMaking& making, QString participantId,
                                   bool inDialog, QObject* parent)
    : QObject(parent), env_(env), making_(making), participantId_(std::move(participantId)), inDialog_(inDialog) {}

void NewChatViewModel::start() {
  // Runs once per view model, so a repeated call from the view does not ask for the conversation
  // again.
  if (started_) return;
  started_ = true;
  QPointer<NewChatViewModel> self(this);
  // The lambda captures nothing: parameters are kept in the coroutine's frame, while captures
  // would die with the lambda object at the end of `start`. `making` stays a reference and must
  // outlive the run.
  auto run = [](QPointer<NewChatViewModel> self, ConversationsEnv env, ConversationMaking& making,
                QString participantId) -> QCoro::Task<void> {
    const std::variant<QString, QString> outcome = co_await runNewChat(env, making, participantId);
    if (!self) co_return;
    // Both alternatives are QString, so the index tells them apart: 0 is a conversation id, 1 a
    // failure line.
    if (!self->inDialog_) {
      self->settlePage(outcome);
    } else if (outcome.index() == 0) {
      emit self->closeRequested(QVariantMap{{QStringLiteral("id"), std::get<0>(outcome)}});
    } else {
      emit self->closeRequested(QVariantMap{{QStringLiteral("line"), std::get<1>(outcome)}});
    }
  };
  runDetached(QStringLiteral("new chat"), run(self, env_, making_, participantId_));
}

// The queued call has this object as its context, so Qt drops it if the view model is destroyed
// first. It works on copies of `env` and the outcome, because the pop can destroy the view model
// while the lambda still runs.
void NewChatViewModel::settlePage(const std::variant<QString, QString>& outcome) {
  const ConversationsEnv env = env_;
  QMetaObject::invokeMethod(
      this,
      [env, outcome] {
        if (outcome.index() == 0) {
          openCreatedConversation(env.navigation, std::get<0>(outcome));
          return;
        }
        env.toast(std::get<1>(outcome), true);
        // A page with nothing beneath it cannot go back, so home takes its place.
        if (env.navigation.canPop()) {
          env.navigation.pop();
        } else {
          env.navigation.go(QStringLiteral("/home"));
        }
      },
      Qt::QueuedConnection);
}

QCoro::Task<void> showStartChat(NewConversationFlows flows, QPointer<QObject> context) {
  if (!flows.desktopSurfaces()) {
    flows.env.navigation.push(QStringLiteral("/chat/start"));
    co_return;
  }
  // Held in the coroutine's frame, so the model lives until the sheet has closed. The two empty
  // callbacks make it answer through `closeRequested`.
  const design::SurfaceModel<StartChatViewModel> model(new StartChatViewModel(flows.env, flows.making, true, {}, {}));
  design::SheetSpec sheet;
  sheet.maxWidth = 420;
  sheet.content.url = viewUrl("StartChatSheet.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  const std::optional<QVariant> answer = co_await flows.env.overlays.showAdaptiveSheet(std::move(sheet));
  // No answer and the invalid QVariant that `cancel` sends both become an empty id, which ends the
  // flow.
  const QString userId = answer ? answer->toString() : QString();
  if (userId.isEmpty() || !context) co_return;
  co_await showNewChat(flows, context, userId);
}

QCoro::Task<void> showNewChat(NewConversationFlows flows, QPointer<QObject> context, QString participantId) {
  if (!flows.desktopSurfaces()) {
    flows.env.navigation.push(QStringLiteral("/chat/new/") + participantId);
    co_return;
  }
  // The router's moves are taken now: the calling view may be gone when the sheet closes.
  const ConversationsNavigation navigation = flows.env.navigation;
  const design::SurfaceModel<NewChatViewModel> model(
      new NewChatViewModel(flows.env, flows.making, participantId, true));
  design::SheetSpec sheet;
  sheet.maxWidth = 420;
  sheet.content.url = viewUrl("NewChatSheet.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  const std::optional<QVariant> answer = co_await flows.env.overlays.showAdaptiveSheet(std::move(sheet));
  if (!answer || !context) co_return;
  // An answer that is not a map becomes an empty one; both look-ups then give empty strings and
  // nothing happens.
  const QVariantMap outcome = answer->toMap();
  if (const QString id = outcome.value(QStringLiteral("id")).toString(); !id.isEmpty()) {
    openCreatedConversation(navigation, id);
  } else if (const QString line = outcome.value(QStringLiteral("line")).toString(); !line.isEmpty()) {
    flows.env.toast(line, true);
  }
}

QCoro::Task<void> showCreateGroup(NewConversationFlows flows, QPointer<QObject> context) {
  if (!flows.desktopSurfaces()) {
    flows.env.navigation.push(QStringLiteral("/group/create"));
    co_return;
  }
  const ConversationsNavigation navigation = flows.env.navigation;
  const design::SurfaceModel<CreateGroupViewModel> model(new CreateGroupViewModel(flows.env, flows.making, true, {}));
  design::SheetSpec sheet;
  sheet.maxWidth = 480;
  sheet.scrollable = false;
  sheet.content.url = viewUrl("CreateGroupSheet.qml");
  sheet.content.properties = {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}};
  const std::optional<QVariant> answer = co_await flows.env.overlays.showAdaptiveSheet(std::move(sheet));
  // The answer is a bare id and not a map as in new chat, because a failed creation stays in the
  // form as its error line.
  const QString id = answer ? answer->toString() : QString();
  if (id.isEmpty() || !context) co_return;
  openCreatedConversation(navigation, id);
}

}  // namespace ravok::conversations
