import QtQuick
import Ravok.Design

// The bar at the window's bottom while a call or a voice channel runs elsewhere: its content (a
// glyph, the name over the state line, the control buttons) on a door that returns to the call
// when clicked anywhere else. At least 56 pixels high, plus the system's bottom inset when it
// stands at the window's bottom edge (`padsBottom`; the desktop has none).
Rectangle {
    id: strip

    property color ground: AppTheme.colors.surface
    property bool padsBottom: false
    // The system's bottom inset under the strip (0 on the desktop).
    property real systemBottomInset: 0
    // Whether a click on the strip returns somewhere (`openRequested`); the strip is a button only then.
    property bool opens: false
    property string openHint
    property string openKey
    // The strip's row of elements.
    default property alias content: door.content

    readonly property real bottomInset: padsBottom ? systemBottomInset : 0

    signal openRequested()

    implicitWidth: 480
    implicitHeight: 56 + bottomInset
    color: ground

    FurnitureDoor {
        id: door

        objectName: strip.openKey
        anchors.fill: parent
        tappable: strip.opens
        onTapped: strip.openRequested()
        hint: strip.openHint
        leftPadding: 12
        rightPadding: 8
        bottomPadding: strip.bottomInset
    }
    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.colors.line
    }
}
