pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Features.Home

// The command menu: a search field over grouped results. As a dialog (medium windows) a 560-pixel
// surface 96 pixels below the window's top, as tall as its results up to the window less 120 (never
// below 144), with the Esc chip and the legend; as a page (compact windows, pushed over the shell)
// the field in the app bar beside the back button, over the results, rows not dense. The arrows
// move the highlight, Enter opens it, Escape or the primary modifier with K closes; a press beside
// the dialog or the page's back button closes it without a choice.
Item {
    id: root

    required property CommandMenuViewModel viewModel
    readonly property bool page: root.viewModel.fullPage
    readonly property real fieldHeight: 48

    implicitWidth: Window.width
    implicitHeight: Window.height
    objectName: "command-menu-host"

    Connections {
        // The page goes when the shell lets go of it.
        target: root.page ? null : root.viewModel

        function onCloseRequested() { OverlayPresenter.close(root) }
    }

    MouseArea {
        // The dialog's scrim; the page covers it all.
        anchors.fill: parent
        onClicked: root.viewModel.dismiss()
    }
    Rectangle {
        id: surface

        objectName: "command-menu"
        x: root.page ? 0 : (root.width - width) / 2
        y: root.page ? 0 : 96
        width: root.page ? root.width : Math.min(560, root.width - 32)
        height: root.page ? root.height
                          : Math.min(Math.max(144, root.height - 120),
                                     root.fieldHeight + 1 + results.wanted + 1 + legend.height)
        radius: root.page ? 0 : 14
        color: root.page ? AppTheme.colors.canvas : AppTheme.colors.raised
        border.width: root.page ? 0 : 1
        border.color: AppTheme.colors.line
        clip: true
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTrId("commandMenuLabel")

        MouseArea {
            // Presses on the surface stay on it.
            anchors.fill: parent
        }
        Row {
            id: fieldRow

            x: 16
            width: parent.width - 32
            height: root.fieldHeight
            spacing: 12

            IconButton {
                id: back

                objectName: "command-menu-back"
                visible: root.page
                anchors.verticalCenter: parent.verticalCenter
                glyph: "arrow_back"
                label: qsTrId("accountBack")
                onClicked: root.viewModel.dismiss()
            }
            Icon {
                id: searchIcon

                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: AppTheme.colors.inkFaint
            }
            T.TextField {
                id: field

                objectName: "command-menu-field"
                anchors.verticalCenter: parent.verticalCenter
                width: fieldRow.width - searchIcon.width - 12 - (back.visible ? back.width + 12 : 0)
                       - (chip.visible ? chip.width + 12 : 0)
                implicitHeight: Math.max(contentHeight, AppTheme.text.body.lineHeight)
                padding: 0
                verticalAlignment: TextInput.AlignVCenter
                focus: true
                font: AppTheme.text.body.font
                color: AppTheme.colors.ink
                selectionColor: AppTheme.colors.accentSoft
                selectedTextColor: AppTheme.colors.ink
                inputMethodHints: Qt.ImhNoPredictiveText
                Accessible.name: qsTrId("commandMenuHint")
                Component.onCompleted: forceActiveFocus()
                onTextChanged: root.viewModel.text = text
                Keys.onPressed: (event) => { event.accepted = root.viewModel.key(event.key, event.modifiers) }
                Keys.onShortcutOverride: (event) => {
                    event.accepted = event.key === Qt.Key_K && event.modifiers === Qt.ControlModifier
                }

                StyledText {
                    anchors.fill: parent
                    visible: field.text.length === 0 && field.preeditText.length === 0
                    text: qsTrId("commandMenuHint")
                    color: AppTheme.colors.inkFaint
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                id: chip

                visible: !root.page
                anchors.verticalCenter: parent.verticalCenter
                width: escapeLabel.implicitWidth + 12
                height: escapeLabel.implicitHeight + 4
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: AppTheme.colors.line

                StyledText {
                    id: escapeLabel

                    anchors.centerIn: parent
                    text: "Esc"
                    textStyle: AppTheme.text.caption
                    color: AppTheme.colors.inkSoft
                }
            }
        }
        Rectangle {
            id: topLine

            anchors.top: fieldRow.bottom
            width: parent.width
            height: 1
            color: AppTheme.colors.line
        }
        Item {
            id: results

            readonly property real wanted: root.viewModel.hitCount > 0 ? list.contentHeight + 8 : empty.implicitHeight

            anchors.top: topLine.bottom
            anchors.bottom: root.page ? parent.bottom : bottomLine.top
            width: parent.width

            StyledText {
                id: empty

                objectName: "command-menu-empty"
                visible: root.viewModel.hitCount === 0
                x: 16
                width: parent.width - 32
                topPadding: 20
                bottomPadding: 20
                text: root.viewModel.emptyText
                textStyle: AppTheme.text.bodyDense
                color: AppTheme.colors.inkSoft
            }
            ListView {
                id: list

                objectName: "command-menu-list"
                visible: root.viewModel.hitCount > 0
                anchors.fill: parent
                anchors.bottomMargin: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.viewModel.rows
                currentIndex: root.viewModel.highlightRow
                highlightFollowsCurrentItem: false
                onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Center)

                delegate: CommandMenuRow {
                    id: line

                    required property var modelData

                    width: list.width
                    entry: line.modelData
                    dense: !root.page
                    highlighted: line.modelData.position === root.viewModel.highlight
                    onChosen: (position) => root.viewModel.choose(position)
                }
            }
        }
        Rectangle {
            id: bottomLine

            visible: !root.page
            anchors.bottom: legend.top
            width: parent.width
            height: 1
            color: AppTheme.colors.line
        }
        Item {
            id: legend

            visible: !root.page
            anchors.bottom: parent.bottom
            width: parent.width
            height: root.page ? 0 : legendRow.implicitHeight + 16

            Row {
                id: legendRow

                x: 16
                y: 8
                spacing: 16

                KeyLegend {
                    text: qsTrId("commandMenuMove")
                }
                KeyLegend {
                    text: qsTrId("commandMenuOpen")
                }
            }
            StyledText {
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 8
                text: AppTheme.primaryShortcutLabel("K")
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkFaint
            }
        }
    }
}
