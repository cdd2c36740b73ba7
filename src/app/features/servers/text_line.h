#pragma once
// A line the user reads, kept as a function of the text table so that it follows the language it
// is shown in. Empty: no line.

#include <QString>
#include <exception>
#include <functional>

namespace ravok::l10n {
class AppLocalizations;
}

namespace ravok::servers {

using TextLine = std::function<QString(const l10n::AppLocalizations&)>;

// What a failed request tells the user, read in the language the line is shown in.
TextLine failureLine(std::exception_ptr error);

}  // namespace ravok::servers
