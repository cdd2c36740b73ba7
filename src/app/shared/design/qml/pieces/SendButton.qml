import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The round send button of the composer: live only while `canSend` holds and something sends on it
// (`sends`, with a handler of `send`)
// (an `accent` circle with the arrow in `onAccent`, `accentHover` under the pointer); otherwise
// clear with the arrow in `inkFaint`, and a press does nothing. Tab never stops on it: the
// composer sends with its own keys.
T.Button {
    id: control

    property bool canSend: false
    property bool sends: false
    readonly property bool live: canSend && sends

    signal send()

    implicitWidth: 36
    implicitHeight: 36
    padding: 0
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.name: qsTrId("composerSendMessage")
    onClicked: {
        if (live)
            send()
    }

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 2
            name: "send"
            size: 18
            color: control.live ? AppTheme.colors.onAccent : AppTheme.colors.inkFaint
        }
    }
    background: Rectangle {
        objectName: "send-button-ground"
        radius: 18
        color: !control.live ? "transparent"
             : control.down || control.hovered ? AppTheme.colors.accentHover : AppTheme.colors.accent

        Behavior on color {
            ColorAnimation { duration: AppTheme.reducedMotion ? 0 : 120 }
        }
    }
    HoverLabel {
        text: qsTrId("composerSendMessage")
        visible: control.hovered
    }
}
