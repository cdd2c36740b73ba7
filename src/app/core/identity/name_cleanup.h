#pragma once
// Cleaning of free text that a user types for a name, a bio or a reason: invisible characters are
// dropped, control characters are dropped and refuse the input, white space is tidied, and a text
// longer than its field allows is refused (the cleaned text is still returned).

#include <QString>

namespace ravok::identity {

struct CleanedText {
  bool refused = false;
  QString text;
  bool operator==(const CleanedText&) const = default;
};

CleanedText cleanDisplayName(const QString& input);  // one line, at most 32 characters
CleanedText cleanBio(const QString& input);          // line feeds kept, at most 190 characters
CleanedText cleanAskReason(const QString& input);    // one line, at most 100 characters

// Characters are Unicode code points: a character outside the basic plane counts once.
qsizetype codePointCount(const QString& text);

}  // namespace ravok::identity
