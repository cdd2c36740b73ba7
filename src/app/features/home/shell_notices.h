#pragma once
// The shell's notices as the desktop has them. The browser tab's favicon learns whether anything
// is unread (`UnreadFavicon`: handed only changes, and false when the shell goes); the desktop's
// favicon does nothing. The ask to turn on browser notifications never shows on the desktop, whose
// notification permission always reads as unsupported, so the desktop shell carries no strip for it.
//
// Main thread; nothing fails.

#include <QList>
#include <functional>
#include <optional>

namespace ravok::home {

class UnreadFavicon {
 public:
  using Facility = std::function<void(bool anyUnread)>;
  // Without a facility (the desktop) nothing is handed over.
  explicit UnreadFavicon(Facility facility = {}) : facility_(std::move(facility)) {}
  ~UnreadFavicon();
  UnreadFavicon(const UnreadFavicon&) = delete;
  UnreadFavicon& operator=(const UnreadFavicon&) = delete;

  // The four destinations' counts, in branch order.
  void update(const QList<int>& counts);

 private:
  Facility facility_;
  std::optional<bool> last_;
};

}  // namespace ravok::home
