import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// The camera preview: a black 16:9 box with the live camera (and "Your camera is on"), the open
// preview (and "Stop"), or "Test video" with the last refusal.
Rectangle {
    id: root

    required property VoiceVideoSettingsModel model

    objectName: "voice_video_preview"
    implicitHeight: width * 9 / 16
    radius: 12
    color: "black"
    clip: true

    Loader {
        anchors.fill: parent
        active: root.model.hasPicture
        Component.onCompleted: setSource("PreviewVideo.qml", { picture: Qt.binding(() => root.model.picture) })
    }
    CircularProgress {
        anchors.centerIn: parent
        visible: root.model.previewStarting
        size: 28
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        spacing: 10
        visible: !root.model.hasPicture && !root.model.previewStarting && !root.model.liveCamera

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "videocam_off"
            size: 32
            color: "#B0B0B0"
        }
        StyledText {
            width: parent.width
            visible: root.model.cameraRefusal !== "" && !root.model.previewOpen
            text: root.model.cameraRefusal
            color: "#FFFFFF"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            visible: !root.model.previewOpen

            FilledButton {
                objectName: "voice_video_test_button"
                text: root.model.testVideoWord
                onClicked: root.model.startPreview()
            }
            OutlinedButton {
                visible: root.model.openSettingsShown
                text: root.model.openSettingsWord
            }
        }
    }
    Rectangle {
        x: 12
        y: 12
        visible: root.model.liveCamera
        width: badge.implicitWidth + 20
        height: 26
        radius: 13
        color: "#99000000"

        Row {
            id: badge

            anchors.centerIn: parent
            spacing: 6

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: AppTheme.colors.danger
            }
            StyledText {
                text: root.model.cameraOnWord
                textStyle: AppTheme.text.small
                color: "#FFFFFF"
            }
        }
    }
    // Over the picture: white on a dark ground, as every control drawn over video, so that it
    // reads on a black or a bright camera alike.
    OutlinedButton {
        id: stop

        objectName: "voice_video_test_button"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        visible: root.model.previewOpen && !root.model.liveCamera
        text: root.model.stopWord
        onClicked: root.model.stopPreview()

        contentItem: StyledText {
            text: stop.text
            textStyle: AppTheme.text.atMedium(AppTheme.text.body)
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 8
            color: Qt.rgba(0, 0, 0, stop.down ? 0.8 : stop.hovered ? 0.7 : 0.6)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, stop.hovered ? 0.9 : 0.6)
            FocusRing { shown: stop.visualFocus }
        }
    }
}
