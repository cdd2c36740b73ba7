import QtQuick
import Ravok.Design
import Ravok.CallControls

// The microphone's level as a 4-pixel bar: the track in the border colour, the level from the
// left in the accent colour, each value drawn as it comes.
Rectangle {
    id: root

    property MicLevelModel model: MicLevelModel {}

    objectName: "mic-level-line"
    implicitWidth: 200
    implicitHeight: 4
    radius: 4
    color: AppTheme.colors.line
    Accessible.role: Accessible.Indicator
    Accessible.name: qsTrId("callMicLevel")

    Rectangle {
        objectName: "mic-level-fill"
        width: root.width * root.model.shownLevel
        height: root.height
        radius: 4
        color: AppTheme.colors.accent
    }
}
