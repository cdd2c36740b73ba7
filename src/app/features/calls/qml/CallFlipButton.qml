import QtQuick
import Ravok.Design

// Switches the camera between front and back (phones).
CallCircleAction {
    objectName: "call-flip"
    glyph: "cameraswitch"
    label: qsTrId("callFlipCamera")
    ground: AppTheme.colors.raised
    ink: AppTheme.colors.ink
}
