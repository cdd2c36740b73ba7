import QtQuick
import Ravok.Design
import Ravok.Features.Account

// The forgotten-password page: the address, then "Send code" (or a wait in its place).
AccountColumnPage {
    id: root

    required property ForgotPasswordViewModel viewModel

    title: qsTrId("accountForgotTitle")
    onBack: root.viewModel.back()

    StyledText {
        width: parent.width
        text: qsTrId("accountForgotIntro")
        wrapMode: Text.Wrap
    }
    InputField {
        objectName: "forgot-email"
        width: parent.width
        label: qsTrId("accountEmail")
        errorText: root.viewModel.emailError
        enabled: !root.viewModel.inflight
        text: root.viewModel.email
        field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
        field.onTextEdited: root.viewModel.email = field.text
        field.onAccepted: root.viewModel.submit()
    }
    TextButton {
        objectName: "forgot-create-one"
        visible: root.viewModel.createLinkVisible
        text: qsTrId("accountCreateOne")
        onClicked: root.viewModel.createOne()
    }
    StyledText {
        objectName: "forgot-general"
        width: parent.width
        visible: text.length > 0
        text: root.viewModel.generalLine
        color: AppTheme.colors.danger
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    StyledText {
        objectName: "forgot-blocked"
        width: parent.width
        visible: text.length > 0
        text: root.viewModel.blockedLine
        color: AppTheme.colors.danger
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    BusyButton {
        objectName: "forgot-submit"
        width: parent.width
        visible: root.viewModel.blockedLine.length === 0
        text: qsTrId("accountSendCode")
        busy: root.viewModel.inflight
        enabled: root.viewModel.canSend
        onClicked: { root.forceActiveFocus(); root.viewModel.submit() }
    }
}
