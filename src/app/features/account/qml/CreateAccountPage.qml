pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design
import Ravok.Features.Account

// The create-account page: e-mail, username and password with their rules, the refusals where
// their codes belong, the submit area (or a wait in its place) and the terms line.
AuthStage {
    id: root

    required property CreateAccountViewModel viewModel

    headline: qsTrId("accountWelcome")
    canGoBack: root.viewModel.canGoBack
    onBack: root.viewModel.back()
    onToggleTheme: (nowDark) => root.viewModel.toggleTheme(nowDark)

    AuthSheetTitle {
        width: parent.width
        text: qsTrId("accountCreateTitle")
    }
    AuthNotice {
        objectName: "create-account-mail-failed"
        width: parent.width
        visible: root.viewModel.mailFailed
        title: qsTrId("accountMailFailedTitle")
        body: qsTrId("accountMailFailedBody")
        warning: true
    }
    InputField {
        objectName: "create-account-email"
        width: parent.width
        label: qsTrId("accountEmail")
        helperText: qsTrId("accountEmailHelp")
        errorText: root.viewModel.emailError
        enabled: !root.viewModel.inflight
        text: root.viewModel.email
        field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
        field.onTextEdited: root.viewModel.email = field.text
        field.onAccepted: username.forceActiveFocus()
    }
    TextButton {
        objectName: "create-account-sign-in"
        visible: root.viewModel.signInLinkVisible
        text: qsTrId("accountSignIn")
        onClicked: root.viewModel.signIn()
    }
    InputField {
        id: username

        objectName: "create-account-username"
        width: parent.width
        label: qsTrId("accountUsername")
        helperText: qsTrId("accountUsernameHelp")
        errorText: root.viewModel.usernameError
        enabled: !root.viewModel.inflight
        text: root.viewModel.username
        field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        field.onTextEdited: {
            root.viewModel.username = field.text
            field.text = root.viewModel.username
            field.cursorPosition = field.text.length
        }
        field.onAccepted: password.forceActiveFocus()
    }
    StyledText {
        objectName: "create-account-pending"
        width: parent.width
        visible: text.length > 0
        text: root.viewModel.pendingHint
        textStyle: AppTheme.text.small
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    PasswordField {
        id: password

        objectName: "create-account-password"
        width: parent.width
        label: qsTrId("accountPassword")
        helperText: qsTrId("accountPasswordRule")
        errorText: root.viewModel.passwordError
        enabled: !root.viewModel.inflight
        hidden: root.viewModel.passwordHidden
        text: root.viewModel.password
        field.onTextEdited: root.viewModel.password = field.text
        field.onAccepted: { root.forceActiveFocus(); root.viewModel.submit() }
        onToggled: root.viewModel.togglePassword()
    }
    StyledText {
        objectName: "create-account-general"
        width: parent.width
        visible: text.length > 0
        text: root.viewModel.generalLine
        color: AppTheme.colors.danger
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    StyledText {
        objectName: "create-account-blocked"
        width: parent.width
        visible: text.length > 0
        text: root.viewModel.blockedLine
        color: AppTheme.colors.danger
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    BusyButton {
        objectName: "create-account-submit"
        width: parent.width
        visible: root.viewModel.blockedLine.length === 0
        text: qsTrId("accountCreateButton")
        busy: root.viewModel.inflight
        onClicked: { root.forceActiveFocus(); root.viewModel.submit() }
    }
    Item {
        id: terms

        // Word by word, wrapped to the column like a paragraph, each line centred (a Flow would
        // hold its lines to the left).
        function relayout() {
            const lines = [];
            let line = [];
            let used = 0;
            for (let i = 0; i < pieces.count; ++i) {
                const piece = pieces.itemAt(i) as StyledText;
                if (!piece)
                    continue;
                if (line.length > 0 && used + piece.implicitWidth > terms.width) {
                    lines.push({ pieces: line, width: used });
                    line = [];
                    used = 0;
                }
                line.push(piece);
                used += piece.implicitWidth;
            }
            if (line.length > 0)
                lines.push({ pieces: line, width: used });
            let y = 0;
            for (const row of lines) {
                let x = Math.max(0, (terms.width - row.width) / 2);
                let rowHeight = 0;
                for (const piece of row.pieces) {
                    piece.x = x;
                    piece.y = y;
                    x += piece.implicitWidth;
                    rowHeight = Math.max(rowHeight, piece.implicitHeight);
                }
                y += rowHeight;
            }
            terms.laidOutHeight = y;
        }

        property real laidOutHeight: 0

        objectName: "create_account_terms"
        width: parent.width
        height: terms.laidOutHeight
        onWidthChanged: terms.relayout()

        Repeater {
            id: pieces

            model: root.viewModel.terms
            onItemAdded: terms.relayout()
            onItemRemoved: terms.relayout()
            delegate: StyledText {
                id: piece

                required property var modelData

                text: piece.modelData.text
                textStyle: AppTheme.text.small
                color: piece.modelData.link.length > 0 ? AppTheme.colors.accentInk : AppTheme.colors.inkSoft
                font.underline: piece.modelData.link.length > 0
                onImplicitWidthChanged: terms.relayout()
                MouseArea {
                    anchors.fill: parent
                    enabled: piece.modelData.link.length > 0
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: root.viewModel.openLegal(piece.modelData.link)
                }
            }
        }
    }
}
