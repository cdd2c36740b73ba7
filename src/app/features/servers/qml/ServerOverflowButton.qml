import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// "Server settings" in the server page's header: the server's menu.
HeaderAction {
    id: root

    required property ServerOverflowModel viewModel

    objectName: "server-overflow"
    glyph: "more_vert"
    tooltip: qsTrId("serverMenuSettings")
    onClicked: root.viewModel.open(root)
}
