import QtQuick
import Ravok.Design
import Ravok.Features.Account

// The sign-in page: arrival and suspension notices, e-mail and password, the way to a forgotten
// password, the submit area (or the blocked countdown in its place) and the way to a new account.
AuthStage {
    id: root

    required property SignInViewModel viewModel

    headline: qsTrId("accountWelcome")
    canGoBack: root.viewModel.canGoBack
    onBack: root.viewModel.back()
    onToggleTheme: (nowDark) => root.viewModel.toggleTheme(nowDark)

    AuthSheetTitle {
        width: parent.width
        text: qsTrId("accountSignIn")
    }
    AuthNotice {
        objectName: "sign-in-arrival"
        width: parent.width
        visible: root.viewModel.arrivalTitle.length > 0
        title: root.viewModel.arrivalTitle
        body: root.viewModel.arrivalBody
        warning: root.viewModel.arrivalWarning
    }
    AuthNotice {
        objectName: "sign-in-suspended"
        width: parent.width
        visible: root.viewModel.suspended
        title: qsTrId("accountSuspendedTitle")
        body: root.viewModel.suspendedBody
        warning: true
    }
    TextButton {
        objectName: "support-email"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width)
        visible: root.viewModel.suspended
        text: root.viewModel.supportLine
        onClicked: root.viewModel.writeToSupport()
    }
    InputField {
        objectName: "sign-in-email"
        width: parent.width
        label: qsTrId("accountEmail")
        errorText: root.viewModel.emailError
        enabled: !root.viewModel.inflight
        text: root.viewModel.email
        field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
        field.onTextEdited: root.viewModel.email = field.text
        field.onAccepted: password.forceActiveFocus()
    }
    TextButton {
        objectName: "sign-in-create-one"
        visible: root.viewModel.createLinkVisible
        text: qsTrId("accountCreateOne")
        onClicked: root.viewModel.createOne()
    }
    PasswordField {
        id: password

        objectName: "sign-in-password"
        width: parent.width
        label: qsTrId("accountPassword")
        errorText: root.viewModel.passwordError
        enabled: !root.viewModel.inflight
        hidden: root.viewModel.passwordHidden
        text: root.viewModel.password
        field.onTextEdited: root.viewModel.password = field.text
        field.onAccepted: { root.forceActiveFocus(); root.viewModel.submit() }
        onToggled: root.viewModel.togglePassword()
    }
    Item {
        width: parent.width
        height: forgot.implicitHeight
        TextButton {
            id: forgot

            objectName: "sign-in-forgot"
            anchors.right: parent.right
            text: qsTrId("accountForgotLink")
            onClicked: root.viewModel.forgotPassword()
        }
    }
    StyledText {
        objectName: "sign-in-general"
        width: parent.width
        visible: text.length > 0
        text: root.viewModel.generalLine
        color: AppTheme.colors.danger
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    StyledText {
        objectName: "sign-in-blocked"
        width: parent.width
        visible: text.length > 0
        text: root.viewModel.blockedLine
        color: AppTheme.colors.danger
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    BusyButton {
        objectName: "sign-in-submit"
        width: parent.width
        visible: root.viewModel.blockedLine.length === 0
        text: qsTrId("accountSignIn")
        busy: root.viewModel.inflight
        onClicked: { root.forceActiveFocus(); root.viewModel.submit() }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("accountNewToRavok")
            color: AppTheme.colors.inkSoft
        }
        TextButton {
            objectName: "sign-in-create-account"
            text: qsTrId("accountCreateAnAccount")
            onClicked: root.viewModel.createAccount()
        }
    }
}
