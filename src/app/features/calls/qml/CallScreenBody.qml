import QtQuick
import Ravok.Features.Calls

// The centred body of the plain call screens: at most 420 wide in a scroll view with 24 pixels
// all round, at least as tall as the view, the content at its own height. Its metrics follow the
// height it has: a 48-pixel top gap and a 112-pixel avatar from 480 high, else 8 and 72.
Flickable {
    id: root

    readonly property real topGap: CallRules.topGap(height)
    readonly property real avatarSize: CallRules.avatarSize(height)
    default property alias content: column.data

    clip: true
    contentWidth: width
    contentHeight: Math.max(column.implicitHeight + 48, height)
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column

        width: Math.min(420, root.width - 48)
        x: (root.width - width) / 2
        y: Math.max(24, (Math.max(root.height - 48, 0) - implicitHeight) / 2 + 24)
    }
}
