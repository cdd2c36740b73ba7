import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design

// A plain account page: the app bar over a centred, scrolling column at most 440 wide.
Rectangle {
    id: root

    property string title
    property bool canGoBack: true
    default property alias content: column.data

    signal back()

    color: AppTheme.colors.canvas

    AccountAppBar {
        id: bar

        width: parent.width
        title: root.title
        canGoBack: root.canGoBack
        onBack: root.back()
    }
    Flickable {
        id: scroll

        anchors.top: bar.bottom
        width: parent.width
        height: parent.height - bar.height
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            width: Math.min(440, scroll.width - 32)
            x: (scroll.width - width) / 2
            y: 24
            spacing: 12
        }
    }
}
