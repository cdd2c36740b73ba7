import QtQuick
import Ravok.Design
import Ravok.Features.Gates

// The page that replaces the app while the service refuses this version: the version needed and
// the way to it (the self-update, or the address the service gave). It offers no way back.
GatePage {
    id: root

    required property UpdatePageViewModel viewModel

    readonly property bool selfUpdates: root.viewModel.action === UpdatePageViewModel.SelfUpdate
    readonly property bool hasAddress: root.viewModel.address.length > 0

    objectName: "update-screen"
    title: qsTrId("updateRequiredTitle")
    body: qsTrId("updateRequiredBody").arg(root.viewModel.minimumVersion)

    FilledButton {
        objectName: "update-button"
        visible: root.viewModel.action !== UpdatePageViewModel.None
        anchors.horizontalCenter: parent.horizontalCenter
        enabled: !(root.selfUpdates && root.viewModel.updating)
        text: root.selfUpdates && root.viewModel.updating ? qsTrId("updateUpdating") : qsTrId("updateGetNewVersion")
        onClicked: root.viewModel.press()
    }
    StyledText {
        objectName: root.selfUpdates ? "update-failed" : "update-newest-line"
        visible: root.selfUpdates ? root.viewModel.failed : root.viewModel.action === UpdatePageViewModel.None
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.selfUpdates && root.hasAddress ? qsTrId("updateSelfFailedAddress") : qsTrId("updateGetNewest")
        textStyle: AppTheme.text.body
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    TextButton {
        objectName: "update-address-link"
        visible: root.selfUpdates && root.hasAddress
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.viewModel.address
        textStyle: AppTheme.text.caption
        onClicked: root.viewModel.openAddress()
    }
    StyledText {
        objectName: "update-address"
        visible: root.viewModel.action === UpdatePageViewModel.OpenAddress
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.viewModel.address
        textStyle: AppTheme.text.caption
        color: AppTheme.colors.inkSoft
        wrapMode: Text.WrapAnywhere
    }
}
