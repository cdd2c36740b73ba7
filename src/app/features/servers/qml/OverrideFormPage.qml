import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// An exception's form as a page on compact windows: Back, the target as the title and "Channel
// exception" below it, Save unless it is read-only, over the scrolling body. Save hands the working
// copy back and leaves; Back leaves with nothing.
Item {
    id: root

    required property OverrideFormPageModel viewModel

    objectName: "override-form-page"

    PaneScope {
        anchors.fill: parent

        PaneHeader {
            id: header

            objectName: "override-form-header"
            width: parent.width
            title: root.viewModel.form ? root.viewModel.form.title : ""
            subtitle: qsTrId("overridesFormSubtitle")
            // Held as a value, not a child: a header's children are its actions.
            readonly property Item backButton: IconButton {
                objectName: "override-form-back"
                glyph: "arrow_back"
                label: qsTrId("serverPageBack")
                onClicked: root.viewModel.back()
            }
            leadingButton: root.viewModel.canGoBack ? header.backButton : null

            TextButton {
                objectName: "override-form-save"
                visible: root.viewModel.form !== null && !root.viewModel.form.readOnly
                text: qsTrId("overridesFormSave")
                onClicked: root.viewModel.form.save()
            }
        }
        Flickable {
            y: header.height
            width: parent.width
            height: parent.height - header.height
            contentHeight: body.height + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            visible: root.viewModel.form !== null

            OverrideFormBody {
                id: body

                width: root.width
                viewModel: root.viewModel.form
            }
        }
    }
}
