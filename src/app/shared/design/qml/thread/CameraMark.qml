import QtQuick
import Ravok.Design

// A member's camera is on.
Icon {
    objectName: "camera-mark"
    name: "videocam"
    size: 12
    color: AppTheme.colors.inkSoft
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTrId("roomCameraOn")
}
