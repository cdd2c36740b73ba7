import QtQuick
import Ravok.Design
import Ravok.Features.Calls

// The bar of a call going on while the user is elsewhere: who, how long (or that it connects),
// mute and hang up; a tap anywhere else returns to the call screen.
FurnitureStrip {
    id: root

    required property CallStripModel model
    // The lowest bar of the dock: it carries the window's bottom inset.
    property bool lowest: true

    objectName: "call-strip"
    visible: root.model.shown
    implicitHeight: visible ? 56 + bottomInset : 0
    padsBottom: root.lowest
    opens: true
    openKey: "call-strip-open"
    openHint: qsTrId("callReturnsToCall")
    onOpenRequested: root.model.open()

    Item {
        width: root.width - 20
        height: 56

        Icon {
            id: glyph

            anchors.verticalCenter: parent.verticalCenter
            name: "call"
            color: AppTheme.colors.positive
        }
        Column {
            anchors.left: glyph.right
            anchors.leftMargin: 12
            anchors.right: buttons.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter

            StyledText {
                objectName: "call-strip-name"
                width: parent.width
                text: root.model.name
                textStyle: AppTheme.text.atMedium(AppTheme.text.body)
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            CallDurationText {
                objectName: "call-strip-duration"
                width: parent.width
                visible: root.model.durationShown
                duration: root.model.duration
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
            }
            StyledText {
                objectName: "call-strip-connecting"
                width: parent.width
                visible: !root.model.durationShown
                text: qsTrId("callConnecting")
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
            }
        }
        Row {
            id: buttons

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            CaptionedMute {
                anchors.verticalCenter: parent.verticalCenter
                pushToTalk: root.model.pushToTalk
                inline: true

                FurnitureButton {
                    objectName: "call-strip-mute"
                    glyph: root.model.muted ? "mic_off" : "mic"
                    label: root.model.muted ? qsTrId("callUnmute") : qsTrId("callMute")
                    tone: root.model.muted ? FurnitureTone.On : FurnitureTone.Plain
                    onClicked: root.model.toggleMute()
                }
            }
            FurnitureButton {
                objectName: "call-strip-hangup"
                glyph: "call_end"
                label: qsTrId("callHangUp")
                tone: FurnitureTone.Danger
                onClicked: root.model.hangUp()
            }
        }
    }
}
