import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// One line of an actions or submenu sheet: a 1-pixel divider, a builder's (or the header's,
// caption's, slot's or footer's) view, "No actions available", or an entry at least 48 pixels
// high with its glyph, label and subtitle in `ink` (`danger` when destructive) and a chevron in
// `inkFaint` when it opens a submenu. A tap on an entry chooses it.
Item {
    id: row

    required property int index
    required property int kind
    required property string label
    required property string icon
    required property string key
    required property bool destructive
    required property bool hasCheck
    required property bool checked
    required property string subtitle
    required property bool hasSubmenu
    property RowActionsModel owner: null

    signal chosen()

    readonly property bool isEntry: kind === RowActionsModel.Item
    readonly property color ink: destructive ? AppTheme.colors.danger : AppTheme.colors.ink

    objectName: isEntry ? key : ""
    implicitWidth: 320
    implicitHeight: kind === RowActionsModel.Divider ? 1
                  : isEntry ? button.implicitHeight
                  : kind === RowActionsModel.NoActions ? none.implicitHeight : host.implicitHeight

    Rectangle {
        visible: row.kind === RowActionsModel.Divider
        width: parent.width
        height: 1
        color: AppTheme.colors.line
    }
    StyledText {
        id: none

        objectName: row.kind === RowActionsModel.NoActions ? "row-actions-none" : ""
        visible: row.kind === RowActionsModel.NoActions
        width: parent.width
        padding: 24
        text: qsTrId("rowActionsNone")
        textStyle: AppTheme.text.bodyDense
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    ViewHost {
        id: host

        width: parent.width
        visible: !row.isEntry && row.kind !== RowActionsModel.Divider && row.kind !== RowActionsModel.NoActions
        owner: visible ? row.owner : null
        row: visible ? row.index : -1
    }
    T.AbstractButton {
        id: button

        objectName: "sheet-row-button"
        visible: row.isEntry
        width: parent.width
        implicitHeight: Math.max(48, implicitContentHeight + 16)
        leftPadding: 16
        rightPadding: 16
        hoverEnabled: true
        Accessible.name: row.label
        onClicked: row.chosen()
        Keys.onReturnPressed: row.chosen()
        Keys.onEnterPressed: row.chosen()

        contentItem: ActionFace {
            glyph: row.icon
            hasCheck: row.hasCheck
            checked: row.checked
            glyphSize: 20
            gap: 16
            label: row.label
            labelStyle: AppTheme.text.body
            subtitle: row.subtitle
            ink: row.ink
            chevron: row.hasSubmenu
            chevronSize: 20
            chevronInk: AppTheme.colors.inkFaint
        }
        background: Rectangle {
            color: button.down || button.hovered ? AppTheme.colors.hover : "transparent"

            FocusRing { shown: button.visualFocus; radius: 0 }
        }
    }
}
