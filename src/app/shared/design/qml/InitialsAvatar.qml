import QtQuick
import Ravok.Design

// A round face: the picture when one is given, else up to two initials; a neutral figure for a
// deleted account; an optional presence dot at the bottom right.
Item {
    id: root

    property string name
    property real size: 40
    property int presence: Presence.None
    // The picture's bytes; none draws the initials.
    property var picture: null
    property bool deleted: false
    readonly property bool pictureShown: !deleted && fill.decoded
    readonly property string initials: DesignLabels.initialsOf(name, Qt.uiLanguage)
    readonly property string spokenLabel: {
        switch (presence) {
        case Presence.Online:
            return name + ", " + qsTrId("presenceOnline")
        case Presence.Away:
            return name + ", " + qsTrId("presenceAway")
        case Presence.Offline:
            return name + ", " + qsTrId("presenceOffline")
        }
        return name
    }

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: spokenLabel

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppTheme.colors.initialsGround
    }
    PictureFill {
        id: fill

        anchors.fill: parent
        radius: width / 2
        bytes: root.picture ? root.picture : new ArrayBuffer(0)
        visible: !root.deleted
    }
    Icon {
        anchors.centerIn: parent
        visible: root.deleted
        name: "person_outline"
        size: root.size * 0.6
        color: AppTheme.colors.initialsInk
    }
    StyledText {
        anchors.centerIn: parent
        visible: !root.deleted && !root.pictureShown
        text: root.initials
        textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.micro), root.size * 0.4, 1)
        color: AppTheme.colors.initialsInk
    }
    Rectangle {
        objectName: "presence-dot"
        visible: root.presence !== Presence.None
        width: root.size / 3.5
        height: width
        radius: width / 2
        x: root.size - width + 1
        y: root.size - height + 1
        color: root.presence === Presence.Online ? AppTheme.colors.positive
             : root.presence === Presence.Away ? AppTheme.colors.caution : AppTheme.colors.surface
        border.width: 1.5
        border.color: root.presence === Presence.Offline ? AppTheme.colors.inkFaint : AppTheme.colors.canvas
    }
}
