#pragma once
// What the body of a channel holds alike, a text or a secret one: the text table it speaks in, its
// route arguments, whether it lies in a wide pane, and the presenter of its overlays (none in tests
// that show no overlay).
//
// Main thread.

#include <QString>
#include <utility>

#include "core/navigation/route_args.h"
#include "l10n/app_localizations.h"

namespace ravok::design {
class OverlayPresenter;
}  // namespace ravok::design

namespace ravok::servers {

class ChannelViewBasics {
 public:
  const navigation::ChannelRouteArgs& args() const { return args_; }
  const l10n::AppLocalizations& texts() const { return texts_; }
  bool wide() const { return wide_; }
  // The placeholder rows while the thread loads: a wide pane has room for more.
  int skeletonRows() const { return wide_ ? 6 : 3; }
  QString language() const { return texts_.localeName(); }

 protected:
  ChannelViewBasics(const l10n::AppLocalizations& texts, navigation::ChannelRouteArgs args, bool wide,
                    design::OverlayPresenter* presenter)
      : texts_(texts), args_(std::move(args)), wide_(wide), presenter_(presenter) {}
  ~ChannelViewBasics() = default;

  l10n::AppLocalizations texts_;
  navigation::ChannelRouteArgs args_;
  bool wide_ = true;
  design::OverlayPresenter* presenter_ = nullptr;
};

}  // namespace ravok::servers
