#include "features/home/shell_notices.h"

#include <algorithm>

namespace ravok::home {

UnreadFavicon::~UnreadFavicon() {
  if (facility_) facility_(false);
}

void UnreadFavicon::update(const QList<int>& counts) {
  const bool any = std::any_of(counts.begin(), counts.end(), [](int count) { return count > 0; });
  if (last_ == any) return;
  last_ = any;
  if (facility_) facility_(any);
}

}  // namespace ravok::home
