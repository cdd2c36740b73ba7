import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The role form as a page of its own (the roles page below 720 pixels): a back control that
// leaves without a result; Save hands the draft on and closes the page.
RoleFormBody {
    id: root

    objectName: "role-form-page"
    backButton: IconButton {
        objectName: "role-form-back"
        glyph: "arrow_back"
        label: qsTrId("serverPageBack")
        onClicked: root.viewModel.leave()
    }
}
