import QtQuick
import Ravok.Design

// The live rounded-square face of a group, server or bot, following the face directory.
Item {
    id: root

    property int kind: IconFaceModel.Group
    property string faceId
    property string name
    property real size: 40
    property string initials

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: name

    IconFaceModel {
        id: face

        services: FaceServices
        kind: root.kind
        faceId: root.faceId
    }
    SquircleAvatar {
        anchors.fill: parent
        name: root.name
        size: root.size
        initials: root.initials
        picture: face.picture
        Accessible.ignored: true
    }
}
