import QtQuick
import Ravok.Design
import Ravok.Gallery

// Furniture strips: the call strip and the voice bar as their hosts fill them, and the four button
// tones, enabled and disabled, dense and roomy.
Column {
    id: page

    width: parent ? parent.width : 1000
    spacing: 10

    PageTitle { text: "CALL STRIP AND VOICE BAR" }
    FurnitureStrip {
        width: 620
        ground: AppTheme.colors.accentSoft
        opens: true
        openKey: "call-strip-open"
        openHint: "Returns to the call"

        Row {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 12

            FurnitureGlyph { icon: "call"; tint: AppTheme.colors.positive; size: 32 }
            Column {
                width: parent.width - 32 - 12 - 8 - 36 - 8 - 36 - 24
                anchors.verticalCenter: parent.verticalCenter

                StyledText { text: "Ada Lovelace"; textStyle: AppTheme.text.heading }
                StyledText { text: "12:04"; textStyle: AppTheme.text.caption; color: AppTheme.colors.inkSoft }
            }
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter

                FurnitureButton { glyph: "mic_off"; label: "Unmute"; tone: FurnitureTone.On; dense: true }
                FurnitureButton { glyph: "call_end"; label: "Hang up"; tone: FurnitureTone.Danger; dense: true }
            }
        }
    }
    FurnitureStrip {
        width: 620
        opens: true

        Row {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 12

            FurnitureGlyph { icon: "volume_up"; tint: AppTheme.colors.accent; size: 32 }
            Column {
                width: parent.width - 32 - 12 - 8 - 3 * 36 - 16 - 24
                anchors.verticalCenter: parent.verticalCenter

                StyledText { text: "Lounge · Istanbul Makers"; textStyle: AppTheme.text.heading }
                StyledText { text: "Connecting…"; textStyle: AppTheme.text.caption; color: AppTheme.colors.inkSoft }
            }
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter

                FurnitureButton { glyph: "mic"; label: "Mute"; dense: true }
                FurnitureButton { glyph: "headset_off"; label: "Undeafen"; tone: FurnitureTone.Caution; dense: true }
                FurnitureButton { glyph: "logout"; label: "Leave"; tone: FurnitureTone.Danger; dense: true }
            }
        }
    }
    PageTitle { text: "TONES: ENABLED, DISABLED, ROOMY AND EXPANDED" }
    Row {
        spacing: 8

        Repeater {
            model: [FurnitureTone.Plain, FurnitureTone.On, FurnitureTone.Danger, FurnitureTone.Caution]

            FurnitureButton { required property int modelData; glyph: "mic"; label: "Tone"; tone: modelData }
        }
        Repeater {
            model: [FurnitureTone.Plain, FurnitureTone.On, FurnitureTone.Danger, FurnitureTone.Caution]

            FurnitureButton { required property int modelData; glyph: "mic"; label: "Tone"; tone: modelData; enabled: false }
        }
    }
    Row {
        spacing: 8

        FurnitureButton { width: 200; expand: true; dense: true; glyph: "screen_share_outlined"; label: "Share screen" }
        FurnitureButton { dense: true; glyph: "videocam_outlined"; label: "Camera"; iconScale: 1.2 }
    }
}
