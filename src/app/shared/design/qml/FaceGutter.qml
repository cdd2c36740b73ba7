import QtQuick
import Ravok.Design

// The avatar column beside grouped messages: 32 pixels and a 10-pixel gap; the face only on the
// first message of a group, so later ones keep their alignment.
Item {
    id: root

    property string userId
    property string name
    property bool showFace: true

    implicitWidth: 42
    implicitHeight: 32

    UserAvatar {
        visible: root.showFace
        userId: root.userId
        name: root.name
        size: 32
        Accessible.ignored: true
    }
}
