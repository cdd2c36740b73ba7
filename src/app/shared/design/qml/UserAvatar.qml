import QtQuick
import Ravok.Design

// A person's live face: the picture in memory on the first frame, then whatever the face directory
// announces; "Deleted account" with the neutral figure for a deleted account. Only a shown picture
// with `opensPicture` set reacts to clicks.
Item {
    id: root

    property string userId
    property string name
    property real size: 40
    property int dot: Presence.None
    property bool opensPicture: false
    readonly property bool deleted: face.deleted
    readonly property bool tappable: opensPicture && !face.deleted && avatar.pictureShown
    readonly property bool pictureShown: avatar.pictureShown
    readonly property string spokenLabel: tappable ? qsTrId("avatarOpenPicture") : avatar.spokenLabel

    signal openPicture(var bytes)

    implicitWidth: size
    implicitHeight: size
    Accessible.role: tappable ? Accessible.Button : Accessible.Graphic
    Accessible.name: spokenLabel

    UserFaceModel {
        id: face

        services: FaceServices
        userId: root.userId
    }
    InitialsAvatar {
        id: avatar

        anchors.fill: parent
        size: root.size
        name: face.deleted ? qsTrId("userDeletedAccount") : root.name
        deleted: face.deleted
        presence: face.deleted ? Presence.None : root.dot
        picture: face.picture
        Accessible.ignored: root.tappable
    }
    MouseArea {
        objectName: "user-avatar-open-picture"
        anchors.fill: parent
        visible: root.tappable
        cursorShape: Qt.PointingHandCursor
        onClicked: root.openPicture(face.picture)
    }
}
