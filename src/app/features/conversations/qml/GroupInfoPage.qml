import QtQuick
import Ravok.Design
import Ravok.Features.Conversations

// "/group/:id/info": the group info body with a back button; leaving pops the page.
GroupInfoBody {
    id: root

    backButton: IconButton {
        objectName: "group-info-back"
        glyph: "arrow_back"
        label: qsTrId("groupInfoBack")
        onClicked: root.viewModel.back()
    }
}
