import QtQuick
import Ravok.Design

// The app's one list row: leading element, title over an optional subtitle, optional trailing
// element; its sizes and type follow `dense` and the subtitle (RowRules). It draws every list
// state: selection ground and bar, hover and press tints, the divider, and the keyboard focus
// ring over everything. A row with `actions` opens its menu on a secondary click (at the
// pointer), a long press or the menu keys; a dense row shows its `hoverActions` as a strip while
// a mouse or touchpad pointer is over it, with the trailing element faded out but keeping its
// space. A row with actions and no `tap` still tints and feels clickable; only its menu acts.
Item {
    id: row

    property string title
    // Empty: no second line.
    property string subtitle
    // A third line under the subtitle (a person's presence under their handle); empty: none.
    property string detail
    // Avatar, icon or glyph at the start, and time, badge, button or count at the end; the row
    // places them.
    property Item leading: null
    property Item trailing: null
    // Whether a tap or click does something (`tapped`); the row is a button only then.
    property bool tappable: false
    property RowActionList actions: null
    property RowActionList hoverActions: null
    property Component menuHeader: null
    property Component menuCaption: null
    property Component menuFooter: null
    property bool selected: false
    // true, false, or undefined when the row has no notion of unread.
    property var unread: undefined
    property bool dense: false
    // The title's ink (destructive rows use the danger colour).
    property color titleColor: AppTheme.colors.ink
    property bool divider: false
    // A number, or undefined for the height rule.
    property var minHeight: undefined
    // [left, top, right, bottom], or undefined for the density's insets.
    property var insets: undefined
    property real radius: 0
    // False takes a reacting row out of keyboard traversal (the settings split's rows).
    property bool focusable: true
    // A title cut short shows whole in a hover label once the pointer rests on it (wide lists whose
    // names can run long). The label is not part of the row's spoken name, which has the whole title.
    property bool wholeTitleOnHover: false

    readonly property var metrics: RowRules.metrics(dense, subtitle.length > 0, minHeight, insets)
    readonly property bool hasActions: actionCount > 0
    readonly property bool reacts: tappable || hasActions
    // Only mouse and touchpad pointers hover. After a touch Qt re-checks hover at the touch point as
    // if a mouse stood there; the row ignores that until the pointer has left it.
    readonly property bool hovering: pointer.hovered && !touched
    property bool touched: false
    property int actionCount: actions ? RowRules.glyphsOf(actions).length : 0
    property var glyphs: hoverActions ? RowRules.glyphsOf(hoverActions) : []
    readonly property bool stripShown: RowRules.hoverStripShown(hovering, dense, glyphs.length > 0)

    function openMenu(at) {
        if (!hasActions)
            return
        OverlayPresenter.rowActions(row, actions, at,
                                    { header: menuHeader, caption: menuCaption, footer: menuFooter })
    }
    function activate(modifiers) {
        if (tappable)
            tapped(modifiers)
    }

    // A tap or click, with the keyboard modifiers held (none from Enter or Space).
    signal tapped(int modifiers)

    implicitWidth: 320
    implicitHeight: Math.max(metrics.minHeight,
                             metrics.top + Math.max(lead.height, texts.implicitHeight, end.height) + metrics.bottom)
    activeFocusOnTab: reacts && focusable
    Accessible.role: tappable ? Accessible.Button : Accessible.ListItem
    Accessible.name: title + (subtitle.length > 0 ? ", " + subtitle : "") + (detail.length > 0 ? ", " + detail : "")
    Accessible.selected: selected
    Keys.onPressed: (event) => {
        if (hasActions && RowRules.isMenuKey(event.key, event.modifiers)) {
            event.accepted = true
            row.openMenu(undefined)
        } else if (tappable && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            row.activate(Qt.NoModifier)
        } else {
            event.accepted = false
        }
    }

    onLeadingChanged: {
        if (leading)
            leading.parent = lead
    }
    onTrailingChanged: {
        if (trailing)
            trailing.parent = end
    }
    Connections {
        target: row.actions
        function onChanged() { row.actionCount = RowRules.glyphsOf(row.actions).length }
    }
    Connections {
        target: row.hoverActions
        function onChanged() { row.glyphs = RowRules.glyphsOf(row.hoverActions) }
    }
    HoverHandler {
        id: pointer

        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onHoveredChanged: {
            if (!hovered)
                row.touched = false
        }
    }
    Item {
        // Above the row's content, so that it sees a touch before the content takes it.
        anchors.fill: parent
        z: 1

        PointHandler {
            acceptedDevices: PointerDevice.TouchScreen
            onActiveChanged: {
                if (active)
                    row.touched = true
            }
        }
    }
    Rectangle {
        objectName: "design-row-ground"
        anchors.fill: parent
        radius: row.radius
        color: row.selected ? AppTheme.colors.accentSoft : "transparent"
    }
    Rectangle {
        objectName: "design-row-tint"
        anchors.fill: parent
        radius: row.radius
        color: AppTheme.colors.hover
        visible: row.reacts && (press.pressed || row.hovering)
    }
    ContextMenuRegion {
        anchors.fill: parent
        handler: row.hasActions ? (at) => row.openMenu(at) : undefined

        MouseArea {
            id: press

            anchors.fill: parent
            enabled: row.reacts
            acceptedButtons: Qt.LeftButton
            onClicked: (mouse) => row.activate(mouse.modifiers)
        }
    }
    Item {
        id: body

        x: row.metrics.left
        y: row.metrics.top
        width: row.width - row.metrics.left - row.metrics.right
        height: row.height - row.metrics.top - row.metrics.bottom

        Item {
            id: lead

            width: row.leading ? row.leading.width : 0
            height: row.leading ? row.leading.height : 0
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            id: texts

            x: lead.width + (row.leading ? row.metrics.gap : 0)
            width: body.width - x - (row.trailing ? end.width + 12 : 0)
            anchors.verticalCenter: parent.verticalCenter

            StyledText {
                objectName: "design-row-title"
                width: parent.width
                text: row.title
                color: row.titleColor
                textStyle: RowRules.titleStyle(row.dense, row.unread)
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true

                HoverLabelOnDemand {
                    anchors.fill: parent
                    text: row.title
                    delay: 600
                    shown: row.wholeTitleOnHover && row.hovering && parent.truncated
                }
            }
            StyledText {
                objectName: "design-row-subtitle"
                width: parent.width
                visible: row.subtitle.length > 0
                text: row.subtitle
                textStyle: row.metrics.subtitleStyle
                color: RowRules.subtitleInInk(row.unread) ? AppTheme.colors.ink : AppTheme.colors.inkSoft
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            // The loaded parts read the row through the file's scope.
            // qmllint disable unqualified
            Loader {
                // Only a few rows have a third line.
                width: parent.width
                active: row.detail.length > 0
                visible: active

                sourceComponent: StyledText {
                    objectName: "design-row-detail"
                    text: row.detail
                    textStyle: row.metrics.subtitleStyle
                    color: AppTheme.colors.inkSoft
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
            }
            // qmllint enable unqualified
        }
        Item {
            id: end

            objectName: "design-row-trailing"
            width: row.trailing ? row.trailing.width : 0
            height: row.trailing ? row.trailing.height : 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.stripShown ? 0 : 1

            Behavior on opacity {
                NumberAnimation { duration: AppTheme.reducedMotion ? 0 : 80 }
            }
        }
    }
    Rectangle {
        objectName: "design-row-bar"
        x: 0
        y: 4
        width: 2
        height: row.height - 8
        color: AppTheme.colors.accent
        visible: row.selected
    }
    Rectangle {
        objectName: "design-row-divider"
        x: row.metrics.dividerStart
        y: row.height - 1
        width: row.width - x
        height: 1
        color: AppTheme.colors.line
        visible: row.divider
    }
    // The strip and the focus ring are made only while they show: a page shows many rows at once,
    // and few of them are under the pointer or hold the focus.
    // qmllint disable unqualified
    Loader {
        anchors.right: parent.right
        anchors.rightMargin: row.metrics.right
        anchors.verticalCenter: parent.verticalCenter
        active: row.stripShown

        sourceComponent: RowHoverActions {
            glyphs: row.glyphs
            ground: row.selected ? AppTheme.colors.accentSoft : Qt.tint(AppTheme.colors.canvas, AppTheme.colors.hover)
            duration: AppTheme.reducedMotion ? 0 : 80
            onGlyphPressed: (index) => RowRules.runAction(row.hoverActions, index)
            onMore: row.openMenu(undefined)
        }
    }
    Loader {
        anchors.fill: parent
        active: row.activeFocus

        sourceComponent: FocusRing {
            objectName: "design-row-focus"
            shown: true
            radius: row.radius
        }
    }
    // qmllint enable unqualified
}
