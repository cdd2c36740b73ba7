import QtQuick
import Ravok.Design
import Ravok.Features.Account

// The change-password form, on its own page or embedded in the settings split.
Column {
    id: root

    required property ChangePasswordViewModel viewModel

    spacing: 12

    PasswordField {
        id: current

        objectName: "change-password-current"
        width: parent.width
        label: qsTrId("accountCurrentPassword")
        errorText: root.viewModel.currentError
        enabled: !root.viewModel.inflight
        hidden: root.viewModel.currentHidden
        text: root.viewModel.current
        field.onTextEdited: root.viewModel.current = field.text
        field.onAccepted: next.forceActiveFocus()
        onToggled: root.viewModel.toggleCurrent()
    }
    PasswordField {
        id: next

        objectName: "change-password-new"
        width: parent.width
        label: qsTrId("accountNewPassword")
        helperText: qsTrId("accountPasswordRule")
        errorText: root.viewModel.nextError
        enabled: !root.viewModel.inflight
        hidden: root.viewModel.nextHidden
        text: root.viewModel.next
        field.onTextEdited: root.viewModel.next = field.text
        field.onAccepted: root.viewModel.submit()
        onToggled: root.viewModel.toggleNext()
    }
    StyledText {
        objectName: "change-password-line"
        width: parent.width
        visible: text.length > 0
        text: root.viewModel.line
        color: AppTheme.colors.danger
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    BusyButton {
        objectName: "change-password-submit"
        width: parent.width
        text: qsTrId("accountChangeTitle")
        busy: root.viewModel.inflight
        enabled: root.viewModel.canChange
        onClicked: { root.forceActiveFocus(); root.viewModel.submit() }
    }
    Rectangle {
        width: parent.width
        height: advice.implicitHeight + 24
        radius: 8
        color: AppTheme.colors.raised
        Column {
            id: advice

            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            StyledText {
                width: parent.width
                text: qsTrId("accountChangeAdvice")
                textStyle: AppTheme.text.small
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 4
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "devices"
                    size: 18
                    color: AppTheme.colors.accentInk
                }
                TextButton {
                    objectName: "change-password-devices"
                    text: qsTrId("accountManageDevices")
                    enabled: root.viewModel.canManageDevices
                    onClicked: root.viewModel.manageDevices()
                }
            }
        }
    }
}
