import QtQuick
import Ravok.Design

// The title bar of every pane: an optional leading button, an optional avatar or icon, the title
// over an optional subtitle, an optional glyph after the title, and the pane's actions at the end
// (declared as its children). The title can be a door (`titleTap`) or open `titleMenu` on a tap;
// whenever there is a title menu, a secondary click, a long press or the menu keys on the title
// open it too. The header rises with a hairline while a list of its own pane (its PaneScope) has
// content above its top.
Rectangle {
    id: header

    property string title
    // Empty: no subtitle line.
    property string subtitle
    // Back button or chevron at the very start, avatar or icon before the title, glyph or badge
    // after it; the header places them.
    property Item leadingButton: null
    property Item leading: null
    property Item titleGlyph: null
    property bool compact: false
    property bool large: false
    property bool reservesSubtitle: false
    // A number, or undefined for 16 (ignored beside a leading button).
    property var leadingInset: undefined
    // Makes the title area a button that emits `titleTapped`.
    property bool titleDoor: false
    // The title's menu.
    property RowActionList titleMenu: null
    property bool titleMenuOnTap: false
    // The header's actions, in order (usually HeaderActions).
    default property alias actions: actionRow.data
    // An action after the given ones (the context pane's Close), placed at the end.
    property Item closingAction: null

    readonly property bool raised: PaneScope.raised

    signal titleTapped()
    readonly property int titleAreaKind: PaneRules.titleArea(titleDoor, titleMenu !== null, titleMenuOnTap)
    readonly property bool chevron: PaneRules.showsChevron(titleGlyph !== null, titleMenu !== null, titleMenuOnTap)

    implicitWidth: 480
    implicitHeight: PaneRules.headerHeight(compact, large, subtitle.length > 0, reservesSubtitle)
    height: implicitHeight
    color: AppTheme.colors.canvas

    Rectangle {
        objectName: "pane-header-hairline"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.rgba(AppTheme.colors.line.r, AppTheme.colors.line.g, AppTheme.colors.line.b,
                       AppTheme.colors.line.a * fade)

        property real fade: header.raised ? 1 : 0

        Behavior on fade {
            NumberAnimation {
                duration: AppTheme.reducedMotion ? 0 : 120
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.2, 0, 0.2, 1, 1, 1]
            }
        }
    }
    Item {
        id: back

        x: 4
        width: header.leadingButton ? header.leadingButton.width : 0
        height: header.leadingButton ? header.leadingButton.height : 0
        anchors.verticalCenter: parent.verticalCenter
    }
    Item {
        id: titleArea

        objectName: header.titleAreaKind === PaneRules.TitleDoor ? "pane-header-title-door"
                  : header.titleAreaKind === PaneRules.TitleMenu ? "pane-header-title-menu" : "pane-header-title"
        x: header.leadingButton ? back.x + back.width + 4 : PaneRules.headerStartInset(false, header.leadingInset)
        width: ends.x - x
        height: parent.height
        activeFocusOnTab: header.titleAreaKind !== PaneRules.PlainTitle
        Accessible.role: header.titleAreaKind !== PaneRules.PlainTitle ? Accessible.Button : Accessible.StaticText
        Accessible.name: header.title
        Keys.onPressed: (event) => {
            if (header.titleMenu !== null && RowRules.isMenuKey(event.key, event.modifiers)) {
                event.accepted = true
                OverlayPresenter.rowActions(titleArea, header.titleMenu, undefined)
            } else if (header.titleAreaKind !== PaneRules.PlainTitle
                    && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
                event.accepted = true
                titleArea.activate()
            } else {
                event.accepted = false
            }
        }

        function activate() {
            if (header.titleAreaKind === PaneRules.TitleDoor)
                header.titleTapped()
            else if (header.titleAreaKind === PaneRules.TitleMenu)
                OverlayPresenter.actionsMenu(titleArea, header.titleMenu)
        }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            radius: 6
            color: AppTheme.colors.hover
            visible: header.titleAreaKind !== PaneRules.PlainTitle && (titleTapArea.pressed || titleHover.hovered)
        }
        HoverHandler {
            id: titleHover
        }
        ContextMenuRegion {
            anchors.fill: parent
            handler: header.titleMenu !== null
                     ? (at) => OverlayPresenter.rowActions(titleArea, header.titleMenu, at) : undefined

            MouseArea {
                id: titleTapArea

                anchors.fill: parent
                enabled: header.titleAreaKind !== PaneRules.PlainTitle
                onClicked: titleArea.activate()
            }
        }
        Item {
            id: avatar

            width: header.leading ? header.leading.width : 0
            height: header.leading ? header.leading.height : 0
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            x: header.leading ? avatar.width + 6 : 0
            width: parent.width - x
            anchors.verticalCenter: parent.verticalCenter

            Item {
                width: parent.width
                height: titleText.height

                StyledText {
                    id: titleText

                    objectName: "pane-header-title-text"
                    width: Math.min(implicitWidth, parent.width - (glyph.active ? glyph.width + 6 : 0))
                    text: header.title
                    textStyle: PaneRules.headerTitleStyle(header.compact, header.large)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true

                    HoverHandler { id: titleTextHover }
                    HoverLabel {
                        text: header.title
                        delay: 600
                        visible: titleTextHover.hovered
                    }
                }
                Item {
                    id: glyph

                    readonly property bool active: header.titleGlyph !== null || header.chevron

                    x: titleText.width + 6
                    width: header.titleGlyph ? header.titleGlyph.width : chevronGlyph.width
                    height: header.titleGlyph ? header.titleGlyph.height : chevronGlyph.height
                    anchors.verticalCenter: titleText.verticalCenter

                    Icon {
                        id: chevronGlyph

                        objectName: header.chevron ? "pane-header-chevron" : ""
                        visible: header.chevron
                        name: "expand_more"
                        size: 18
                        color: AppTheme.colors.inkSoft
                    }
                }
            }
            StyledText {
                objectName: "pane-header-subtitle"
                width: parent.width
                visible: header.subtitle.length > 0
                text: header.subtitle
                textStyle: AppTheme.text.caption
                color: AppTheme.colors.inkSoft
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        FocusRing {
            shown: titleArea.activeFocus
            radius: 6
        }
    }
    Row {
        id: ends

        x: header.width - 12 - width
        anchors.verticalCenter: parent.verticalCenter

        Row {
            id: actionRow
        }
        Item {
            id: closingSlot

            width: header.closingAction ? header.closingAction.width : 0
            height: header.closingAction ? header.closingAction.height : 0
        }
    }
    onClosingActionChanged: {
        if (closingAction)
            closingAction.parent = closingSlot
    }
    onLeadingButtonChanged: {
        if (leadingButton)
            leadingButton.parent = back
    }
    onLeadingChanged: {
        if (leading)
            leading.parent = avatar
    }
    onTitleGlyphChanged: {
        if (titleGlyph)
            titleGlyph.parent = glyph
    }
}
