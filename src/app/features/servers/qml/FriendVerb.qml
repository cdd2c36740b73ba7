import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The friend verb in one of its three forms: a 44 × 44 outlined icon button (style -1, with a
// hover label), a 28-point menu row (style 0) with the failure line under it,
// or a sheet row (style 1) with it as the subtitle. Nothing at all until the friends state has
// loaded; "Friends" is a disabled row in a menu or sheet and asks to unfriend as a button.
Item {
    id: root

    required property FriendVerbModel model
    // RowActionStyle: 0 menu, 1 sheet; -1 the icon button.
    property int style: 0
    readonly property bool tappable: root.style < 0 ? !root.model.busy : root.model.rowTappable
    readonly property color ink: root.tappable ? AppTheme.colors.ink : AppTheme.colors.inkSoft

    objectName: "user-card-friend"
    visible: root.model.shown
    implicitWidth: root.style < 0 ? 44 : face.implicitWidth + 24
    implicitHeight: !root.model.shown ? 0
                    : root.style < 0 ? 44
                    : root.style === 0 ? 28 + (line.visible ? line.implicitHeight + 4 : 0)
                    : Math.max(48, face.implicitHeight + 16)
    Accessible.role: Accessible.Button
    Accessible.name: root.model.label
    Accessible.onPressAction: root.activate()

    function activate() {
        if (!root.tappable)
            return
        if (root.style < 0)
            root.model.tapIcon()
        else
            root.model.tapRow()
    }

    // The icon button.
    Rectangle {
        anchors.fill: parent
        visible: root.style < 0
        radius: 8
        color: hover.hovered && root.tappable ? AppTheme.colors.hover : "transparent"
        border.width: 1
        border.color: AppTheme.colors.line

        Icon {
            anchors.centerIn: parent
            name: root.model.icon
            size: 20
            color: root.ink
        }
        HoverLabelOnDemand {
            anchors.fill: parent
            shown: hover.hovered
            text: root.model.label
        }
    }
    // A menu or sheet row.
    Rectangle {
        x: 4
        width: parent.width - 8
        height: root.style === 0 ? 28 : parent.height
        visible: root.style >= 0
        radius: 6
        color: hover.hovered && root.tappable ? Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.10) : "transparent"
    }
    ActionFace {
        id: face

        x: 12
        width: root.width - 24
        height: root.style === 0 ? 28 : root.height
        visible: root.style >= 0
        glyph: root.model.icon
        glyphSize: root.style === 0 ? 16 : 20
        gap: root.style === 0 ? 8 : 16
        label: root.model.label
        labelStyle: root.style === 0 ? AppTheme.text.bodyDense : AppTheme.text.body
        subtitle: root.style === 1 ? root.model.message : ""
        ink: root.ink
    }
    StyledText {
        id: line

        objectName: "user-card-friend-message"
        x: 12
        y: 28
        width: Math.min(240, root.width - 24)
        visible: root.style === 0 && text !== ""
        text: root.model.message
        textStyle: AppTheme.text.sized(AppTheme.text.caption, 12, 1.3)
        color: AppTheme.colors.inkSoft
        wrapMode: Text.Wrap
    }
    HoverHandler {
        id: hover

        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        onTapped: root.activate()
    }
}
