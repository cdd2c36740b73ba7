/*
 * Decides which emoji a user may put on a message, words the chip texts, and loads reactor names
 * when tallies arrive with counts only. Toggling passes the outcome to the choice's callback and
 * leaves the held tallies as they are. A fetch starts from the pointer or from a caller awaiting
 * the tallies, and both go through one shared flight. Its answer is kept only while the tallies it
 * was asked for are still the current ones.
 */
#include "shared/design/thread/reactions.h"

#include "core/base/task.h"

namespace ravok::design {

const QStringList& quickReactionSet() {
  static const QStringList set{QString::fromUtf8("\U0001F44D"), QString::fromUtf8("\u2764\uFE0F"),
                               QString::fromUtf8("\U0001F602"), QString::fromUtf8("\U0001F62E"),
                               QString::fromUtf8("\U0001F622"), QString::fromUtf8("\U0001F64F")};
  return set;
}

namespace {
// The result points into `tallies`, so it holds only while that list lives unchanged; null when
// the emoji has no tally.
const ReactionTally* tallyOf(const ReactionTallies& tallies, const QString& emoji) {
  for (const ReactionTally& tally : tallies)
    if (tally.emoji == emoji) return &tally;
  return nullptr;
}
}  // namespace

bool ReactionChoice::offers(const QString& emoji) const {
  if (!canReact) return false;
  if (!full()) return true;
  return tallyOf(tallies, emoji) != nullptr;
}

QStringList ReactionChoice::quick() const {
  QStringList offered;
  for (const QString& emoji : quickReactionSet())
    if (offers(emoji)) offered << emoji;
  return offered;
}

bool ReactionChoice::isMine(const QString& emoji) const {
  for (const ReactionTally& tally : tallies)
    if (tally.emoji == emoji && tally.isMine(myId)) return true;
  return false;
}

// Ownership is tested before `offers`, so a user who may no longer react can still take a reaction
// back.
void ReactionChoice::toggle(const QString& emoji) const {
  if (!onToggle) return;
  if (isMine(emoji))
    onToggle(emoji, false);
  else if (offers(emoji))
    onToggle(emoji, true);
}

// The test is for a given count, not a positive one.
qint64 tallyCount(const ReactionTally& tally) { return tally.count ? *tally.count : tally.reactorIds.size(); }

QString reactionChipLabel(const l10n::AppLocalizations& texts, const QString& emoji, qint64 count) {
  const QString counted =
      count == 1 ? texts.text("reactionCountOne") : texts.text("reactionCountMany").arg(QString::number(count));
  return emoji + QStringLiteral(", ") + counted;
}

QString reactionNamesText(const l10n::AppLocalizations& texts, const ReactionTally& tally,
                          const std::optional<ReactionTallies>& named, const QString& myId,
                          const std::function<QString(const QString&)>& nameOf) {
  const ReactionTally* source = tally.named() ? &tally : (named ? tallyOf(*named, tally.emoji) : nullptr);
  if (source && !source->named()) source = nullptr;
  if (!source) return reactionChipLabel(texts, tally.emoji, tallyCount(tally));
  QStringList names;
  // With 12 ids and no separate count, ten names are joined and the suffix gets 12 - 10 = 2.
  for (const QString& id : source->reactorIds.mid(0, 10))
    names << (id == myId ? texts.text("reactionYou") : nameOf ? nameOf(id) : id);
  QString text = names.join(QStringLiteral(", "));
  const qint64 count = tallyCount(*source);
  if (count > 10) text += texts.text("reactionNamesMore").arg(QString::number(count - 10));
  return text;
}

bool reactorsWanted(const ReactionChoice& choice) {
  if (!choice.readReactors) return false;
  for (const ReactionTally& tally : choice.tallies)
    if (!tally.named()) return true;
  return false;
}

ReactorNames::~ReactorNames() { *alive_ = false; }

void ReactorNames::setChoice(ReactionChoice choice) {
  // Compared before the move overwrites the old tallies. Equal tallies still bring in the new
  // callbacks, but keep the names and any fetch under way.
  const bool changed = choice.tallies != choice_.tallies;
  choice_ = std::move(choice);
  if (!changed) return;
  named_.reset();
  flight_ = std::make_unique<Flight>();
  // The pointer is already over the chips and will not enter again, so the new tallies are read
  // now.
  if (asked_) startRead();
}

void ReactorNames::pointerEntered() {
  asked_ = true;
  startRead();
}

void ReactorNames::startRead() {
  if (!reactorsWanted(choice_) || named_ || flight_->inFlight()) return;
  runDetached(QStringLiteral("Reading the reactors"), tallies());
}

QCoro::Task<ReactionTallies> ReactorNames::tallies() {
  if (!reactorsWanted(choice_)) co_return ReactionTallies(choice_.tallies);
  if (named_) co_return ReactionTallies(*named_);
  // Copied before the wait, because `choice_` may be replaced or gone by the time a failed fetch
  // needs it.
  ReactionTallies fallback = choice_.tallies;
  auto start = [this] { return read(alive_, this, choice_.tallies, choice_.readReactors); };
  const std::optional<ReactionTallies> got = co_await flight_->run(start);
  co_return got ? ReactionTallies(*got) : fallback;
}

// Static, with its arguments held by value in the coroutine frame, so it can finish after the
// object has gone. `alive` has to be tested before `self` is touched.
QCoro::Task<std::optional<ReactionTallies>> ReactorNames::read(std::shared_ptr<bool> alive, ReactorNames* self,
                                                               ReactionTallies remembered,
                                                               std::function<QCoro::Task<ReactionTallies>()> reader) {
  std::optional<ReactionTallies> result;
  try {
    result = co_await reader();
  } catch (...) {
    // Swallowed: the tooltips keep the counts, and the next pointer entry tries again.
    co_return std::nullopt;
  }
  if (*alive && self->choice_.tallies == remembered) {
    self->named_ = result;
    if (self->onNamed) self->onNamed();
  }
  co_return result;
}

}  // namespace ravok::design
