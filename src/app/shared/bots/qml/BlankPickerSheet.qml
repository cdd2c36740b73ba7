pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Bots

// The picker of one blank, over the window: the blank's title, a search above more than eight
// options, one row per option; its notes while it loads, when loading failed and when there is
// nothing to pick. The frame stands; only the list scrolls.
T.Popup {
    id: sheet

    property BlankPickerModel picker

    parent: T.Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.min(420, parent.width - 32)
    height: Math.min(frame.implicitHeight, parent.height - 64)
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 0

    T.Overlay.modal: Rectangle { color: AppTheme.colors.scrim }
    background: Rectangle {
        radius: 12
        color: AppTheme.colors.surface
        border.color: AppTheme.colors.line
    }
    Column {
        id: frame

        objectName: "blank-picker-sheet"
        spacing: 0

        SectionLabel {
            width: sheet.width
            text: sheet.picker ? sheet.picker.title : ""
        }
        Rectangle { width: sheet.width; height: 1; color: AppTheme.colors.line }
        InputField {
            objectName: "blank-picker-search"
            visible: sheet.picker !== null && sheet.picker.searchable
            x: 12
            width: sheet.width - 24
            hint: qsTrId("botPickerSearch")
            onTextChanged: sheet.picker.search = text
            Component.onCompleted: if (visible) field.forceActiveFocus()
        }
        Item {
            visible: sheet.picker !== null && sheet.picker.loading
            width: sheet.width
            height: 64
            CircularProgress { anchors.centerIn: parent }
        }
        StyledText {
            objectName: "blank-picker-note"
            visible: sheet.picker !== null && (sheet.picker.failed || sheet.picker.empty)
            x: 16
            width: sheet.width - 32
            topPadding: 16
            bottomPadding: 16
            text: sheet.picker === null ? "" : sheet.picker.failed ? qsTrId("botPickerFailed") : qsTrId("botPickerEmpty")
            textStyle: AppTheme.text.body
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        ListView {
            width: sheet.width
            height: Math.min(contentHeight, 360)
            clip: true
            model: sheet.picker
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: T.ItemDelegate {
                id: option

                required property int index
                required property string label
                required property string detail
                required property string glyph
                required property bool isBot
                required property string key

                objectName: key
                width: ListView.view.width
                height: 44
                hoverEnabled: true
                onClicked: {
                    sheet.picker.choose(index)
                    sheet.close()
                }
                background: Rectangle { color: option.hovered ? AppTheme.colors.hover : "transparent" }
                contentItem: Row {
                    leftPadding: 16
                    spacing: 8

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: option.glyph.length > 0
                        name: option.glyph === "speaker" ? "volume_up" : "tag"
                        size: 18
                    }
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, option.width - 180)
                        text: option.label
                        textStyle: AppTheme.text.body
                        color: AppTheme.colors.ink
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    BotTag {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: option.isBot
                    }
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: option.detail.length > 0
                        text: option.detail
                        textStyle: AppTheme.text.caption
                        color: AppTheme.colors.inkFaint
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
}
