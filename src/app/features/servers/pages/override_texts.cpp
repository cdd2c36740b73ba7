/*
 * Sums up a channel exception in one line by counting its allowed and denied permissions; a side
 * with zero entries is left out of the wording.
 */
#include "features/servers/pages/override_texts.h"

namespace ravok::servers {

QString overrideSummaryLine(const l10n::AppLocalizations& texts, const network::ChannelOverride& override_) {
  const int a = override_.allow.size();
  const int d = override_.deny.size();
  if (a > 0 && d > 0) return texts.text("overridesAllowedDenied").arg(a).arg(d);
  if (a > 0) return texts.text("overridesAllowed").arg(a);
  if (d > 0) return texts.text("overridesDenied").arg(d);
  return texts.text("overridesNothingSet");
}

}  // namespace ravok::servers
