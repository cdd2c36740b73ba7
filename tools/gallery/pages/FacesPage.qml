import QtQuick
import Ravok.Design
import Ravok.Gallery

// Round and rounded-square faces: initials, pictures, presence, the deleted figure, the logo.
Column {
    id: root

    spacing: 10

    PageTitle { text: "PEOPLE" }
    Row {
        spacing: 16

        UserAvatar { userId: "ada"; name: "Ada Lovelace"; size: 56; dot: Presence.Online }
        UserAvatar { userId: "grace"; name: "Grace Hopper"; size: 56; dot: Presence.Away }
        UserAvatar { userId: "ismail"; name: "İsmail Çelik"; size: 56; dot: Presence.Offline }
        UserAvatar { userId: "sule"; name: "Şule Yıldız"; size: 56 }
        UserAvatar { userId: "party"; name: "🎉 Party Bot"; size: 56 }
        UserAvatar { userId: "gone"; name: "Old Name"; size: 56; dot: Presence.Online }
        UserAvatar { userId: "nobody"; name: "   "; size: 56 }
    }
    Row {
        spacing: 12

        Repeater {
            model: [24, 32, 40, 72]

            InitialsAvatar {
                required property int modelData

                name: "ılgın ışık"
                size: modelData
                presence: Presence.Online
            }
        }
    }
    PageTitle { text: "GROUPS AND SERVERS" }
    Row {
        spacing: 16

        Repeater {
            model: ["Study group", "Design", "Ravok fans", "Çay ocağı", "Weekend hikes"]

            SquircleAvatar {
                required property string modelData

                name: modelData
                size: 56
            }
        }
        IconAvatar { kind: IconFaceModel.Server; faceId: "garden"; name: "Garden"; size: 56 }
        SquircleAvatar { name: "Announcements"; initials: "#"; size: 56 }
    }
    PageTitle { text: "MESSAGE GUTTER AND LOGO" }
    Row {
        spacing: 0

        FaceGutter { userId: "ada"; name: "Ada Lovelace" }
        StyledText { text: "First message of a group"; anchors.verticalCenter: parent.verticalCenter }
    }
    Row {
        FaceGutter { userId: "ada"; name: "Ada Lovelace"; showFace: false }
        StyledText { text: "…and the next one keeps its place"; anchors.verticalCenter: parent.verticalCenter }
    }
    Row {
        spacing: 24

        AppMark { size: 32 }
        AppMark { size: 32; withName: true }
    }
}
