#pragma once
// The one-line summary of a channel exception, as its row and its form read it.
//
// Pure function; main thread (the text tables).

#include <QString>

#include "core/network/server_records.h"
#include "l10n/app_localizations.h"

namespace ravok::servers {

QString overrideSummaryLine(const l10n::AppLocalizations& texts, const network::ChannelOverride& override_);

}  // namespace ravok::servers
