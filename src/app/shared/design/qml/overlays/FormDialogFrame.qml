import QtQuick
import Ravok.Design

// The frame of a form in the adaptive sheet: the title with a close button ("form-dialog-close",
// closing with nothing), then the form's body stretched to the frame's width.
FocusScope {
    id: frame

    property string title
    default property alias body: holder.data

    implicitWidth: 420
    implicitHeight: 16 + header.height + 12 + holder.implicitHeight + 24
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    Item {
        id: header

        x: 24
        y: 16
        width: parent.width - 48
        height: Math.max(heading.implicitHeight, close.height)

        StyledText {
            id: heading

            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - close.width - 8
            text: frame.title
            textStyle: AppTheme.text.title
            wrapMode: Text.Wrap
        }
        IconButton {
            id: close

            objectName: "form-dialog-close"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            glyph: "close"
            label: qsTrId("formClose")
            onClicked: OverlayPresenter.close(frame)
        }
    }
    Column {
        id: holder

        x: 24
        y: header.y + header.height + 12
        width: parent.width - 48
    }
}
