import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// A selectable row of a popover: a 16-pixel leading box (a check mark in `accent` when selected,
// else the icon), the title in `bodyDense` and an optional subtitle in `caption`, each cut to one
// line; tinted with `hover` while hovered, pressed or focused. Enter or Space taps it. With
// `autofocus` (callers set it on the selected row) it takes the focus when first shown.
T.AbstractButton {
    id: row

    property string title
    property string subtitle
    property string accessibleLabel
    property string glyph
    property bool selected: false
    property bool autofocus: false

    implicitWidth: leftPadding + rightPadding + implicitContentWidth
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel.length > 0 ? accessibleLabel : title
    Accessible.selectable: true
    Accessible.selected: selected

    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    Component.onCompleted: {
        if (autofocus)
            forceActiveFocus(Qt.OtherFocusReason)
    }

    contentItem: ActionFace {
        glyph: row.glyph
        hasCheck: row.selected
        checked: row.selected
        label: row.title
        subtitle: row.subtitle
    }
    background: Rectangle {
        color: row.hovered || row.down || row.activeFocus ? AppTheme.colors.hover : "transparent"

        FocusRing { shown: row.visualFocus; radius: 0 }
    }
}
