import QtQuick
import Ravok.Design
import Ravok.Features.Account

// The e-mail code page: the code field that submits its sixth digit, the status line (wrong,
// expired, blocked or the code's lifetime), the resend countdown, and the cancelled view once the
// sign-up is gone.
AccountColumnPage {
    id: root

    required property VerifyViewModel viewModel

    title: qsTrId("accountCheckEmail")
    onBack: root.viewModel.back()

    Column {
        objectName: "verify-entry"
        width: parent.width
        spacing: 12
        visible: !root.viewModel.destroyed

        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("accountCodeSentTo") + "\n" + root.viewModel.email
            wrapMode: Text.Wrap
        }
        InputField {
            objectName: "verify-code"
            width: parent.width
            hint: "000000"
            enabled: !root.viewModel.inflight
            text: root.viewModel.code
            field.font.pixelSize: 28
            field.font.letterSpacing: 8
            field.horizontalAlignment: TextInput.AlignHCenter
            field.inputMethodHints: Qt.ImhDigitsOnly
            field.onTextEdited: {
                root.viewModel.code = field.text
                field.text = root.viewModel.code
            }
            field.onAccepted: root.viewModel.verify()
        }
        BusyButton {
            objectName: "verify-submit"
            width: parent.width
            text: qsTrId("accountVerify")
            busy: root.viewModel.inflight
            enabled: root.viewModel.canVerify
            onClicked: { root.forceActiveFocus(); root.viewModel.verify() }
        }
        StyledText {
            objectName: "verify-status"
            width: parent.width
            visible: text.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: root.viewModel.statusLine
            textStyle: root.viewModel.statusIsError ? AppTheme.text.body : AppTheme.text.small
            color: root.viewModel.statusIsError ? AppTheme.colors.danger : AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        FilledButton {
            objectName: "verify-send-new-code"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.viewModel.sendNewCodeVisible
            enabled: !root.viewModel.resendInflight
            text: qsTrId("accountSendNewCode")
            onClicked: root.viewModel.resend()
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.viewModel.spamHint
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        TextButton {
            objectName: "verify-resend"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.viewModel.resendLabel
            enabled: root.viewModel.resendReady && !root.viewModel.resendInflight
            onClicked: root.viewModel.resend()
        }
        TextButton {
            objectName: "verify-start-over"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("accountStartOverLink")
            onClicked: root.viewModel.startOver()
        }
    }
    Column {
        objectName: "verify-cancelled"
        width: parent.width
        spacing: 16
        visible: root.viewModel.destroyed

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "cancel"
            size: 64
            color: AppTheme.colors.danger
        }
        StyledText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("accountSignupCancelled")
            textStyle: AppTheme.text.headline
            color: AppTheme.colors.ink
        }
        StyledText {
            objectName: "verify-cancelled-text"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.viewModel.destroyedText
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        FilledButton {
            objectName: "verify-cancelled-start-over"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("accountStartOver")
            onClicked: root.viewModel.startOver()
        }
    }
}
