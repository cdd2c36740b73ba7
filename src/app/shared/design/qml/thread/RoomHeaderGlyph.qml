import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The glyph of a room's header: the community globe opens the community sheet with the room's
// bots; the padlock of the encrypted kinds shows its label on hover and does nothing on click.
T.Button {
    id: glyph

    property int kind: ThreadRules.Community
    // Labels of the bots that read every message; `hasBots` when the server has bots at all.
    property var bots: []
    property bool hasBots: false
    readonly property bool community: kind === ThreadRules.Community

    objectName: community ? "community-header-glyph" : "room-header-glyph"
    implicitWidth: 18
    implicitHeight: 18
    padding: 2
    hoverEnabled: true
    enabled: true
    focusPolicy: community ? Qt.StrongFocus : Qt.NoFocus
    Accessible.name: ThreadRules.glyphLabel(kind, Qt.uiLanguage)
    onClicked: {
        if (community)
            ThreadRules.showCommunitySheet(bots, hasBots)
    }

    contentItem: Icon {
        name: glyph.community ? "public" : "lock"
        size: 14
        color: glyph.community ? AppTheme.colors.inkFaint : AppTheme.colors.positive
    }
    background: Rectangle {
        radius: width / 2
        color: glyph.community && (glyph.down || glyph.hovered) ? AppTheme.colors.hover : "transparent"
    }
    HoverLabel {
        text: ThreadRules.glyphLabel(glyph.kind, Qt.uiLanguage)
        visible: !glyph.community && glyph.hovered
    }
}
