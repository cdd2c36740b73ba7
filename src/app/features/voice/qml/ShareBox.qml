pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ravok.Design
import Ravok.Features.Voice

// The share box: the screens and windows to share as thumbnails (a spinner until they arrive), the
// quality, the shared sound, a refusal line and the actions; at most 560 wide. Window titles and
// screen names are plain text.
DialogSurface {
    id: root

    required property ShareBoxDialog viewModel

    objectName: "share-box"
    implicitWidth: 560
    implicitHeight: Math.min(body.implicitHeight + 32, (root.Window.window ? root.Window.window.height : 720) - 48)

    Connections {
        target: root.viewModel

        function onCloseRequested() { OverlayPresenter.close(root) }
    }

    component SourceTile: Rectangle {
        id: tile

        required property var modelData

        objectName: "share-source:" + tile.modelData.id
        height: width / 1.5
        radius: 8
        color: AppTheme.colors.raised
        border.width: tile.modelData.picked ? 2 : 1
        border.color: tile.modelData.picked ? AppTheme.colors.accent : AppTheme.colors.line
        Accessible.role: Accessible.Button
        Accessible.name: tile.modelData.caption

        Image {
            id: picture

            anchors.fill: parent
            anchors.margins: 4
            anchors.bottomMargin: caption.height + 4
            visible: tile.modelData.picture.length > 0
            source: tile.modelData.picture
            sourceSize.width: 640
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        Icon {
            anchors.centerIn: picture
            visible: !picture.visible
            name: tile.modelData.window ? "web_asset" : "desktop_windows"
            size: 32
            color: AppTheme.colors.line
        }
        Icon {
            objectName: "share-source-picked"
            visible: tile.modelData.picked
            anchors.top: tile.top
            anchors.right: tile.right
            anchors.margins: 4
            name: "check_circle"
            size: 18
            color: AppTheme.colors.accent
            Accessible.ignored: false
            Accessible.name: qsTrId("shareBoxSelected")
        }
        StyledText {
            id: caption

            anchors.left: tile.left
            anchors.right: tile.right
            anchors.bottom: tile.bottom
            anchors.margins: 4
            text: tile.modelData.caption
            textStyle: AppTheme.text.sized(AppTheme.text.caption, 11, 1.3)
            color: AppTheme.colors.inkSoft
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        MouseArea {
            anchors.fill: tile
            enabled: tile.modelData.pickable
            cursorShape: Qt.PointingHandCursor
            onClicked: root.viewModel.pick(tile.modelData.id)
        }
    }

    component SourceGrid: GridLayout {
        id: grid

        property var sources: []

        columns: 2
        columnSpacing: 8
        rowSpacing: 8

        Repeater {
            model: grid.sources

            SourceTile {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: (grid.width - 8) / 2 / 1.5
            }
        }
    }

    ColumnLayout {
        id: body

        x: 16
        y: 16
        width: root.width - 32
        height: root.height - 32
        spacing: 12

        StyledText {
            objectName: "share-box-title"
            text: root.viewModel.title
            textStyle: AppTheme.text.sized(AppTheme.text.atStrong(AppTheme.text.title), 17, 1.3)
            Layout.fillWidth: true
        }
        Item {
            objectName: "share-box-loading"
            visible: root.viewModel.loading
            implicitHeight: 72
            Layout.fillWidth: true

            CircularProgress {
                anchors.centerIn: parent
            }
        }
        Flickable {
            id: scroll

            visible: !root.viewModel.loading
            contentHeight: sources.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            implicitHeight: sources.implicitHeight
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: Math.min(sources.implicitHeight, 120)
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: sources

                width: scroll.width

                SectionLabel {
                    objectName: "share-box-screens"
                    visible: root.viewModel.sectioned
                    text: qsTrId("shareBoxScreens")
                    insets: [0, 0, 0, 6]
                }
                SourceGrid {
                    width: sources.width
                    sources: root.viewModel.screens
                }
                SectionLabel {
                    objectName: "share-box-windows"
                    visible: root.viewModel.sectioned
                    text: qsTrId("shareBoxWindows")
                    insets: [0, 12, 0, 6]
                }
                SourceGrid {
                    width: sources.width
                    sources: root.viewModel.windows
                }
            }
        }
        Flow {
            spacing: 8
            Layout.fillWidth: true

            Column {
                width: Math.max(implicitWidth, 120)

                StyledText {
                    text: qsTrId("shareBoxQuality")
                    textStyle: AppTheme.text.sized(AppTheme.text.body, 13, 1.3)
                }
                StyledText {
                    objectName: "share-box-quality-caption"
                    text: root.viewModel.qualityCaption
                    textStyle: AppTheme.text.sized(AppTheme.text.caption, 11, 1.3)
                    color: AppTheme.colors.inkSoft
                }
            }
            SegmentedControl {
                objectName: "share-quality"
                readOnly: !root.viewModel.qualityEnabled
                selected: root.viewModel.quality
                readonly property var choices: root.viewModel.qualities
                options: choices.map((q, index) => ({ value: index, label: q.label, key: q.key }))
                onPicked: (value) => root.viewModel.chooseQuality(value)
            }
        }
        RowLayout {
            Layout.fillWidth: true

            StyledText {
                text: qsTrId("shareBoxSound")
                textStyle: AppTheme.text.sized(AppTheme.text.body, 13, 1.3)
                Layout.fillWidth: true
            }
            DesignSwitch {
                objectName: "share-sound"
                checked: root.viewModel.sound
                onToggled: root.viewModel.chooseSound(checked)
            }
        }
        StyledText {
            objectName: "share-box-refusal"
            visible: text.length > 0
            text: root.viewModel.refusalLine
            textStyle: AppTheme.text.sized(AppTheme.text.body, 13, 1.3)
            color: AppTheme.colors.danger
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignRight

            TextButton {
                objectName: root.viewModel.secondaryKey
                text: root.viewModel.secondaryLabel
                enabled: root.viewModel.secondaryEnabled
                ink: root.viewModel.secondaryDanger ? AppTheme.colors.danger : AppTheme.colors.accentInk
                onClicked: root.viewModel.secondary()
            }
            FilledButton {
                objectName: "share-box-go"
                text: root.viewModel.primaryLabel
                enabled: root.viewModel.primaryEnabled
                onClicked: root.viewModel.primary()
            }
        }
    }
}
