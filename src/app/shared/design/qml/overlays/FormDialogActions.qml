import QtQuick
import Ravok.Design

// The button row of a form: Cancel ("form-dialog-cancel") beside the form's primary button, at
// the right, 24 pixels under the form. Cancel closes the form with nothing, unless the form handles
// `cancelled` itself (`closesOnCancel: false`).
Item {
    id: actions

    property string cancelLabel
    property bool closesOnCancel: true
    default property alias primary: slot.data

    signal cancelled()

    implicitWidth: cancel.implicitWidth + 8 + slot.childrenRect.width
    implicitHeight: 24 + Math.max(cancel.height, slot.childrenRect.height)

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 8

        TextButton {
            id: cancel

            objectName: "form-dialog-cancel"
            anchors.verticalCenter: parent.verticalCenter
            text: actions.cancelLabel.length > 0 ? actions.cancelLabel : qsTrId("overlayCancel")
            onClicked: {
                actions.cancelled()
                if (actions.closesOnCancel)
                    OverlayPresenter.close(actions)
            }
        }
        Item {
            id: slot

            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
