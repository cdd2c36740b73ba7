import QtQuick
import Ravok.Design
import Ravok.Features.Gates

// The card that offers a downloaded update, follows an install asked for from it and reports its
// failure, in the window's bottom-end corner; the rest of the window stays usable around it.
Item {
    id: root

    required property UpdatePromptViewModel viewModel

    readonly property bool failed: root.viewModel.stage === UpdatePromptViewModel.Failed
    readonly property bool updating: root.viewModel.stage === UpdatePromptViewModel.Updating

    // The card is made only while it shows: most runs never offer an update.
    // The card reads the prompt through the file's scope.
    // qmllint disable unqualified
    Loader {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        width: Math.min(440, root.width - 48)
        active: root.viewModel.stage !== UpdatePromptViewModel.None

        sourceComponent: Rectangle {
            id: card

            objectName: "update-prompt"
            height: cardColumn.implicitHeight + 40
            radius: 12
            color: AppTheme.colors.raised
            border.width: 1
            border.color: AppTheme.colors.line
            Accessible.role: Accessible.Dialog
            Accessible.name: promptTitle.text

            Column {
                id: cardColumn

                x: 20
                y: 20
                width: parent.width - 40
                spacing: 8

                StyledText {
                    id: promptTitle

                    objectName: "update-prompt-title"
                    width: parent.width
                    text: root.failed ? qsTrId("updatePromptFailedTitle") : qsTrId("updatePromptReadyTitle")
                    textStyle: AppTheme.text.title
                    wrapMode: Text.Wrap
                }
                StyledText {
                    objectName: "update-prompt-body"
                    width: parent.width
                    text: !root.failed ? qsTrId("updatePromptReadyBody").arg(root.viewModel.version)
                        : root.viewModel.address.length > 0 ? qsTrId("updatePromptFailedAddressBody").arg(root.viewModel.version)
                        : qsTrId("updateGetNewest")
                    textStyle: AppTheme.text.body
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
                TextButton {
                    objectName: "update-prompt-address-link"
                    visible: root.failed && root.viewModel.address.length > 0
                    text: root.viewModel.address
                    textStyle: AppTheme.text.caption
                    onClicked: root.viewModel.openAddress()
                }
                Flow {
                    width: parent.width
                    layoutDirection: Qt.RightToLeft
                    spacing: 8

                    FilledButton {
                        objectName: "update-close"
                        visible: root.failed
                        text: qsTrId("updateClose")
                        onClicked: root.viewModel.close()
                    }
                    FilledButton {
                        objectName: "update-install"
                        visible: !root.failed
                        enabled: !root.updating
                        text: root.updating ? qsTrId("updateUpdating") : qsTrId("updateInstallRestart")
                        onClicked: root.viewModel.install()
                    }
                    TextButton {
                        objectName: "update-later"
                        visible: !root.failed
                        enabled: !root.updating
                        text: qsTrId("updateLater")
                        onClicked: root.viewModel.later()
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
