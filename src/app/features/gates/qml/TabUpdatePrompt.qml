import QtQuick
import Ravok.Design
import Ravok.Features.Gates

// The notice of a newer deployed build (browser builds), in the window's bottom-end corner over
// everything below; the rest of the window stays usable around it.
Item {
    id: root

    required property TabUpdatePromptViewModel viewModel

    Rectangle {
        objectName: "tab-update-prompt"
        visible: root.viewModel.shown
        width: Math.min(row.implicitWidth + 32, root.width - 48)
        height: row.implicitHeight + 24
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        radius: 8
        color: AppTheme.colors.raised
        border.width: 1
        border.color: AppTheme.colors.line
        Accessible.role: Accessible.AlertMessage
        Accessible.name: label.text

        Row {
            id: row

            anchors.centerIn: parent
            spacing: 12

            StyledText {
                id: label

                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("tabUpdateNewVersion")
                textStyle: AppTheme.text.body
                color: AppTheme.colors.ink
            }
            TextButton {
                objectName: "tab-update-later"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("tabUpdateLater")
                onClicked: root.viewModel.later()
            }
            FilledButton {
                objectName: "tab-update-reload"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("tabUpdateReload")
                onClicked: root.viewModel.reload()
            }
        }
    }
}
