/*
 * Runs the open command menu as a small state machine around the search. A change of text, index
 * or language ends in refresh, which recomputes the groups, flattens them into one list of hits
 * and pulls the highlight back into range. The index comes from a coroutine that may finish after
 * the menu is gone, so a shared flag guards its delivery. Each way of closing goes through close,
 * which takes effect once and stores the choice before it signals.
 */
#include "features/home/command_menu_view_model.h"

#include <QVariantMap>

namespace ravok::home {
namespace {

QString kindName(CommandKind kind) {
  switch (kind) {
    case CommandKind::person:
      return QStringLiteral("person");
    case CommandKind::chat:
      return QStringLiteral("chat");
    case CommandKind::channel:
      return QStringLiteral("channel");
    case CommandKind::server:
      return QStringLiteral("server");
    case CommandKind::startChat:
      return QStringLiteral("startChat");
  }
  return {};
}

// Keeps the index when it arrives while the menu is still open.
QCoro::Task<void> loadInto(std::shared_ptr<bool> alive, CommandMenuViewModel::LoadIndex loadIndex,
                           std::function<void(CommandIndex)> keep) {
  // The parameters are values, so the coroutine's frame keeps the flag and both functions alive
  // across the wait; references could dangle once load has returned.
  CommandIndex index = co_await loadIndex();
  if (*alive) keep(std::move(index));
}

}  // namespace

CommandMenuViewModel::CommandMenuViewModel(LoadIndex loadIndex, bool fullPage, QObject* parent)
    : QObject(parent), loadIndex_(std::move(loadIndex)), fullPage_(fullPage) {
  // The first refresh works on the empty index, so the view has consistent results before the
  // loader answers.
  refresh();
  load();
}

void CommandMenuViewModel::load() {
  if (!loadIndex_) return;
  // This function holds a bare `this`. It may run only after loadInto has found the flag still
  // true, since the destructor sets it to false.
  std::function<void(CommandIndex)> keep = [this](CommandIndex index) {
    index_ = std::move(index);
    refresh();
  };
  loadInto(alive_, loadIndex_, std::move(keep));
}

void CommandMenuViewModel::retranslate() {
  // Group titles change at once from the index already held; the subtitles follow when the new
  // load delivers.
  refresh();
  load();
}

CommandMenuViewModel::~CommandMenuViewModel() { *alive_ = false; }

void CommandMenuViewModel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit textChanged();
  refresh();
}

void CommandMenuViewModel::refresh() {
  groups_ = CommandSearch(index_).query(text_);
  hits_.clear();
  // Flattened in display order, so an index into hits_ equals the position that rows gives. With
  // highlight 5 and three hits left, the highlight becomes 2; an empty list is handled apart
  // because clamp needs a lower bound no greater than the upper.
  for (const CommandGroup& group : groups_) hits_ += group.hits;
  // Typing keeps the highlight where it was while that row still exists.
  highlight_ = hits_.isEmpty() ? 0 : std::clamp(highlight_, 0, int(hits_.size()) - 1);
  emit resultsChanged();
  emit highlightChanged();
}

QVariantList CommandMenuViewModel::rows() const {
  // Worked out again for the texts of the language now installed; the hits stay where they are.
  const QList<CommandGroup> groups = CommandSearch(index_).query(text_);
  QVariantList rows;
  // Counts hits across all groups and skips headings, so the number can be handed straight to
  // choose.
  int position = 0;
  for (const CommandGroup& group : groups) {
    rows << QVariantMap{
        {QStringLiteral("heading"), true}, {QStringLiteral("title"), group.title}, {QStringLiteral("position"), -1}};
    for (const CommandHit& hit : group.hits) {
      QString faceId = hit.id;
      if (hit.kind == CommandKind::chat && hit.conversationId) faceId = *hit.conversationId;
      if (hit.kind == CommandKind::server && hit.server) faceId = hit.server->serverId;
      rows << QVariantMap{
          {QStringLiteral("heading"), false},
          {QStringLiteral("title"), hit.title},
          {QStringLiteral("subtitle"), hit.subtitle},
          {QStringLiteral("kind"), kindName(hit.kind)},
          {QStringLiteral("userId"), hit.userId.value_or(QString())},
          {QStringLiteral("faceId"), faceId},
          {QStringLiteral("channelKind"), hit.channel ? wireName(hit.channel->kind) : QStringLiteral("text")},
          {QStringLiteral("position"), position++}};
    }
  }
  return rows;
}

// Headings take a row but no position. With groups of 2 and 3 hits and highlight 3, the second
// heading is row 3, position 2 is row 4, and the result is row 5.
int CommandMenuViewModel::highlightRow() const {
  if (hits_.isEmpty()) return -1;
  int row = 0;
  int position = 0;
  for (const CommandGroup& group : groups_) {
    ++row;  // the heading
    for (qsizetype i = 0; i < group.hits.size(); ++i, ++row, ++position)
      if (position == highlight_) return row;
  }
  return -1;
}

QString CommandMenuViewModel::emptyText() const {
  return text_.trimmed().isEmpty() ? qtTrId("commandMenuNoRecent") : qtTrId("commandMenuNothingMatches");
}

void CommandMenuViewModel::move(int step) {
  if (hits_.isEmpty()) return;
  // The highlight stops at both ends and does not wrap round.
  const int next = std::clamp(highlight_ + step, 0, int(hits_.size()) - 1);
  if (next == highlight_) return;
  highlight_ = next;
  emit highlightChanged();
}

bool CommandMenuViewModel::key(int key, int modifiers) {
  // Other modifier bits, such as the keypad's, are masked out so that they cannot spoil the exact
  // comparison for K.
  const auto held =
      Qt::KeyboardModifiers(modifiers) & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (key) {
    case Qt::Key_Down:
      move(1);
      return true;
    case Qt::Key_Up:
      move(-1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter counts as handled even without hits, so it never reaches the text field.
      if (!hits_.isEmpty()) close(hits_.at(highlight_));
      return true;
    case Qt::Key_Escape:
      close(std::nullopt);
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return true;
    case Qt::Key_K:
      // Qt reads Control as Command on Apple systems: the primary modifier alone.
      if (held == Qt::ControlModifier) {
        close(std::nullopt);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void CommandMenuViewModel::choose(int position) {
  if (position >= 0 && position < hits_.size()) close(hits_.at(position));
}

void CommandMenuViewModel::close(std::optional<CommandHit> hit) {
  // The first close wins: a later one can neither replace the choice nor signal again. The choice
  // is stored before the signal because listeners read chosen while handling it.
  if (closed_) return;
  closed_ = true;
  chosen_ = std::move(hit);
  emit closeRequested();
}

}  // namespace ravok::home
