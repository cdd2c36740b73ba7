import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.CallControls
import Ravok.Features.Settings

// Voice and video: the microphone with its level, test, noise suppression, automatic gain and the
// shortcuts; the output and its volume; the camera and its preview. At most 560 wide, scrolling.
Flickable {
    id: root

    required property VoiceVideoSettingsModel viewModel

    objectName: "voice_video_settings"
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 32
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column

        x: 16
        y: 8
        width: Math.min(root.width - 32, 560)
        spacing: 12

        SectionLabel {
            width: column.width
            text: root.viewModel.voiceWord
            insets: [0, 8, 0, 0]
            Accessible.role: Accessible.Heading
        }
        Rectangle {
            width: column.width
            height: voice.implicitHeight + 32
            radius: 12
            color: AppTheme.colors.surface
            border.width: 1
            border.color: AppTheme.colors.line

            Column {
                id: voice

                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                StyledText {
                    text: root.viewModel.microphoneWord
                    textStyle: AppTheme.text.atMedium(AppTheme.text.small)
                    color: AppTheme.colors.ink
                }
                DeviceField {
                    id: microphone

                    objectName: "voice_video_microphone_field"
                    width: voice.width
                    field: root.viewModel.microphoneField
                    onClicked: root.viewModel.openField(0, microphone)
                }
                MicLevelLine {
                    width: voice.width
                    model: root.viewModel.micLevel
                }
                Row {
                    width: voice.width
                    spacing: 12

                    OutlinedButton {
                        id: testButton

                        objectName: "voice_video_test_microphone_button"
                        enabled: root.viewModel.testEnabled
                        text: root.viewModel.testMicrophoneWord
                        onClicked: root.viewModel.toggleTest()
                    }
                    StyledText {
                        objectName: "voice_video_test_microphone_line"
                        width: parent.width - testButton.width - 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.testLine
                        textStyle: AppTheme.text.small
                        color: AppTheme.colors.inkSoft
                        wrapMode: Text.Wrap
                    }
                }
                ShortcutNote {
                    visible: root.viewModel.testWarning !== ""
                    width: voice.width
                    line: root.viewModel.testWarning
                }
                ShortcutNote {
                    visible: root.viewModel.microphoneWarning !== ""
                    width: voice.width
                    line: root.viewModel.microphoneWarning
                }
                NoiseSuppressionLevelControl {
                    width: voice.width
                    keyPrefix: "voice_video_noise_suppression"
                }
                SwitchRow {
                    x: -16
                    width: voice.width + 32
                    switchKey: "voice_video_auto_gain_control"
                    title: root.viewModel.autoGainWord
                    body: root.viewModel.autoGainHelpWord
                    checked: root.viewModel.autoGainOn
                    onToggled: on => root.viewModel.setAutoGain(on)
                }
                ShortcutNote {
                    visible: root.viewModel.autoGainWarning !== ""
                    width: voice.width
                    line: root.viewModel.autoGainWarning
                }
                Loader {
                    width: voice.width
                    Component.onCompleted: {
                        if (root.viewModel.shortcutsShown)
                            setSource("VoiceShortcuts.qml", { viewModel: root.viewModel })
                    }
                }
                StyledText {
                    visible: root.viewModel.speakerShown
                    text: root.viewModel.outputWord
                    textStyle: AppTheme.text.atMedium(AppTheme.text.small)
                    color: AppTheme.colors.ink
                }
                DeviceField {
                    id: speaker

                    objectName: "voice_video_speaker_field"
                    visible: root.viewModel.speakerShown
                    width: voice.width
                    field: root.viewModel.speakerField
                    onClicked: root.viewModel.openField(1, speaker)
                }
                Item {
                    width: voice.width
                    height: 32

                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.outputVolumeWord
                        textStyle: AppTheme.text.atMedium(AppTheme.text.small)
                        color: AppTheme.colors.ink
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4

                        StyledText {
                            objectName: "voice_video_output_volume_value"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.viewModel.volumeText
                            textStyle: AppTheme.text.small
                            color: AppTheme.colors.inkSoft
                        }
                        IconButton {
                            objectName: "voice_video_output_volume_reset"
                            glyph: "restart_alt"
                            glyphSize: 18
                            label: root.viewModel.resetVolumeWord
                            enabled: root.viewModel.volumeResettable
                            onClicked: root.viewModel.resetVolume()
                        }
                    }
                }
                T.Slider {
                    id: slider

                    objectName: "voice_video_output_volume"
                    width: voice.width
                    height: 24
                    from: 0
                    to: 2
                    stepSize: 0.05
                    snapMode: T.Slider.SnapAlways
                    value: root.viewModel.volume
                    live: true
                    Accessible.name: root.viewModel.outputVolumeWord
                    Accessible.description: root.viewModel.volumeText
                    onMoved: root.viewModel.dragVolume(slider.value)
                    onPressedChanged: {
                        if (!slider.pressed) root.viewModel.endVolumeDrag(slider.value)
                    }

                    background: Rectangle {
                        y: (slider.height - height) / 2
                        width: slider.width
                        height: 4
                        radius: 2
                        color: AppTheme.colors.line

                        Rectangle {
                            width: slider.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: AppTheme.colors.accent
                        }
                    }
                    handle: Rectangle {
                        x: slider.visualPosition * (slider.width - width)
                        y: (slider.height - height) / 2
                        width: 14
                        height: 14
                        radius: 7
                        color: AppTheme.colors.accent
                    }
                    TapHandler {
                        onDoubleTapped: root.viewModel.resetVolume()
                    }
                }
                StyledText {
                    width: voice.width
                    text: root.viewModel.volumeHelpWord
                    textStyle: AppTheme.text.small
                    color: AppTheme.colors.inkSoft
                    wrapMode: Text.Wrap
                }
            }
        }
        SectionLabel {
            width: column.width
            text: root.viewModel.videoWord
            insets: [0, 8, 0, 0]
            Accessible.role: Accessible.Heading
        }
        Rectangle {
            width: column.width
            height: video.implicitHeight + 32
            radius: 12
            color: AppTheme.colors.surface
            border.width: 1
            border.color: AppTheme.colors.line

            Column {
                id: video

                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                StyledText {
                    text: root.viewModel.cameraWord
                    textStyle: AppTheme.text.atMedium(AppTheme.text.small)
                    color: AppTheme.colors.ink
                }
                DeviceField {
                    id: camera

                    objectName: "voice_video_camera_field"
                    width: video.width
                    field: root.viewModel.cameraField
                    onClicked: root.viewModel.openField(2, camera)
                }
                PreviewBox {
                    width: video.width
                    model: root.viewModel
                }
            }
        }
        StyledText {
            width: column.width
            text: root.viewModel.footnoteWord
            textStyle: AppTheme.text.small
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
    }
}
