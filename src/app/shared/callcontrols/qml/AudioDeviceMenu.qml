pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.CallControls

// The audio devices popover: the microphones under "Input" with the level line and the noise
// suppression control, the speakers under "Output" where speakers are picked, and the way to the
// voice and video settings; a device row closes the menu with its choice.
PopoverPadding {
    id: root

    required property AudioDeviceMenuModel viewModel

    objectName: "audio-devices-menu"
    implicitWidth: 280

    PopoverHeading {
        width: root.width
        text: qsTrId("callDevicesInput")
        Accessible.role: Accessible.Heading
    }
    Repeater {
        model: root.viewModel.inputs

        delegate: PopoverRow {
            id: input

            required property var modelData

            objectName: input.modelData.key
            width: root.width
            title: input.modelData.label
            accessibleLabel: input.modelData.accessibleLabel
            selected: input.modelData.ticked
            autofocus: input.modelData.focused
            onClicked: OverlayPresenter.closePopover(input, input.modelData.choice)
        }
    }
    Item {
        objectName: "audio-devices-mic-level-row"
        width: root.width
        height: 20

        MicLevelLine {
            x: 36
            width: parent.width - 48
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Item {
        objectName: "audio-devices-noise-suppression-row"
        width: root.width
        height: noise.implicitHeight + 12

        NoiseSuppressionLevelControl {
            id: noise

            x: 36
            y: 4
            width: parent.width - 48
            keyPrefix: "audio-devices-noise-suppression"
            compact: true
            reportsPicks: true
        }
    }
    PopoverHeading {
        width: root.width
        visible: root.viewModel.speakersShown
        text: qsTrId("callDevicesOutput")
        Accessible.role: Accessible.Heading
    }
    Repeater {
        model: root.viewModel.speakersShown ? root.viewModel.outputs : []

        delegate: PopoverRow {
            id: output

            required property var modelData

            objectName: output.modelData.key
            width: root.width
            title: output.modelData.label
            accessibleLabel: output.modelData.accessibleLabel
            selected: output.modelData.ticked
            onClicked: OverlayPresenter.closePopover(output, output.modelData.choice)
        }
    }
    MenuDivider {
        width: root.width
        visible: root.viewModel.settingsShown
    }
    PopoverRow {
        id: settings

        objectName: "audio-devices-settings"
        width: root.width
        visible: root.viewModel.settingsShown
        glyph: "settings"
        title: qsTrId("callDevicesSettings")
        onClicked: OverlayPresenter.closePopover(settings, { settings: true })
    }
}
