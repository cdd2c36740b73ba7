import QtQuick
import Ravok.Design
import Ravok.Gallery

// Pane headers: compact, with a subtitle, large, with a back button, an avatar, a title glyph and
// a title menu's chevron, active and plain header actions, and one raised over its scrolled list.
Column {
    id: page

    width: parent ? parent.width : 1000
    spacing: 8

    RowActionList {
        id: serverMenu

        Component.onCompleted: add({ label: "Invite people", icon: "person_add_outlined", key: "server-invite" })
    }
    PageTitle { text: "COMPACT, NORMAL AND LARGE" }
    PaneHeader { width: 620; compact: true; title: "Conversations"
        HeaderAction { glyph: "edit_outlined"; tooltip: "New message" }
    }
    PaneHeader { width: 620; title: "Ada Lovelace"; subtitle: "online"; titleDoor: true
        leading: UserAvatar { userId: "ada"; name: "Ada Lovelace"; size: 32 }
        HeaderAction { glyph: "call"; tooltip: "Call" }
        HeaderAction { glyph: "videocam_outlined"; tooltip: "Video call" }
        HeaderAction { glyph: "info_outline"; tooltip: "Info"; active: true }
    }
    PaneHeader { width: 620; large: true; title: "Friends"
        HeaderAction { glyph: "person_add_outlined"; tooltip: "Add friend" }
    }
    PageTitle { text: "BACK BUTTON, GLYPH AND TITLE MENU" }
    PaneHeader { width: 620; title: "Roles and permissions in a very long server name that is cut"
        leadingButton: IconButton { glyph: "arrow_back"; label: "Back" }
        titleGlyph: Icon { name: "lock_outline"; size: 16 }
    }
    PaneHeader { width: 620; compact: true; title: "Istanbul Makers"; titleMenu: serverMenu; titleMenuOnTap: true
        leadingButton: IconButton { glyph: "chevron_left"; label: "All servers" }
    }
    PageTitle { text: "RAISED OVER ITS OWN LIST" }
    PaneScope {
        width: 620
        height: 56 + 120

        PaneHeader { id: raisedHeader; width: parent.width; title: "general"; subtitle: "Talk about anything"
            leading: Icon { name: "tag"; size: 20 }
        }
        ListView {
            id: messages

            y: raisedHeader.height
            width: parent.width
            height: 112
            clip: true
            model: 20
            PaneScope.tracks: true
            delegate: DesignRow {
                required property int index
                width: 620
                dense: true
                title: "Message " + (index + 1)
            }
        }
        // Scrolled once the header follows its scope, as a user would.
        Timer {
            running: true
            interval: 50
            onTriggered: messages.contentY = 40
        }
    }
}
