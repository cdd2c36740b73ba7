import QtQuick
import Ravok.Design

// An informational strip across the top of a list or form: the icon, the text and an optional
// action link (`actionTriggered`); a dismiss button at the top right when `dismissible`
// (`dismissed`). On `accentSoft` when accented, else on `surface`, over a `line` hairline.
Rectangle {
    id: strip

    property string text
    property string icon: "info_outlined"
    property bool accented: false
    property string actionLabel
    property bool dismissible: false

    signal actionTriggered()
    signal dismissed()

    implicitWidth: 360
    implicitHeight: Math.max(column.implicitHeight, dismiss.visible ? dismiss.height : 0) + 24
    color: accented ? AppTheme.colors.accentSoft : AppTheme.colors.surface

    Icon {
        x: 16
        y: 12 + 1
        name: strip.icon
        size: 16
        color: AppTheme.colors.inkFaint
    }
    Column {
        id: column

        x: 16 + 16 + 10
        y: 12
        width: parent.width - x - 8 - (dismiss.visible ? dismiss.width : 0)
        spacing: 4

        StyledText {
            width: parent.width
            text: strip.text
            textStyle: AppTheme.text.caption
            color: strip.accented ? AppTheme.colors.ink : AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "notice-strip-action"
            visible: strip.actionLabel.length > 0
            text: strip.actionLabel
            textStyle: AppTheme.text.atMedium(AppTheme.text.caption)
            color: AppTheme.colors.accentInk
            Accessible.role: Accessible.Link
            Accessible.name: text

            TapHandler {
                cursorShape: Qt.PointingHandCursor
                onTapped: strip.actionTriggered()
            }
        }
    }
    IconButton {
        id: dismiss

        objectName: "notice-strip-dismiss"
        visible: strip.dismissible
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 12
        implicitWidth: 28
        implicitHeight: 28
        glyph: "close"
        glyphSize: 18
        label: qsTrId("noticeDismiss")
        onClicked: strip.dismissed()
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.colors.line
    }
}
