import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// One button of the picker's skin-tone row: the raised hand in its tone.
T.Button {
    id: choice

    required property int index
    property EmojiPickerModel picker: null
    readonly property bool current: picker !== null && picker.tone === index

    objectName: picker ? "emoji-tone-" + picker.toneName(index) : ""
    height: 40
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.name: picker ? picker.toneLabel(index) : ""
    Accessible.selected: current
    onClicked: if (picker) picker.chooseTone(index)

    contentItem: EmojiText {
        text: choice.picker ? choice.picker.toneEmoji(choice.index) : ""
        size: 22
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        anchors.centerIn: parent
        width: 36
        height: 36
        radius: 8
        color: choice.current ? AppTheme.colors.accentSoft : "transparent"
    }
    HoverLabel {
        text: choice.Accessible.name
        visible: choice.hovered
    }
}
