import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// Where a bot's @name is typed: the dense field ("go" submits) and "Add a bot", enabled while a
// name is typed.
Row {
    id: root

    required property AddBotFieldModel model

    objectName: "add-bot-field"
    spacing: 8

    InputField {
        id: input

        objectName: "add-bot-name"
        width: root.width - button.width - root.spacing
        anchors.verticalCenter: parent.verticalCenter
        hint: qsTrId("botAddFieldHint")
        field.focus: root.model.focusAtOnce
        field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        field.onTextEdited: root.model.text = input.text
        field.onAccepted: root.model.submit()
    }
    Binding {
        target: input
        property: "text"
        value: root.model.text
    }
    OutlinedButton {
        id: button

        objectName: "add-bot-submit"
        anchors.verticalCenter: parent.verticalCenter
        enabled: root.model.canSubmit
        text: qsTrId("botAddPageTitle")
        onClicked: root.model.submit()
    }
}
