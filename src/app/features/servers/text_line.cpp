/*
 * Keeps the error itself, so each call words it with the given table.
 */
#include "features/servers/text_line.h"

#include "core/network/api_exception.h"

namespace ravok::servers {

TextLine failureLine(std::exception_ptr error) {
  return [error](const l10n::AppLocalizations& texts) { return network::apiFailureLine(texts, error); };
}

}  // namespace ravok::servers
