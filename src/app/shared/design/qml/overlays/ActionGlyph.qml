import QtQuick
import Ravok.Design

// The leading glyph of a row action: its icon; with a check state, a check mark in `accent` when
// checked and an empty space of the same width when not, announced as selected or not.
Item {
    id: root

    property string icon
    property bool hasCheck: false
    property bool checked: false
    property real size: 16
    property color color: AppTheme.colors.ink

    implicitWidth: size
    implicitHeight: size
    Accessible.role: hasCheck ? Accessible.CheckBox : Accessible.NoRole
    Accessible.checkable: hasCheck
    Accessible.checked: hasCheck && checked
    Accessible.ignored: !hasCheck

    Icon {
        anchors.centerIn: parent
        visible: root.hasCheck ? root.checked : root.icon.length > 0
        name: root.hasCheck ? "check" : root.icon
        size: root.size
        color: root.hasCheck ? AppTheme.colors.accent : root.color
    }
}
