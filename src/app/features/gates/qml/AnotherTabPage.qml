import QtQuick
import Ravok.Design
import Ravok.Features.Gates

// The page of a tab that does not hold the device: what is going on and the way to move the app
// here (with a warning when the other tab is in a call).
GatePage {
    id: root

    required property AnotherTabViewModel viewModel

    objectName: "another-tab-screen"
    bodyName: "another-tab-text"
    title: qsTrId("anotherTabTitle")
    body: root.viewModel.warningCall ? qsTrId("anotherTabInCall") : qsTrId("anotherTabText")

    FilledButton {
        objectName: root.viewModel.warningCall ? "another-tab-end-call" : "another-tab-use-here"
        anchors.horizontalCenter: parent.horizontalCenter
        enabled: root.viewModel.warningCall || root.viewModel.canUseHere
        text: root.viewModel.warningCall ? qsTrId("anotherTabEndCall") : qsTrId("anotherTabUseHere")
        onClicked: root.viewModel.warningCall ? root.viewModel.endCallAndUseHere() : root.viewModel.useHere()
    }
    TextButton {
        objectName: "another-tab-cancel"
        visible: root.viewModel.warningCall
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTrId("commonCancel")
        onClicked: root.viewModel.cancel()
    }
}
