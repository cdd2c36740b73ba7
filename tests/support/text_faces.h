#pragma once
// Whether a view draws its texts in the design system's faces. Every Text, TextEdit and TextInput
// under a view (Label, TextArea and TextField are theirs) must resolve to Archivo, Commissioner, a
// Material Icons face or the colour emoji face, never the platform's default family (rich text
// too: a family its markup names counts as well); a text holding only emoji must be in the emoji
// face itself; a password field's mask must be a character its face has. The QmlHarness checks
// every view it loaded this way, so each view test and each shot checks its screens.
//
// Main thread, with the bundled fonts loaded.

#include <QString>
#include <QStringList>

class QObject;

namespace ravok::test {

// One line per text item under `root` (its object children, visual children and, for a window,
// its content) that draws outside the design faces, naming the item and why.
QStringList textsOutsideDesignFaces(QObject* root);

}  // namespace ravok::test
