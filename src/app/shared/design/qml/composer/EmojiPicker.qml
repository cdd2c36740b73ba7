import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The emoji picker panel: the search field with the skin-tone button, the group tabs or the tone
// row, the grid of sections and, on desktop surfaces, the preview strip. Every rule is the model's;
// a pick closes the popover with the emoji.
Item {
    id: root

    required property EmojiPickerModel viewModel

    objectName: "emoji-picker"
    implicitWidth: 352
    implicitHeight: viewModel.panelHeight(Window.window ? Window.window.height : 720, 0)

    Component.onCompleted: viewModel.adopt(root)

    Connections {
        target: root.viewModel
        function onPicked(emoji) { OverlayPresenter.closePopover(root, emoji) }
        function onScrollRequested(offset) { grid.contentY = grid.originY + offset }
    }

    Column {
        anchors.fill: parent

        Item {
            id: header

            width: parent.width
            height: 12 + Math.max(search.height, toneButton.height) + 6

            Rectangle {
                id: search

                x: 12
                y: 12
                width: toneButton.x - 4 - x
                height: 36
                radius: 8
                color: AppTheme.colors.surface
                border.width: 1
                border.color: searchField.activeFocus ? AppTheme.colors.accent : AppTheme.colors.line

                Icon {
                    id: searchIcon

                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 18
                }
                T.TextField {
                    id: searchField

                    objectName: "emoji-search"
                    anchors.left: searchIcon.right
                    anchors.leftMargin: 6
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    focus: root.viewModel.desktop
                    implicitHeight: contentHeight
                    padding: 0
                    font: AppTheme.text.sized(AppTheme.text.body, 14, 1.4).font
                    color: AppTheme.colors.ink
                    selectionColor: AppTheme.colors.accentSoft
                    inputMethodHints: Qt.ImhNoPredictiveText
                    Accessible.name: qsTrId("emojiSearch")
                    text: root.viewModel.query
                    onTextEdited: root.viewModel.query = text
                    Component.onCompleted: if (root.viewModel.desktop) forceActiveFocus()
                    Keys.onPressed: (event) => {
                        event.accepted = root.viewModel.keyPressed(event.key, event.isAutoRepeat,
                                                                   searchField.inputMethodComposing,
                                                                   grid.contentY - grid.originY, grid.height)
                    }

                    StyledText {
                        anchors.fill: parent
                        visible: searchField.text.length === 0 && searchField.preeditText.length === 0
                        text: qsTrId("emojiSearch")
                        textStyle: AppTheme.text.sized(AppTheme.text.body, 14, 1.4)
                        color: AppTheme.colors.inkSoft
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
            T.Button {
                id: toneButton

                objectName: "emoji-tone"
                x: parent.width - 6 - width
                y: 12
                implicitWidth: 36
                implicitHeight: 36
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                checked: root.viewModel.tonesOpen
                Accessible.name: qsTrId("emojiSkinTone")
                onClicked: root.viewModel.toggleTones()
                contentItem: EmojiText {
                    text: root.viewModel.toneHand
                    size: 20
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 8
                    color: toneButton.checked ? AppTheme.colors.accentSoft
                         : toneButton.hovered ? AppTheme.colors.hover : "transparent"
                }
                HoverLabel {
                    text: qsTrId("emojiSkinTone")
                    visible: toneButton.hovered
                }
            }
        }
        // The tone row.
        Row {
            id: tones

            width: parent.width
            height: visible ? 40 : 0
            visible: root.viewModel.tonesOpen

            Repeater {
                model: 6
                delegate: EmojiToneChoice {}
                onItemAdded: (index, item) => {
                    const choice = item as EmojiToneChoice
                    choice.picker = root.viewModel
                    choice.width = Qt.binding(() => tones.width / 6)
                }
            }
        }
        // The group tabs.
        Item {
            id: tabs

            width: parent.width
            height: visible ? 36 : 0
            visible: !root.viewModel.tonesOpen && !root.viewModel.searching && root.viewModel.hasCatalogue

            Row {
                x: 6
                width: parent.width - 12
                height: parent.height

                Repeater {
                    id: tabRepeater

                    model: root.viewModel.tabs
                    delegate: EmojiTab {}
                    onItemAdded: (index, item) => {
                        const tab = item as EmojiTab
                        tab.picker = root.viewModel
                        tab.width = Qt.binding(() => (tabs.width - 12) / Math.max(1, tabRepeater.count))
                        tab.jump.connect(id => root.viewModel.jumpTo(id, Math.max(0, grid.contentHeight - grid.height)))
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppTheme.colors.line
            }
        }
        Item {
            id: body

            width: parent.width
            height: root.height - header.height - tones.height - tabs.height
            onWidthChanged: root.viewModel.setBodyWidth(width)
            Component.onCompleted: root.viewModel.setBodyWidth(width)

            StyledText {
                objectName: "emoji-no-match"
                anchors.centerIn: parent
                visible: root.viewModel.noMatch
                text: qsTrId("emojiNoMatch")
                textStyle: AppTheme.text.sized(AppTheme.text.body, 14, 1.4)
                color: AppTheme.colors.inkSoft
            }
            ListView {
                id: grid

                objectName: "emoji-grid"
                x: 8
                width: parent.width - 16
                height: parent.height - (preview.visible ? preview.height : 0)
                visible: root.viewModel.hasCatalogue && !root.viewModel.noMatch
                clip: true
                model: root.viewModel
                boundsBehavior: Flickable.StopAtBounds
                onContentYChanged: root.viewModel.scrolled(contentY - originY)

                delegate: EmojiPickerRow {}
            }
            Item {
                id: preview

                anchors.bottom: parent.bottom
                width: parent.width
                height: 44
                visible: root.viewModel.desktop && root.viewModel.hasCatalogue && !root.viewModel.noMatch

                Rectangle {
                    width: parent.width
                    height: 1
                    color: AppTheme.colors.line
                }
                Row {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    EmojiText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.previewEmoji
                        size: 24
                    }
                    StyledText {
                        objectName: "emoji-preview-name"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 40
                        text: root.viewModel.previewName
                        textStyle: AppTheme.text.sized(AppTheme.text.body, 14, 1.4)
                        color: AppTheme.colors.inkSoft
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
