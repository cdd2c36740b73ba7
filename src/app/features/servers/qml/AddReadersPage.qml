import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// "Add readers" as a page: the app bar with Back over the picker. Confirming hands the chosen ids
// back and leaves; Back leaves with nothing.
Item {
    id: root

    required property AddReadersPageModel viewModel

    objectName: "add-readers-page"

    PaneScope {
        anchors.fill: parent

        PaneHeader {
            id: header

            objectName: "add-readers-page-header"
            width: parent.width
            title: root.viewModel.form ? root.viewModel.form.title : ""
            // Held as a value, not a child: a header's children are its actions.
            readonly property Item backButton: IconButton {
                objectName: "add-readers-page-back"
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.viewModel.back()
            }
            leadingButton: root.viewModel.canGoBack ? header.backButton : null
        }
        AddReadersBody {
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            visible: root.viewModel.form !== null
            viewModel: root.viewModel.form
            maxHeight: root.height - header.height - 32
        }
    }
}
