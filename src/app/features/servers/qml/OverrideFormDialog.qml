import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// One exception's form: the target as the title, "Channel exception" below it, Save unless it is
// read-only; the notice, then each channel permission with its line and Allow, Inherit, Deny.
// Save closes it with the working copy; anything else closes it with nothing.
FocusScope {
    id: root

    required property OverrideFormModel viewModel

    objectName: "override-form"
    width: 480
    implicitHeight: header.height + body.implicitHeight + 24

    Connections {
        target: root.viewModel

        function onCloseRequested(saved: bool) {
            OverlayPresenter.close(root, saved)
        }
    }

    PaneHeader {
        id: header

        x: 8
        width: parent.width - 8
        title: root.viewModel.title
        subtitle: qsTrId("overridesFormSubtitle")
        compact: true

        TextButton {
            objectName: "override-form-save"
            visible: !root.viewModel.readOnly
            text: qsTrId("overridesFormSave")
            onClicked: root.viewModel.save()
        }
    }
    OverrideFormBody {
        id: body

        y: header.height
        width: parent.width
        viewModel: root.viewModel
    }
}
