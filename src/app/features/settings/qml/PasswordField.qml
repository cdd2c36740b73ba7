import QtQuick
import Ravok.Design

// A password field with its reveal button ("Show password" while hidden, "Hide password" while shown).
InputField {
    id: root

    property bool hidden: true

    signal toggled()

    field.echoMode: root.hidden ? TextInput.Password : TextInput.Normal
    field.rightPadding: 36
    IconButton {
        objectName: root.objectName + "-reveal"
        anchors.right: parent.right
        anchors.rightMargin: 4
        // Centred on the box, beside the text line whether the label floats or not.
        y: (root.field.parent.height - height) / 2
        glyph: root.hidden ? "visibility_outlined" : "visibility_off_outlined"
        label: root.hidden ? qsTrId("deleteAccountShowPassword") : qsTrId("deleteAccountHidePassword")
        onClicked: root.toggled()
    }
}
