#pragma once
// Reactions as every thread offers them. `ReactionChoice` holds a message's tallies and decides
// what the user may add: nothing without `canReact`, never a 21st distinct emoji (an emoji already
// on the message may always be joined), while taking the user's own reaction back is always
// allowed. The chip texts (label, and the names text that lists who reacted) are built here in
// both languages. `ReactorNames` fetches the reactors of tallies that carry counts only (server
// channels): on demand, one fetch at a time, reused until the tallies change, and a fetch that
// answers after the tallies changed or after the chips went is dropped.
//
// Main thread for ReactorNames; the rest is pure.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/shared_flight.h"
#include "core/storage/reaction_queries.h"
#include "l10n/app_localizations.h"

namespace ravok::design {

using storage::ReactionTallies;
using storage::ReactionTally;

inline constexpr int kMaxDistinctReactions = 20;

// 👍 ❤️ 😂 😮 😢 🙏, in this order.
const QStringList& quickReactionSet();

struct ReactionChoice {
  ReactionTallies tallies;
  QString myId;
  std::function<void(const QString& emoji, bool on)> onToggle;
  bool canReact = true;
  // Fetches the tallies with their reactor ids; absent where the tallies carry them already.
  std::function<QCoro::Task<ReactionTallies>()> readReactors;

  bool full() const { return tallies.size() >= kMaxDistinctReactions; }
  bool more() const { return canReact && !full(); }
  bool offers(const QString& emoji) const;
  QStringList quick() const;
  bool any() const { return more() || !quick().isEmpty(); }
  bool isMine(const QString& emoji) const;
  // Takes the user's own reaction back, else adds it when offered, else nothing.
  void toggle(const QString& emoji) const;
};

// A tally's count: the given one, else the number of its ids.
qint64 tallyCount(const ReactionTally& tally);

// "👍, 3 reactions" / "👍, 3 tepki".
QString reactionChipLabel(const l10n::AppLocalizations& texts, const QString& emoji, qint64 count);
// Who reacted with `tally`'s emoji: the first ten of the named tally (the tally itself when named,
// else the entry of `named` with its emoji), "You" for `myId`, and "and N more" past ten; the chip
// label when no named tally is known.
QString reactionNamesText(const l10n::AppLocalizations& texts, const ReactionTally& tally,
                          const std::optional<ReactionTallies>& named, const QString& myId,
                          const std::function<QString(const QString&)>& nameOf);

// The chips need names fetched: the choice can read reactors and some tally is not named.
bool reactorsWanted(const ReactionChoice& choice);

// The reactor fetch of one chips view.
class ReactorNames {
 public:
  // The chips' current choice (its tallies and reader).
  void setChoice(ReactionChoice choice);
  const ReactionChoice& choice() const { return choice_; }
  const std::optional<ReactionTallies>& named() const { return named_; }
  bool reading() const { return flight_->inFlight(); }
  // The pointer entered (names wanted: a fetch starts when needed) or left the chips.
  void pointerEntered();
  void pointerLeft() { asked_ = false; }
  bool asked() const { return asked_; }
  // The tallies to use: the choice's, `named`, or those of the fetch under way (or a new one);
  // the choice's when that fetch fails.
  QCoro::Task<ReactionTallies> tallies();
  // Called when `named` changed (the chips redraw).
  std::function<void()> onNamed;

  ~ReactorNames();

 private:
  using Flight = SharedFlight<std::optional<ReactionTallies>>;
  static QCoro::Task<std::optional<ReactionTallies>> read(std::shared_ptr<bool> alive, ReactorNames* self,
                                                          ReactionTallies remembered,
                                                          std::function<QCoro::Task<ReactionTallies>()> reader);
  void startRead();

  ReactionChoice choice_;
  std::optional<ReactionTallies> named_;
  // Replaced when the tallies change, so that a fetch of the old ones is no longer joined.
  std::unique_ptr<Flight> flight_ = std::make_unique<Flight>();
  bool asked_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ravok::design
