pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Chat

// The forward picker's list and its search, in both forms: the preview of what is forwarded, the
// note on servers, the search field, then the rows (conversations, secret channels, community
// channels in the order the message's place asks for) with a tick each; every unchosen row is
// disabled while five are chosen. Loading shows a spinner, a failed load the "Try again" state.
Item {
    id: root

    required property ForwardPickerModel viewModel
    // The list's natural height (the dialog form wraps it).
    readonly property real listHeight: list.contentHeight
    property alias searchField: search.field

    signal submitted()

    implicitWidth: 520
    implicitHeight: top.height + (root.viewModel.dense ? Math.min(list.contentHeight, 360) : 360)

    Column {
        id: top

        width: parent.width

        Rectangle {
            objectName: "forward-preview"
            width: parent.width
            height: 40
            color: AppTheme.colors.raised

            Row {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 10

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "shortcut"
                    size: 18
                    color: AppTheme.colors.inkSoft
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    text: root.viewModel.preview
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppTheme.colors.inkSoft
                }
            }
        }
        Row {
            objectName: "forward-community-notice"
            visible: root.viewModel.communityNotice
            height: visible ? 32 : 0
            leftPadding: 16
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "lock_outline"
                size: 16
                color: AppTheme.colors.inkSoft
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("chatForwardEncryptedNotice")
                textStyle: AppTheme.text.small
                color: AppTheme.colors.inkSoft
            }
        }
        Item {
            width: parent.width
            height: search.height + 16

            InputField {
                id: search

                objectName: "forward-search"
                x: 16
                y: 8
                width: parent.width - 32
                hint: qsTrId("chatForwardSearch")
                field.inputMethodHints: Qt.ImhNoPredictiveText
                field.focus: root.viewModel.dense
                field.onTextChanged: root.viewModel.query = search.text
                field.onAccepted: root.submitted()

                IconButton {
                    objectName: "forward-clear-search"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.viewModel.query.length > 0
                    glyph: "close"
                    label: qsTrId("chatForwardClearSearch")
                    onClicked: search.text = ""
                }
            }
        }
    }

    ListView {
        id: list

        objectName: "forward-list"
        y: top.height
        width: parent.width
        height: parent.height - top.height
        clip: true
        visible: root.viewModel.loaded && root.viewModel.emptyLine.length === 0
        model: root.viewModel.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: line

            required property var modelData
            readonly property bool isHeader: line.modelData.kind === "header"

            width: ListView.view.width
            height: line.isHeader ? label.height : entry.height

            SectionLabel {
                id: label

                objectName: line.isHeader ? line.modelData.key : ""
                visible: line.isHeader
                width: line.width
                dense: root.viewModel.dense
                text: line.isHeader ? line.modelData.title : ""
            }
            Item {
                id: entry

                readonly property bool chosen: root.viewModel.selection.selected.indexOf(line.modelData.id) >= 0
                readonly property bool open: entry.chosen || !root.viewModel.selection.atLimit

                objectName: line.isHeader ? "" : line.modelData.key
                visible: !line.isHeader
                width: line.width
                height: Math.max(root.viewModel.dense ? 40 : 52, texts.height + 12)
                enabled: entry.open
                opacity: entry.open ? 1 : 0.5

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: (mouse) => root.viewModel.tap(line.modelData.id,
                                                             (mouse.modifiers & Qt.ShiftModifier) !== 0,
                                                             (mouse.modifiers & Qt.ControlModifier) !== 0)
                }
                DesignCheckBox {
                    id: tick

                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    checked: entry.chosen
                    onClicked: root.viewModel.tap(line.modelData.id, false, true)
                }
                Icon {
                    id: lock

                    x: tick.x + tick.width + 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: line.modelData.lock === true
                    name: "lock_outline"
                    size: 16
                    color: line.modelData.secret === true ? AppTheme.colors.positive : AppTheme.colors.inkSoft
                }
                Column {
                    id: texts

                    x: lock.visible ? lock.x + lock.width + 8 : tick.x + tick.width + 8
                    width: entry.width - x - 16
                    anchors.verticalCenter: parent.verticalCenter

                    StyledText {
                        width: parent.width
                        text: line.modelData.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    StyledText {
                        width: parent.width
                        visible: text.length > 0
                        text: line.isHeader ? "" : line.modelData.subtitle
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    StyledText {
                        objectName: line.isHeader ? "" : "forward-cost-" + line.modelData.id
                        visible: line.modelData.cost === true
                        text: qsTrId("chatForwardCost")
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                    }
                }
            }
        }
    }

    StyledText {
        objectName: "forward-empty"
        anchors.horizontalCenter: parent.horizontalCenter
        y: top.height + 24
        visible: root.viewModel.loaded && root.viewModel.emptyLine.length > 0
        text: root.viewModel.emptyLine
        color: AppTheme.colors.inkSoft
    }
    CircularProgress {
        anchors.horizontalCenter: parent.horizontalCenter
        y: top.height + 24
        width: 24
        height: 24
        visible: !root.viewModel.loaded && !root.viewModel.failed
    }
    EmptyState {
        y: top.height
        width: parent.width
        visible: root.viewModel.failed
        small: root.viewModel.dense
        title: qsTrId("chatForwardLoadFailed")
        body: qsTrId("chatForwardNothingSent")

        FilledButton {
            objectName: "forward-retry"
            text: qsTrId("chatForwardTryAgain")
            onClicked: root.viewModel.load()
        }
    }

    Component.onCompleted: root.viewModel.load()
}
