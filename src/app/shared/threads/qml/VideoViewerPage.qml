pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Threads

// A stored video on black: the player's picture fitted inside, or the line that it cannot be
// played here; the black title bar with the file's actions. Over the picture, the controls (seek
// bar, play or pause, mute, the time) come with the pointer and go a while after it rests, and the
// subtitle line sits at the bottom centre, above the controls while they show. A click plays or
// pauses; a finger's tap shows or hides the controls. Space or K plays or pauses, the arrows jump
// 5 s, M mutes, Escape closes.
Rectangle {
    id: root

    required property VideoViewerModel player
    required property MediaViewerActions actions
    readonly property bool controlsShown: root.player.controlsShown && !root.player.unplayable

    signal closed()

    objectName: "video-viewer"
    color: "black"
    focus: true
    Keys.onEscapePressed: root.closed()
    Keys.onPressed: (event) => {
        root.player.stir()
        if (event.key === Qt.Key_Space || event.key === Qt.Key_K) root.player.togglePause()
        else if (event.key === Qt.Key_Left) root.player.skip(-5)
        else if (event.key === Qt.Key_Right) root.player.skip(5)
        else if (event.key === Qt.Key_M) root.player.toggleMute()
        else return
        event.accepted = true
    }
    Component.onCompleted: {
        root.forceActiveFocus()
        root.player.open()
    }
    Component.onDestruction: root.player.close()

    component Control: T.Button {
        id: control

        property string glyph
        property string label

        implicitWidth: 40
        implicitHeight: 40
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        Accessible.name: label
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: control.glyph; size: 24; color: "white" }
        }
        background: Rectangle {
            radius: 20
            color: control.hovered ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
        }
        HoverLabel { text: control.label; visible: control.hovered }
    }

    MediaViewerBar {
        id: bar

        width: root.width
        title: root.actions.fileName
        actions: root.actions
        onClosed: root.closed()
    }
    Item {
        id: stage

        anchors.fill: parent
        anchors.topMargin: bar.height
        visible: !root.player.unplayable

        VideoSurface {
            objectName: "video-viewer-surface"
            anchors.fill: parent
            model: root.player
        }
        HoverHandler {
            cursorShape: root.controlsShown ? Qt.ArrowCursor : Qt.BlankCursor
            onPointChanged: root.player.stir()
        }
        TapHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onTapped: root.player.tapPicture(false)
        }
        TapHandler {
            acceptedDevices: PointerDevice.TouchScreen
            onTapped: root.player.tapPicture(true)
        }
        Rectangle {
            objectName: "video-viewer-subtitle"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24 + (root.controlsShown ? controls.height : 0)
            visible: root.player.subtitle !== ""
            width: Math.min(subtitle.implicitWidth, stage.width - 48) + 16
            height: subtitle.height + 4
            color: "#AA000000"

            Behavior on anchors.bottomMargin { NumberAnimation { duration: AppTheme.reducedMotion ? 0 : 150 } }

            StyledText {
                id: subtitle

                x: 8
                y: 2
                width: parent.width - 16
                text: root.player.subtitle
                textStyle: AppTheme.text.sized(AppTheme.text.body, 32, 1.4)
                color: "white"
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
        Item {
            id: controls

            objectName: "video-viewer-controls"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 96
            opacity: root.controlsShown ? 1 : 0
            visible: opacity > 0

            Behavior on opacity { NumberAnimation { duration: AppTheme.reducedMotion ? 0 : 150 } }

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.6) }
                }
            }
            HoverHandler {
                onHoveredChanged: root.player.restOnControls(hovered)
            }
            T.Slider {
                id: seekBar

                objectName: "video-viewer-seek"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: row.top
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                height: 24
                from: 0
                to: Math.max(root.player.duration, 0.001)
                value: root.player.position
                enabled: root.player.duration > 0
                live: true
                focusPolicy: Qt.NoFocus
                Accessible.name: qsTrId("chatVideoPosition")
                onMoved: root.player.seek(seekBar.value)

                background: Rectangle {
                    x: 0
                    y: (seekBar.height - height) / 2
                    width: seekBar.width
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.3)

                    Rectangle {
                        width: seekBar.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: "white"
                    }
                }
                handle: Rectangle {
                    x: seekBar.visualPosition * (seekBar.width - width)
                    y: (seekBar.height - height) / 2
                    width: 12
                    height: 12
                    radius: 6
                    color: "white"
                    scale: seekBar.hovered || seekBar.pressed ? 1.2 : 1
                }
            }
            Row {
                id: row

                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.leftMargin: 8
                anchors.bottomMargin: 8
                spacing: 4

                Control {
                    objectName: "video-viewer-play"
                    glyph: root.player.paused || root.player.ended ? "play_arrow" : "pause"
                    label: root.player.paused || root.player.ended ? qsTrId("chatVideoPlay") : qsTrId("chatVideoPause")
                    onClicked: root.player.togglePause()
                }
                Control {
                    objectName: "video-viewer-mute"
                    glyph: root.player.muted ? "volume_off" : "volume_up"
                    label: root.player.muted ? qsTrId("chatVideoUnmute") : qsTrId("chatVideoMute")
                    onClicked: root.player.toggleMute()
                }
                StyledText {
                    objectName: "video-viewer-time"
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 8
                    text: root.player.positionText + " / " + root.player.durationText
                    textStyle: AppTheme.text.caption
                    color: "white"
                }
            }
        }
    }
    StyledText {
        objectName: "video-viewer-unplayable"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 48)
        visible: root.player.unplayable
        text: qsTrId("chatVideoUnplayable")
        color: Qt.rgba(1, 1, 1, 0.7)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
