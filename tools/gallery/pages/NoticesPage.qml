import QtQuick
import Ravok.Design
import Ravok.Gallery

// Notice strips, the error bar, the note line, empty states and section labels.
Column {
    id: page

    width: parent ? parent.width : 800
    spacing: 10

    PageTitle { text: "NOTICE STRIP, BAR AND LINE" }
    NoticeStrip {
        width: 520
        accented: true
        icon: "devices"
        text: "A new device was added to your account. If it was not you, review your devices now."
        actionLabel: "Review devices"
        dismissible: true
    }
    NoticeStrip { width: 520; text: "Only people with the role can see this channel." }
    NoticeBar { width: 520; text: "Couldn't refresh the conversations."; actionLabel: "Retry" }
    NoticeBar { width: 520; text: "Couldn't load this profile. The server did not answer in time, so nothing is shown." }
    NoticeLine { width: 520; text: "Messages from before you added this device aren't available here." }
    PageTitle { text: "EMPTY STATE AND SECTION LABEL" }
    Row {
        spacing: 20

        EmptyState {
            width: 340
            title: "No conversations yet"
            body: "Start one with a friend, or create a group."

            OutlinedButton { text: "Start a chat" }
            FilledButton { text: "Create a group" }
        }
        EmptyState { width: 300; small: true; title: "Nothing here"; body: "No pinned messages." }
        Column {
            width: 240

            SectionLabel { width: parent.width; text: "istanbul friends" }
            SectionLabel {
                width: parent.width
                dense: true
                text: "Online — 3"
                trailing: IconButton { glyph: "add"; label: "Add"; implicitWidth: 20; implicitHeight: 20; glyphSize: 16 }
            }
        }
    }
}
