import QtQuick
import Ravok.Design
import Ravok.Features.Calls
import Ravok.Features.Voice

// The connected (or connecting) call over the whole window ("/calls/active"): a picture on the
// stage with the others as corner tiles, or the plain screen of the peer's face; the chrome of
// controls over it fades while a picture is on stage and comes back with a tap or the pointer.
Rectangle {
    id: root

    required property ActiveCallViewModel viewModel

    objectName: "active-call-page"
    color: root.viewModel.pictureOnStage ? "black" : AppTheme.colors.surface

    TapHandler {
        onTapped: root.viewModel.showChrome()
    }
    HoverHandler {
        onPointChanged: {
            if (!root.viewModel.chromeShown)
                root.viewModel.showChrome()
        }
    }

    CallScreenBody {
        id: plain

        objectName: "call-plain-screen"
        anchors.fill: parent
        anchors.bottomMargin: controls.height + 48
        visible: !root.viewModel.pictureOnStage

        Item { width: 1; height: plain.topGap }
        Column {
            width: parent.width
            spacing: 0

            StyledText {
                objectName: "call-title"
                width: parent.width
                text: root.viewModel.title
                textStyle: AppTheme.text.title
                horizontalAlignment: Text.AlignHCenter
            }
            Item { width: 1; height: 8 }
            CallDurationText {
                objectName: "call-duration"
                width: parent.width
                duration: root.viewModel.duration
                horizontalAlignment: Text.AlignHCenter
            }
            Item { width: 1; height: 16 }
            SpeakingRing {
                anchors.horizontalCenter: parent.horizontalCenter
                ring: root.viewModel.ring

                UserAvatar {
                    userId: root.viewModel.peerUserId
                    name: liveName.shownName
                    size: plain.avatarSize
                }
            }
            Item { width: 1; height: 16 }
            UserName {
                id: liveName

                objectName: "call-peer-name"
                width: parent.width
                userId: root.viewModel.peerUserId
                fallback: root.viewModel.peerName
                textStyle: AppTheme.text.headline
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 24; visible: root.viewModel.connecting }
            CircularProgress {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.viewModel.connecting
            }
        }
    }

    ShareVideo {
        objectName: root.viewModel.stageKey
        anchors.fill: parent
        visible: root.viewModel.pictureOnStage
        video: root.viewModel.stageVideo
        hasVideo: root.viewModel.stageHasVideo
        aspect: root.viewModel.stageAspect
        mirrored: root.viewModel.stageMirrored
    }

    CornerStackLayer {
        anchors.fill: parent
        visible: root.viewModel.tiles.length > 0
        tiles: root.viewModel.tiles
        corner: root.viewModel.stackCorner
        onCornerReported: corner => root.viewModel.stackCorner = corner
        onPicked: kind => root.viewModel.pick(kind)
    }

    Item {
        id: chrome

        objectName: "call-chrome"
        anchors.fill: parent
        visible: opacity > 0
        opacity: root.viewModel.chromeShown ? 1 : 0

        Behavior on opacity {
            enabled: root.viewModel.chromeShown && !AppTheme.reducedMotion
            NumberAnimation { duration: 180; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1] }
        }

        // On stage: the top bar over a gradient.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            height: 72
            visible: root.viewModel.pictureOnStage
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.87) }
                GradientStop { position: 1; color: "transparent" }
            }

            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 8
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                ChromeButton {
                    objectName: root.viewModel.pictureOnStage ? "call-minimize" : ""
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "keyboard_arrow_down"
                    label: qsTrId("callMinimize")
                    ink: "white"
                    onClicked: root.viewModel.minimize()
                }
                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width / 3)
                    text: liveName.shownName
                    color: "white"
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                CallDurationText {
                    anchors.verticalCenter: parent.verticalCenter
                    duration: root.viewModel.duration
                    color: "white"
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                ShareSoundControl {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.viewModel.stageHasSound
                    control: root.viewModel.stageSound
                    tint: "white"
                }
                LiveBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.viewModel.live
                }
            }
        }
        // Nothing on stage: the badge at the top right, the minimise button at the top left.
        LiveBadge {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: 16
            anchors.topMargin: 8
            visible: !root.viewModel.pictureOnStage && root.viewModel.live
        }
        ChromeButton {
            objectName: root.viewModel.pictureOnStage ? "" : "call-minimize"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 8
            visible: !root.viewModel.pictureOnStage
            glyph: "keyboard_arrow_down"
            label: qsTrId("callMinimize")
            onClicked: root.viewModel.minimize()
        }

        Column {
            id: furniture

            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: Math.min(parent.width - 32, 560)
            spacing: 0

            SharingPill {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.viewModel.sharing
                line: root.viewModel.sharePillLine
                onSettingsRequested: root.viewModel.share()
                onStopRequested: root.viewModel.stopShare()
            }
            Item { width: 1; height: 16; visible: root.viewModel.sharing }
            CallControls {
                id: controls

                width: parent.width
                viewModel: root.viewModel
            }
            Item {
                objectName: "call-camera-line"
                width: parent.width
                height: Math.max(56, cameraLine.implicitHeight + 12)
                visible: root.viewModel.cameraLineShown

                StyledText {
                    id: cameraLine

                    y: 12
                    width: parent.width
                    text: root.viewModel.cameraLine
                    color: root.viewModel.pictureOnStage ? "white" : AppTheme.colors.danger
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
            StyledText {
                objectName: "call-share-line"
                width: parent.width
                visible: text.length > 0
                topPadding: 12
                text: root.viewModel.shareLine
                color: root.viewModel.pictureOnStage ? "white" : AppTheme.colors.danger
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }
}
