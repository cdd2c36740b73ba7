import QtQuick
import Ravok.Design
import Ravok.Features.People

// The add-friend sheet: a username after a fixed "@", "Send request" (and Enter) sends it; a
// refusal shows under the field and the sheet stays with the text. The field takes the focus.
FocusScope {
    id: root

    required property AddFriendSheetModel viewModel

    width: 420
    implicitHeight: column.implicitHeight

    Connections {
        target: root.viewModel

        function onSent() {
            OverlayPresenter.close(root, true)
        }
    }
    Column {
        id: column

        width: parent.width
        padding: 24
        spacing: 0

        StyledText {
            bottomPadding: 16
            text: qsTrId("friendsAddAFriend")
            textStyle: AppTheme.text.title
        }
        InputField {
            id: field

            objectName: "add-friend-username"
            width: root.width - 48
            focus: true
            label: qsTrId("friendsUsername")
            radius: 4
            errorText: root.viewModel.errorLine
            field.leftPadding: prefix.visible ? prefix.width + 2 : 0
            field.inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            field.onAccepted: root.viewModel.submit(field.text)

            // The fixed "@" in front of the input, once the label has floated above it.
            StyledText {
                id: prefix

                objectName: "add-friend-prefix"
                parent: field.field
                anchors.verticalCenter: parent.verticalCenter
                visible: field.field.activeFocus || field.text.length > 0
                text: "@"
                color: AppTheme.colors.inkSoft
            }
        }
        Item {
            width: 1
            height: 24
        }
        FilledButton {
            objectName: "add-friend-send"
            anchors.right: parent.right
            anchors.rightMargin: 24
            enabled: !root.viewModel.sending
            text: root.viewModel.sending ? "" : qsTrId("friendsSendRequest")
            onClicked: root.viewModel.submit(field.text)

            CircularProgress {
                anchors.centerIn: parent
                size: 18
                lineWidth: 2
                visible: root.viewModel.sending
            }
        }
    }
}
