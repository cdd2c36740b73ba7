import QtQuick
import Ravok.Design

// The button row of a form: Cancel ("form-dialog-cancel") beside the form's primary button, at
// the right, 24 pixels under the form. Cancel runs `cancelAction` when given, else closes the form
// with nothing.
Item {
    id: actions

    property string cancelLabel
    property var cancelAction: null
    default property alias primary: slot.data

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
                if (typeof actions.cancelAction === "function")
                    actions.cancelAction()
                else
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
