import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// The promoted picture over the whole window, with a control bar along the bottom that fades
// 3 s after the last movement (never while the pointer rests on it) and hides the cursor with
// it. Escape leaves full screen. Below 600 px the bar's actions are icon buttons. The host puts
// the picture into `pictureSlot`.
Rectangle {
    id: root

    required property FullScreenControls controls
    property string caption
    property string spoken
    property string letGoLabel
    property bool share: false
    property bool muted: false
    property bool muteActs: true
    property bool pushToTalk: false
    readonly property Item pictureSlot: slot
    readonly property bool iconsOnly: width < 600

    signal exit()
    signal letGo()
    signal leave()
    signal toggleMute()

    objectName: "share-full-screen"
    color: "black"
    focus: true
    Keys.onEscapePressed: root.exit()

    Item {
        id: slot

        objectName: "full-screen-picture"
        anchors.fill: parent
        Accessible.role: Accessible.Pane
        Accessible.name: root.spoken
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: root.controls.shown ? Qt.ArrowCursor : Qt.BlankCursor
        onPositionChanged: root.controls.poke()
        onReleased: root.controls.poke()
    }
    TapHandler {
        acceptedDevices: PointerDevice.TouchScreen
        onTapped: root.controls.touch()
    }

    Item {
        id: bar

        objectName: "full-screen-controls"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: barRow.implicitHeight + 24 + 12
        opacity: root.controls.shown ? 1 : 0
        visible: opacity > 0
        enabled: root.controls.shown
        Behavior on opacity {
            NumberAnimation { duration: 180; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1] }
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.87) }
            }
        }
        HoverHandler {
            onHoveredChanged: root.controls.setPointerOverBar(hovered)
        }
        Row {
            id: barRow

            x: 20
            y: 24
            width: bar.width - 40
            spacing: 4

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.share ? "screen_share" : "videocam"
                size: 16
                color: Qt.rgba(1, 1, 1, 0.7)
            }
            StyledText {
                objectName: "full-screen-caption"
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 6
                rightPadding: 6
                width: Math.max(0, barRow.width - 16 - buttons.implicitWidth - 8)
                text: root.caption
                textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.small), 13, 1.2)
                color: "white"
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Row {
                id: buttons

                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                PushToTalkCaption {
                    anchors.verticalCenter: parent.verticalCenter
                    shown: root.pushToTalk
                    rightPadding: 6
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
                StageAction {
                    objectName: "full-screen-mute"
                    glyph: root.muted ? "mic_off" : "mic"
                    label: root.muted ? qsTrId("fullScreenUnmute") : qsTrId("fullScreenMute")
                    ink: "white"
                    minHeight: 36
                    iconOnly: root.iconsOnly
                    enabled: root.muteActs
                    onClicked: root.toggleMute()
                }
                StageAction {
                    objectName: "full-screen-leave"
                    glyph: "call_end"
                    label: qsTrId("fullScreenLeave")
                    ink: AppTheme.colors.danger
                    minHeight: 36
                    iconOnly: root.iconsOnly
                    onClicked: root.leave()
                }
                StageAction {
                    objectName: "full-screen-let-go"
                    glyph: "close"
                    label: root.letGoLabel
                    ink: "white"
                    minHeight: 36
                    iconOnly: root.iconsOnly
                    onClicked: root.letGo()
                }
                StageAction {
                    objectName: "full-screen-exit"
                    glyph: "fullscreen_exit"
                    label: qsTrId("fullScreenExit")
                    ink: "white"
                    minHeight: 36
                    iconOnly: root.iconsOnly
                    onClicked: root.exit()
                }
            }
        }
    }
}
