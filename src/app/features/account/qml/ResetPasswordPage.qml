import QtQuick
import Ravok.Design
import Ravok.Features.Account

// The reset page: the mailed code and the new password, the code's countdowns, and the cancelled
// view once five wrong codes ended the code.
AccountColumnPage {
    id: root

    required property ResetPasswordViewModel viewModel

    title: qsTrId("accountResetTitle")
    onBack: root.viewModel.back()

    Column {
        objectName: "reset-entry"
        width: parent.width
        spacing: 12
        visible: !root.viewModel.destroyed

        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("accountCodeSentTo") + "\n" + root.viewModel.email
            wrapMode: Text.Wrap
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("accountOnlyLatestCode")
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        InputField {
            objectName: "reset-code"
            width: parent.width
            label: qsTrId("accountCode")
            hint: "000000"
            errorText: root.viewModel.codeError
            enabled: !root.viewModel.inflight
            text: root.viewModel.code
            field.font.pixelSize: 24
            field.font.letterSpacing: 8
            field.horizontalAlignment: TextInput.AlignHCenter
            field.inputMethodHints: Qt.ImhDigitsOnly
            field.onTextEdited: {
                root.viewModel.code = field.text
                field.text = root.viewModel.code
            }
            field.onAccepted: newPassword.forceActiveFocus()
        }
        StyledText {
            objectName: "reset-expiry"
            width: parent.width
            visible: text.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: root.viewModel.expiryLine
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
        }
        StyledText {
            objectName: "reset-resend-wait"
            width: parent.width
            visible: text.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: root.viewModel.resendLine
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        TextButton {
            objectName: "reset-request-new-code"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.viewModel.requestNewCodeInstead || root.viewModel.resendLine.length === 0
            text: qsTrId("accountRequestNewCode")
            onClicked: root.viewModel.requestNewCode()
        }
        PasswordField {
            id: newPassword

            objectName: "reset-password"
            width: parent.width
            label: qsTrId("accountNewPassword")
            helperText: qsTrId("accountPasswordRule")
            errorText: root.viewModel.passwordError
            enabled: !root.viewModel.inflight
            hidden: root.viewModel.passwordHidden
            text: root.viewModel.password
            field.onTextEdited: root.viewModel.password = field.text
            field.onAccepted: root.viewModel.submit()
            onToggled: root.viewModel.togglePassword()
        }
        Rectangle {
            width: parent.width
            height: note.implicitHeight + 24
            radius: 8
            color: AppTheme.colors.raised
            StyledText {
                id: note

                x: 12
                y: 12
                width: parent.width - 24
                text: qsTrId("accountResetKeepsDevices")
                textStyle: AppTheme.text.small
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
        }
        StyledText {
            objectName: "reset-general"
            width: parent.width
            visible: text.length > 0
            text: root.viewModel.generalLine
            color: AppTheme.colors.danger
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "reset-blocked"
            width: parent.width
            visible: text.length > 0
            text: root.viewModel.blockedLine
            color: AppTheme.colors.danger
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        BusyButton {
            objectName: "reset-submit"
            width: parent.width
            visible: root.viewModel.blockedLine.length === 0
            text: qsTrId("accountResetTitle")
            busy: root.viewModel.inflight
            enabled: root.viewModel.canReset
            onClicked: { root.forceActiveFocus(); root.viewModel.submit() }
        }
    }
    Column {
        objectName: "reset-cancelled"
        width: parent.width
        spacing: 16
        visible: root.viewModel.destroyed

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "gpp_bad"
            size: 64
            color: AppTheme.colors.danger
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("accountCodeCancelledTitle")
            textStyle: AppTheme.text.headline
            color: AppTheme.colors.ink
            wrapMode: Text.Wrap
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("accountCodeCancelledBody") + "\n\n" + qsTrId("accountCodeCancelledAdvice")
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        FilledButton {
            objectName: "reset-cancelled-request"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("accountRequestNewCode")
            onClicked: root.viewModel.requestNewCode()
        }
    }
}
