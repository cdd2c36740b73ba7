import QtQuick
import Ravok.Design

// A mute control with the "Push to talk" caption while push-to-talk is the input mode: beside it
// (`inline`, 6 apart) or above it (4 apart, centred, or across the control's width with `stretch`);
// the control alone otherwise. The control is the one child.
Item {
    id: root

    property bool pushToTalk: false
    property bool inline: false
    property bool stretch: false
    property color captionColor: AppTheme.colors.inkFaint
    default property alias control: slot.data

    readonly property Item shownControl: slot.children.length > 0 ? slot.children[0] : null
    readonly property real controlWidth: shownControl ? shownControl.width : 0
    readonly property real controlHeight: shownControl ? shownControl.height : 0

    implicitWidth: !pushToTalk ? controlWidth
                 : inline ? caption.implicitWidth + 6 + controlWidth
                 : Math.max(controlWidth, stretch ? 0 : caption.implicitWidth)
    implicitHeight: !pushToTalk || inline ? Math.max(controlHeight, pushToTalk ? caption.implicitHeight : 0)
                  : caption.implicitHeight + 4 + controlHeight
    width: implicitWidth
    height: implicitHeight

    PushToTalkCaption {
        id: caption

        shown: root.pushToTalk
        color: root.captionColor
        x: root.inline ? 0 : (root.width - width) / 2
        y: root.inline ? (root.height - height) / 2 : 0
        width: root.inline || !root.stretch ? implicitWidth : root.width
        horizontalAlignment: Text.AlignHCenter
    }
    Item {
        id: slot

        x: root.pushToTalk && root.inline ? caption.implicitWidth + 6 : (root.width - root.controlWidth) / 2
        y: root.height - root.controlHeight
        width: root.controlWidth
        height: root.controlHeight
    }
}
