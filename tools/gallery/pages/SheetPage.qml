import QtQuick
import Ravok.Design
import Ravok.Gallery

// An adaptive sheet on a desktop window: a form in the dialog surface behind the scrim.
Column {
    Backdrop {}

    Component {
        id: form

        FormDialogFrame {
            title: "Create a group"

            InputField { width: parent.width; label: "Group name"; text: "Weekend plans" }
            Item { width: 1; height: 12 }
            InputField { width: parent.width; label: "Description"; hint: "What is it about?" }
            FormDialogActions {
                width: parent.width

                FilledButton { text: "Create" }
            }
        }
    }
    Timer {
        running: true
        interval: 30
        onTriggered: OverlayPresenter.adaptiveSheet(form, {})
    }
}
