import QtQuick
import Ravok.Design
import Ravok.Gallery

// The settings split: grouped categories with their current values, the selected one with the
// keyboard ring, the footer rows under a rule, and the selected category's page.
Rectangle {
    id: page

    width: parent ? parent.width : 1000
    height: 600
    color: AppTheme.colors.canvas
    border.color: AppTheme.colors.line

    Component {
        id: appearance

        Column {
            padding: 16
            spacing: 12

            StyledText { text: "Theme"; textStyle: AppTheme.text.heading }
            SegmentedControl {
                selected: "dark"
                options: [{ value: "system", label: "System" }, { value: "light", label: "Light" },
                          { value: "dark", label: "Dark" }]
            }
            StyledText { text: "Noise suppression"; textStyle: AppTheme.text.heading }
            SegmentedControl {
                selected: "medium"
                options: [{ value: "off", label: "Off" }, { value: "medium", label: "Medium" },
                          { value: "high", label: "High", pending: true }]
            }
        }
    }
    Component {
        id: plain

        Column {
            padding: 16

            StyledText { text: "Nothing to change here yet."; color: AppTheme.colors.inkSoft }
        }
    }
    SettingsSplit {
        x: 1
        y: 1
        width: parent.width - 2
        height: parent.height - 2
        title: "Settings"
        initialId: "appearance"
        categories: [
            { id: "account", label: "My account", icon: "person_outline", group: "User", builder: plain },
            { id: "devices", label: "Devices", icon: "devices", group: "User", builder: plain },
            { id: "privacy", label: "Privacy", icon: "lock_outline", group: "User", builder: plain },
            { id: "appearance", label: "Appearance", icon: "palette_outlined", group: "App", trailing: "Dark",
              builder: appearance },
            { id: "language", label: "Language", icon: "language", group: "App", trailing: "Türkçe", builder: plain },
            { id: "voice", label: "Voice and video", icon: "mic_none", group: "App", builder: plain },
            { id: "whats-new", label: "What's new", icon: "new_releases_outlined", builder: plain }
        ]
        Component.onCompleted: {
            const list = findChild(this, "settings-categories")
            if (list)
                list.forceActiveFocus(Qt.TabFocusReason)
        }

        function findChild(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChild(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        DesignRow { width: 224; dense: true; insets: [8, 4, 8, 4]; radius: 6; title: "Send feedback"; tappable: true
            leading: Icon { name: "feedback_outlined"; size: 18; color: AppTheme.colors.inkFaint } }
        DesignRow { width: 224; dense: true; insets: [8, 4, 8, 4]; radius: 6; title: "Sign out"; tappable: true
            leading: Icon { name: "logout"; size: 18; color: AppTheme.colors.inkFaint } }
    }
}
