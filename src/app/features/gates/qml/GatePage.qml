import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design

// The frame of the pages that stand in for the whole app: on the page ground, a column at most
// 380 wide with 32 of padding, centred, scrolling when the window is too low; the app mark at 48,
// the title and the body, then the page's own content.
Rectangle {
    id: root

    required property string title
    required property string body
    property string bodyName: "gate-body"
    default property alias content: extra.data

    color: AppTheme.colors.canvas

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: column

            width: Math.min(380, scroller.width - 64)
            x: (scroller.width - width) / 2
            y: Math.max(32, (scroller.contentHeight - implicitHeight) / 2)
            spacing: 16

            AppMark {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 48
            }
            StyledText {
                objectName: "gate-title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                textStyle: AppTheme.text.headline
                wrapMode: Text.Wrap
            }
            StyledText {
                objectName: root.bodyName
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.body
                textStyle: AppTheme.text.body
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
            Column {
                id: extra

                width: parent.width
                spacing: 12
            }
        }
    }
}
