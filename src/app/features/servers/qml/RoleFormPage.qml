import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The role form on its own (the roles page below 720 pixels): a back control that leaves without a
// result; Save hands the draft on. Either closes it.
RoleFormBody {
    id: root

    objectName: "role-form-page"
    implicitWidth: 420
    implicitHeight: 640
    backButton: IconButton {
        objectName: "role-form-back"
        glyph: "arrow_back"
        label: qsTrId("serverPageBack")
        onClicked: root.viewModel.leave()
    }

    Connections {
        target: root.viewModel

        function onCloseRequested() {
            OverlayPresenter.close(root)
        }
    }
}
