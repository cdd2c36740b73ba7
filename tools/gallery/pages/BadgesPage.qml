import QtQuick
import Ravok.Design
import Ravok.Gallery

// Count badges and the home shell's destinations as rail buttons and bottom tabs.
Column {
    id: root

    spacing: 12

    PageTitle { text: "COUNT BADGES" }
    Row {
        spacing: 10

        Repeater {
            model: [1, 9, 42, 99, 100, 5000]

            CountBadge {
                required property int modelData

                count: modelData
            }
        }
        Repeater {
            model: [3, 120]

            CountBadge {
                required property int modelData

                count: modelData
                tone: BadgeTone.Muted
            }
        }
    }
    PageTitle { text: "RAIL" }
    Row {
        spacing: 12

        ShellDestination { label: "Home"; glyph: "home_outlined"; selectedGlyph: "home"; selected: true }
        ShellDestination { label: "Chats"; glyph: "chat_outlined"; count: 3 }
        ShellDestination { label: "Servers"; glyph: "group_outlined"; count: 120 }
        ShellDestination { label: "Settings"; glyph: "settings_outlined" }
        ShellDestination {
            label: "You"
            face: Component { UserAvatar { userId: "grace"; name: "Grace Hopper"; size: 28 } }
        }
        ShellDestination {
            label: "You"
            selected: true
            face: Component { UserAvatar { userId: "grace"; name: "Grace Hopper"; size: 28 } }
        }
    }
    PageTitle { text: "TABS" }
    Row {
        spacing: 4

        ShellDestination {
            variant: NavVariant.Tab
            label: "Home"
            glyph: "home_outlined"
            selectedGlyph: "home"
            selected: true
        }
        ShellDestination { variant: NavVariant.Tab; label: "Chats"; glyph: "chat_outlined"; count: 7 }
        ShellDestination { variant: NavVariant.Tab; label: "Notifications and more"; glyph: "person_outline" }
        ShellDestination {
            variant: NavVariant.Tab
            label: "You"
            face: Component { UserAvatar { userId: "ada"; name: "Ada Lovelace"; size: 24 } }
        }
    }
}
