pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The add-readers picker, as the dialog and the page show it: the chosen members as chips, the
// search, one box per candidate, the count after adding and the cap line, then "Add n". The list
// scrolls once the whole would pass `maxHeight`.
Column {
    id: root

    required property AddReadersForm viewModel
    property real maxHeight: 432

    objectName: "add-readers-body"
    spacing: 0


    Flickable {
        id: list

        objectName: "add-readers-list"
        width: parent.width
        height: Math.min(contentHeight, root.maxHeight - count.height - confirmRow.height)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: listColumn.height

        Column {
            id: listColumn

            width: list.width
            spacing: 12
            bottomPadding: 8

            Flow {
                visible: root.viewModel.chips.length > 0
                width: parent.width
                spacing: 4

                Repeater {
                    model: root.viewModel.chips

                    delegate: DesignChip {
                        id: chip

                        required property var modelData

                        objectName: "add-reader-pill-" + chip.modelData.userId
                        text: chip.modelData.name + "  ×"
                        onClicked: root.viewModel.setChosen(chip.modelData.userId, false)
                    }
                }
            }
            InputField {
                objectName: "add-readers-search"
                width: parent.width
                label: root.viewModel.searchLabel
                text: root.viewModel.query
                field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                field.onTextEdited: root.viewModel.setQuery(field.text)
                Component.onCompleted: field.forceActiveFocus()
                Icon {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 12
                    name: "search"
                    size: 20
                    color: AppTheme.colors.inkFaint
                }
            }
            Column {
                width: parent.width

                Repeater {
                    model: root.viewModel.candidates

                    delegate: Item {
                        id: candidate

                        required property var modelData

                        objectName: "add-reader-" + candidate.modelData.userId
                        width: listColumn.width
                        height: 44

                        StyledText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - box.width - 12
                            text: candidate.modelData.name
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        DesignCheckBox {
                            id: box

                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            checked: candidate.modelData.chosen
                            onToggled: root.viewModel.setChosen(candidate.modelData.userId, box.checked)
                        }
                        TapHandler { onTapped: root.viewModel.setChosen(candidate.modelData.userId, !box.checked) }
                    }
                }
            }
        }
    }
    Column {
        id: count

        width: parent.width

        StyledText {
            objectName: "add-readers-count"
            width: parent.width
            topPadding: 8
            text: root.viewModel.countLine
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
        }
        StyledText {
            objectName: "add-readers-cap"
            visible: root.viewModel.full
            width: parent.width
            topPadding: 8
            text: root.viewModel.capLine
            color: AppTheme.colors.danger
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: confirmRow

        width: parent.width
        height: confirm.height + 16

        FilledButton {
            id: confirm

            objectName: "add-readers-confirm"
            y: 16
            anchors.right: parent.right
            enabled: root.viewModel.mayConfirm
            text: root.viewModel.confirmLabel
            onClicked: root.viewModel.confirm()
        }
    }
}
