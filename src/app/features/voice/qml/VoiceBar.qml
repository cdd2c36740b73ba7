pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Ravok.CallControls
import Ravok.Design
import Ravok.Features.Voice

// The voice bar: the channel the user is in and how the session stands, its few controls and a
// press that opens the room (or rejoins a lost channel). A strip at the window's foot, or a card
// at the foot of a server's channel column. Names are plain text.
Item {
    id: root

    property VoiceBarViewModel viewModel: null
    readonly property bool column: root.viewModel?.column ?? false
    readonly property color tint: root.viewModel?.warns ? AppTheme.colors.cautionSoft : AppTheme.colors.accentSoft
    readonly property color glyphTint: root.viewModel?.warns ? AppTheme.colors.cautionInk : AppTheme.colors.positive
    readonly property color detailTint: root.viewModel?.warns ? AppTheme.colors.cautionInk : AppTheme.colors.inkSoft

    objectName: "voice-bar"
    visible: root.viewModel?.shown ?? false
    implicitWidth: 480
    implicitHeight: visible ? (column ? card.implicitHeight + 16 : strip.implicitHeight) : 0

    component Identity: Column {
        id: identity

        property VoiceBarViewModel bar: null
        property color detailTint

        spacing: 2

        Row {
            id: titleRow

            spacing: 6
            width: identity.width

            StyledText {
                id: title

                objectName: "voice-bar-title"
                width: Math.min(title.implicitWidth, titleRow.width - (badge.visible ? badge.width + 6 : 0))
                text: identity.bar?.title ?? ""
                textStyle: AppTheme.text.sized(AppTheme.text.atStrong(AppTheme.text.title), 13, 1.25)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            LiveBadge {
                id: badge

                objectName: "voice-bar-live"
                anchors.verticalCenter: titleRow.verticalCenter
                visible: identity.bar?.live ?? false
            }
        }
        StyledText {
            objectName: "voice-bar-detail"
            width: identity.width
            text: identity.bar?.detail ?? ""
            textStyle: AppTheme.text.sized(AppTheme.text.caption, 12, 1.25)
            color: identity.detailTint
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    component Control: CaptionedMute {
        id: captioned

        required property var modelData
        property VoiceBarViewModel bar: null
        property bool dense: false
        // The button's width in the column's row, where each control takes an equal share; -1 in
        // the strip, where it keeps its own.
        property real share: -1

        pushToTalk: captioned.modelData.pushToTalk
        inline: !captioned.dense
        stretch: captioned.share >= 0

        Row {
            spacing: 2

            FurnitureButton {
                width: expand ? captioned.share : implicitWidth
                expand: captioned.share >= 0
                objectName: captioned.modelData.key
                glyph: captioned.modelData.glyph
                label: captioned.modelData.label
                tone: captioned.modelData.tone
                iconScale: captioned.modelData.scale
                dense: captioned.dense
                enabled: captioned.modelData.acts
                onClicked: captioned.bar.activate(captioned.modelData.key)
            }
            // The call screens' audio devices menu, beside the mute while in the channel.
            AudioDeviceChevron {
                anchors.verticalCenter: parent.verticalCenter
                visible: captioned.modelData.chevron
                barHeight: captioned.dense ? 36 : 40
            }
        }
    }

    FurnitureStrip {
        id: strip

        anchors.fill: parent
        visible: !root.column
        ground: root.tint
        opens: root.viewModel?.doorActs ?? false
        openHint: root.viewModel?.doorHint ?? ""
        openKey: "voice-bar-door"
        onOpenRequested: root.viewModel.open()

        RowLayout {
            width: strip.width - 20
            height: 56
            spacing: 8

            FurnitureGlyph {
                icon: root.viewModel?.glyph ?? ""
                tint: root.glyphTint
                size: 32
                Layout.rightMargin: 4
            }
            Identity {
                bar: root.viewModel
                detailTint: root.detailTint
                Layout.fillWidth: true
            }
            Repeater {
                model: root.column ? [] : (root.viewModel?.controls ?? [])

                Control {
                    bar: root.viewModel
                }
            }
            FurnitureButton {
                objectName: root.viewModel?.leave.key ?? "voice-bar-leave"
                glyph: root.viewModel?.leave.glyph ?? ""
                label: root.viewModel?.leave.label ?? ""
                tone: root.viewModel?.leave.tone ?? FurnitureTone.Danger
                onClicked: root.viewModel.activate(objectName)
            }
        }
    }

    Rectangle {
        // The column's card, 8 in from the column's edges under a line.
        id: card

        visible: root.column
        x: 8
        y: 8
        width: root.width - 16
        implicitHeight: cardColumn.implicitHeight + 16
        height: implicitHeight
        radius: 12
        color: root.tint

        FurnitureDoor {
            objectName: "voice-bar-door"
            anchors.fill: parent
            tappable: root.viewModel?.doorActs ?? false
            hint: root.viewModel?.doorHint ?? ""
            onTapped: root.viewModel.open()
        }
        Column {
            id: cardColumn

            x: 8
            y: 8
            width: parent.width - 16
            spacing: 8

            RowLayout {
                width: parent.width
                spacing: 8

                FurnitureGlyph {
                    icon: root.viewModel?.glyph ?? ""
                    tint: root.glyphTint
                    size: 28
                }
                Identity {
                    bar: root.viewModel
                    detailTint: root.detailTint
                    Layout.fillWidth: true
                }
                FurnitureButton {
                    objectName: root.viewModel?.leave.key ?? "voice-bar-leave"
                    glyph: root.viewModel?.leave.glyph ?? ""
                    label: root.viewModel?.leave.label ?? ""
                    tone: root.viewModel?.leave.tone ?? FurnitureTone.Danger
                    dense: true
                    onClicked: root.viewModel.activate(objectName)
                }
            }
            Row {
                id: controlRow

                readonly property var controls: root.column ? (root.viewModel?.controls ?? []) : []
                // The device chevron keeps its own width (20 and the 2 before it) out of the shares.
                readonly property real chevronRoom: controlRow.controls.some(c => c.chevron) ? 22 : 0
                readonly property real share: controlRow.controls.length === 0 ? 0
                    : (width - 8 * (controlRow.controls.length - 1) - chevronRoom) / controlRow.controls.length

                width: parent.width
                spacing: 8
                visible: controlRow.controls.length > 0

                Repeater {
                    model: controlRow.controls

                    Control {
                        bar: root.viewModel
                        dense: true
                        share: controlRow.share
                        anchors.bottom: controlRow.bottom
                    }
                }
            }
        }
    }
    Rectangle {
        visible: root.column
        width: root.width
        height: 1
        color: AppTheme.colors.line
    }
}
