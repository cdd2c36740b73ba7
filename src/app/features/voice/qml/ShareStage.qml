import QtQuick
import Ravok.Design

// The stage: the promoted picture in its own shape on a black box (its border accented for the
// user's own share), and under it a caption bar with whose it is and the stage's actions. Box and
// bar form one block centred in the stage, 6 apart; the bar is as wide as the picture, never
// narrower than 560 (or the stage). A change of the picture's shape eases over 200 ms. The host
// puts the picture into `pictureSlot`.
Item {
    id: root

    property string caption
    property string letGoLabel
    property string spoken
    // Width over height of the box; 0: no shape yet, the box fills the room.
    property real ratio: 0
    property bool share: false
    property bool ownShare: false
    property bool canStop: false
    property bool compact: false
    // The share sound's control, when the share carries sound.
    property Item soundControl: null
    readonly property Item pictureSlot: slot

    signal letGo()
    signal fullScreen()
    signal stop()

    // The shown ratio: a change from one shape to another eases, the first shape (or none) is at once.
    property real easedRatio: 0
    onRatioChanged: root.reshape()
    Component.onCompleted: root.reshape()
    function reshape() {
        reshaping.stop()
        if (root.ratio > 0 && root.easedRatio > 0) {
            reshaping.from = root.easedRatio
            reshaping.to = root.ratio
            reshaping.start()
        } else {
            root.easedRatio = root.ratio
        }
    }
    NumberAnimation {
        id: reshaping

        objectName: "stage-reshaping"
        target: root
        property: "easedRatio"
        duration: 200
        easing.type: Easing.InOutQuad
    }

    readonly property real actionHeight: compact ? 44 : 28
    readonly property real wideCaptionHeight: Math.max(captionRow.implicitHeight, actionHeight)
    readonly property real narrowCaptionHeight: captionRow.implicitHeight + 4 + actions.implicitHeight
    function captionHeightAt(w) { return w >= 480 ? wideCaptionHeight : narrowCaptionHeight }
    readonly property real firstCaptionWidth: Math.min(width, 560)
    readonly property real freeHeight: Math.max(0, height - 6 - captionHeightAt(firstCaptionWidth))
    readonly property real boxWidth: easedRatio > 0 ? Math.min(width, freeHeight * easedRatio) : width
    readonly property real boxHeight: easedRatio > 0 ? boxWidth / easedRatio : freeHeight
    readonly property real captionWidth: Math.min(width, Math.max(firstCaptionWidth, boxWidth))
    readonly property real blockTop: Math.max(0, (height - (boxHeight + 6 + captionHeightAt(captionWidth))) / 2)

    Accessible.role: Accessible.Pane
    Accessible.name: root.spoken

    Rectangle {
        id: box

        objectName: "stage-box"
        x: (root.width - width) / 2
        y: root.blockTop
        width: root.boxWidth
        height: root.boxHeight
        radius: 10
        color: "black"
        clip: true
        border.width: root.ownShare ? 2 : 1
        border.color: root.ownShare ? AppTheme.colors.accent : AppTheme.colors.line
        Accessible.ignored: true

        Item {
            id: slot

            anchors.fill: parent
            anchors.margins: box.border.width
        }
        TapHandler {
            enabled: root.compact
            onTapped: root.fullScreen()
        }
    }

    Item {
        id: captionBar

        readonly property bool wide: width >= 480

        objectName: "stage-caption"
        x: (root.width - width) / 2
        y: root.blockTop + root.boxHeight + 6
        width: root.captionWidth
        height: root.captionHeightAt(width)

        Row {
            id: captionRow

            y: captionBar.wide ? (captionBar.height - height) / 2 : 0
            width: captionBar.wide ? captionBar.width - 6 - actions.implicitWidth : captionBar.width
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.share ? "screen_share" : "videocam"
                size: 16
                color: root.ownShare ? AppTheme.colors.accent : AppTheme.colors.inkSoft
            }
            StyledText {
                objectName: "stage-caption-text"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, captionRow.width - 22 - (root.soundControl ? root.soundControl.width + 6 : 0)
                                - (stopButton.visible ? stopButton.width + 6 : 0))
                text: root.caption
                textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.small), 13, 1.2)
                color: AppTheme.colors.ink
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Item {
                id: soundSlot

                anchors.verticalCenter: parent.verticalCenter
                visible: root.soundControl !== null
                width: root.soundControl ? root.soundControl.width : 0
                height: root.soundControl ? root.soundControl.height : 0
            }
            DangerButton {
                id: stopButton

                objectName: "stage-stop"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.canStop
                text: qsTrId("stageStop")
                implicitHeight: root.compact ? 44 : 28
                onClicked: root.stop()
            }
        }
        Flow {
            id: actions

            readonly property real oneLineWidth: letGoAction.implicitWidth + 4 + fullAction.implicitWidth

            x: captionBar.width - width
            y: captionBar.wide ? (captionBar.height - height) / 2 : captionRow.implicitHeight + 4
            width: captionBar.wide ? oneLineWidth : Math.min(captionBar.width, oneLineWidth)
            spacing: 4
            layoutDirection: Qt.LeftToRight

            StageAction {
                id: letGoAction

                objectName: "stage-let-go"
                glyph: "close"
                label: root.letGoLabel
                minHeight: root.actionHeight
                onClicked: root.letGo()
            }
            StageAction {
                id: fullAction

                objectName: "stage-full-screen"
                glyph: "fullscreen"
                label: qsTrId("stageFullScreen")
                minHeight: root.actionHeight
                onClicked: root.fullScreen()
            }
        }
    }
    onSoundControlChanged: if (soundControl) soundControl.parent = soundSlot
}
