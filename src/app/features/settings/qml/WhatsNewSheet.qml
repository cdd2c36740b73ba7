pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Settings

// What changed: the title, then each version's notes (under "Version x" when there are several),
// each note's title over its body, and "Got it", which has the focus and closes the sheet.
FocusScope {
    id: root

    required property WhatsNewSheetModel viewModel

    objectName: "whats-new-sheet"
    width: parent ? parent.width : 440
    implicitHeight: actions.y + actions.height + 20
    Accessible.role: Accessible.Dialog
    Accessible.name: root.viewModel.title

    StyledText {
        id: heading

        x: 24
        y: 20
        width: root.width - 48
        text: root.viewModel.title
        textStyle: AppTheme.text.title
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
    }
    Flickable {
        id: notes

        x: 24
        y: heading.y + heading.height + 12
        width: root.width - 48
        height: Math.min(column.height, 560)
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            width: notes.width
            spacing: 12

            Repeater {
                model: root.viewModel.entries.length

                Column {
                    id: entry

                    required property int index
                    readonly property var facts: root.viewModel.entries[index]

                    width: column.width
                    spacing: 10

                    StyledText {
                        width: parent.width
                        visible: entry.facts.heading.length > 0
                        text: entry.facts.heading
                        textStyle: AppTheme.text.smallStrong
                        color: AppTheme.colors.inkSoft
                    }
                    Repeater {
                        model: entry.facts.notes.length

                        Column {
                            id: note

                            required property int index
                            readonly property var facts: entry.facts.notes[index]

                            width: entry.width
                            spacing: 2

                            StyledText {
                                width: parent.width
                                text: note.facts.title
                                textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                                wrapMode: Text.Wrap
                            }
                            StyledText {
                                width: parent.width
                                text: note.facts.body
                                color: AppTheme.colors.inkSoft
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
    Item {
        id: actions

        y: notes.y + notes.height + 16
        width: root.width - 24
        height: gotIt.height

        FilledButton {
            id: gotIt

            objectName: "whats-new-got-it"
            anchors.right: parent.right
            focus: true
            text: root.viewModel.gotIt
            onClicked: OverlayPresenter.close(root)
            Component.onCompleted: forceActiveFocus()
        }
    }
}
