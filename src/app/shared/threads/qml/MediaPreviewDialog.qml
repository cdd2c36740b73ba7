pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Threads

// The files about to be sent, one at a time on black: the current one's picture or card (or its
// over-cap card), the filmstrip of two or more, a caption per file and the send button. Enter
// sends unless Shift is held or an input method composes; Shift+Enter makes a new line.
Rectangle {
    id: root

    required property MediaPreviewModel viewModel

    objectName: "media-preview-dialog"
    color: "black"
    radius: 12
    clip: true
    implicitWidth: 640
    implicitHeight: 720
    focus: true

    component GlyphButton: T.Button {
        id: button

        property string glyph
        property string label
        property color ink: "white"

        implicitWidth: 40
        implicitHeight: 40
        hoverEnabled: true
        opacity: enabled ? 1 : 0.4
        Accessible.name: label
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: button.glyph; size: 22; color: button.ink }
        }
        background: Rectangle {
            radius: 20
            color: button.down || button.hovered ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
        }
        HoverLabel { text: button.label; visible: button.hovered }
    }

    Keys.onPressed: (event) => {
        event.accepted = root.viewModel.handleKey(event.key, event.modifiers, false)
    }

    ColumnLayout {
        objectName: "media-preview"
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8

            GlyphButton {
                objectName: "media-preview-back"
                glyph: "close"
                label: qsTrId("chatPreviewDiscard")
                ink: "white"
                onClicked: root.viewModel.discard()
            }
            StyledText {
                Layout.fillWidth: true
                text: root.viewModel.currentName
                textStyle: AppTheme.text.title
                color: "white"
                elide: Text.ElideMiddle
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "media-preview-overcap"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 12
                visible: root.viewModel.currentOverCap

                Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "error"; size: 56; color: "#F4BE4E" }
                StyledText {
                    width: parent.width
                    text: root.viewModel.currentOverCapLine
                    textStyle: AppTheme.text.body
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }

            Image {
                id: picture

                objectName: "media-preview-image"
                anchors.fill: parent
                anchors.margins: 16
                visible: !root.viewModel.currentOverCap && status === Image.Ready
                source: root.viewModel.currentImage
                sourceSize.width: Math.ceil(root.width * Screen.devicePixelRatio)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }

            Column {
                objectName: "media-preview-file"
                anchors.centerIn: parent
                spacing: 8
                visible: !root.viewModel.currentOverCap && picture.status !== Image.Ready

                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: root.viewModel.currentKind === "video" ? "play_arrow" : "insert_drive_file"
                    size: 72
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
                StyledText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.viewModel.currentName
                    textStyle: AppTheme.text.body
                    color: "white"
                }
                StyledText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.viewModel.currentSize
                    textStyle: AppTheme.text.caption
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
            }
        }

        ListView {
            objectName: "media-preview-filmstrip"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.preferredHeight: 72
            visible: root.viewModel.filmstrip
            orientation: ListView.Horizontal
            spacing: 8
            model: root.viewModel.thumbs
            delegate: Rectangle {
                id: thumb

                required property int index
                required property var modelData
                readonly property bool current: thumb.index === root.viewModel.current

                objectName: "media-preview-thumb-" + thumb.index
                y: 8
                width: 56
                height: 56
                radius: 6
                color: Qt.rgba(1, 1, 1, 0.12)
                border.width: current ? 2 : 1
                border.color: current ? AppTheme.colors.accent : Qt.rgba(1, 1, 1, 0.24)
                Accessible.role: Accessible.Button
                Accessible.name: thumb.modelData.label
                Accessible.selected: current

                Image {
                    id: thumbPicture

                    anchors.fill: parent
                    anchors.margins: 1
                    source: thumb.modelData.image
                    sourceSize.width: Math.ceil(56 * Screen.devicePixelRatio)
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                }
                Icon {
                    anchors.centerIn: parent
                    visible: thumbPicture.status !== Image.Ready
                    name: thumb.modelData.overCap ? "error" : (thumb.modelData.kind === "video" ? "play_arrow" : "insert_drive_file")
                    color: thumb.modelData.overCap ? "#F4BE4E" : Qt.rgba(1, 1, 1, 0.7)
                    size: 24
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.viewModel.current = thumb.index
                }
            }
        }

        Row {
            objectName: "media-preview-community-notice"
            Layout.alignment: Qt.AlignHCenter
            visible: root.viewModel.community
            spacing: 6

            Icon { name: "lock"; size: 14; color: Qt.rgba(1, 1, 1, 0.7) }
            StyledText { text: qsTrId("chatPreviewCommunityNotice"); textStyle: AppTheme.text.caption; color: Qt.rgba(1, 1, 1, 0.7) }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: Math.max(40, Math.min(caption.contentHeight, 4 * 20) + 16)
                radius: 20
                color: Qt.rgba(1, 1, 1, 0.12)
                visible: !root.viewModel.currentOverCap

                TextEdit {
                    id: caption

                    objectName: "media-preview-caption"
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    focus: true
                    color: "white"
                    wrapMode: TextEdit.Wrap
                    font: AppTheme.text.body.font
                    text: root.viewModel.currentCaption
                    onTextChanged: if (text !== root.viewModel.currentCaption) root.viewModel.currentCaption = text
                    Keys.onReturnPressed: (event) => {
                        event.accepted = root.viewModel.handleKey(event.key, event.modifiers, caption.preeditText !== "")
                    }
                    Keys.onEnterPressed: (event) => {
                        event.accepted = root.viewModel.handleKey(event.key, event.modifiers, caption.preeditText !== "")
                    }

                    StyledText {
                        anchors.fill: parent
                        visible: caption.text === "" && caption.preeditText === ""
                        text: qsTrId("chatPreviewCaption")
                        textStyle: AppTheme.text.body
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                }
            }
            Item {
                objectName: "media-preview-caption-disabled"
                Layout.fillWidth: true
                implicitHeight: 40
                visible: root.viewModel.currentOverCap
            }
            GlyphButton {
                objectName: "media-preview-send"
                glyph: "send"
                label: qsTrId("chatPreviewSend")
                ink: AppTheme.colors.accent
                enabled: root.viewModel.canSend
                onClicked: root.viewModel.send()
            }
        }
    }

}
