import QtQuick
import Ravok.Design

// The small red dot of a sharer; spoken with its label, or "sharing".
Rectangle {
    property string label

    objectName: "sharer-dot"
    width: 8
    height: 8
    radius: 4
    color: AppTheme.colors.danger
    Accessible.role: Accessible.StaticText
    Accessible.name: label.length > 0 ? label : qsTrId("sharerDotSharing")
}
