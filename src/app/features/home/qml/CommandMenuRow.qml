import QtQuick
import Ravok.Design

// One line of the command menu's results: a group's section label, or a hit row with its leading
// face or glyph by kind (32 pixels in the dialog, 40 on the page), carrying the key of its position.
Item {
    id: root

    // {heading, title, subtitle, kind, userId, faceId, channelKind, position}
    required property var entry
    property bool dense: true
    property bool highlighted: false
    readonly property real lead: dense ? 32 : 40

    signal chosen(int position)

    implicitHeight: root.entry.heading ? heading.implicitHeight : row.implicitHeight
    objectName: root.entry.heading ? "" : "command-menu-row-" + root.entry.position

    SectionLabel {
        id: heading

        visible: root.entry.heading
        width: parent.width
        dense: true
        text: root.entry.title
    }
    DesignRow {
        id: row

        visible: !root.entry.heading
        width: parent.width
        title: root.entry.title
        subtitle: root.entry.heading ? "" : root.entry.subtitle
        dense: root.dense
        minHeight: root.dense ? 40 : undefined
        selected: root.highlighted
        tappable: true
        onTapped: root.chosen(root.entry.position)
        leading: Item {
            implicitWidth: root.lead
            implicitHeight: root.lead

            UserAvatar {
                visible: root.entry.kind === "person"
                anchors.centerIn: parent
                userId: root.entry.userId ?? ""
                name: root.entry.title
                size: root.lead
            }
            IconAvatar {
                visible: root.entry.kind === "chat" || root.entry.kind === "server"
                anchors.centerIn: parent
                kind: root.entry.kind === "server" ? IconFaceModel.Server : IconFaceModel.Group
                faceId: root.entry.faceId ?? ""
                name: root.entry.title
                size: root.lead
            }
            Icon {
                visible: root.entry.kind === "channel" || root.entry.kind === "startChat"
                anchors.centerIn: parent
                name: root.entry.kind === "startChat" ? "person_add_outlined"
                      : root.entry.channelKind === "voice" ? "volume_up"
                      : root.entry.channelKind === "secret" ? "lock_outlined" : "tag"
                size: 20
                color: AppTheme.colors.inkFaint
                Accessible.name: root.entry.kind === "channel"
                                 ? (root.entry.channelKind === "voice" ? qsTrId("commandVoiceChannel")
                                    : root.entry.channelKind === "secret" ? qsTrId("commandSecretChannel")
                                    : qsTrId("commandTextChannel"))
                                 : ""
            }
        }
    }
}
