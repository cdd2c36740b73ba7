import QtQuick
import Ravok.Design
import Ravok.Features.Calls

// How long the call has run, or that it reconnects; a 16-pixel placeholder before it connected, so
// that nothing moves when the time first shows.
StyledText {
    id: root

    required property CallDuration duration

    text: root.duration.text
    // Reset to the text's own height once shown (a height bound to it loops while the text elides).
    height: root.duration.shown ? undefined : 16
    textStyle: AppTheme.text.atMedium(AppTheme.text.body)
    maximumLineCount: 1
    elide: Text.ElideRight
}
