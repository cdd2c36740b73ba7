import QtQuick
import Ravok.Design
import Ravok.Gallery

// The shared controls in their states.
Column {
    id: root

    spacing: 10

    PageTitle { text: "BUTTONS" }
    Row {
        spacing: 12

        FilledButton { text: qsTrId("avatarOpenPicture") }
        FilledButton { text: "Disabled"; enabled: false }
        OutlinedButton { text: "Outlined" }
        OutlinedButton { text: "Disabled"; enabled: false }
        TextButton { text: "Text button" }
        IconButton { glyph: "open_in_new"; label: "Open" }
        IconButton { glyph: "more_horiz"; label: "More" }
    }
    PageTitle { text: "FIELDS" }
    Row {
        spacing: 16

        InputField { width: 260; label: "E-mail"; hint: "you@example.com" }
        InputField { width: 260; label: "Display name"; text: "Şule Yıldız"; helperText: "Shown to your friends." }
        InputField { width: 260; label: "Password"; text: "short"; errorText: "At least 8 characters." }
    }
    PageTitle { text: "CHOICES" }
    Row {
        spacing: 24

        DesignSwitch { text: "On"; checked: true }
        DesignSwitch { text: "Off" }
        DesignCheckBox { text: "Checked"; checked: true }
        DesignCheckBox { text: "Unchecked" }
        DesignRadio { text: "Selected"; checked: true }
        DesignRadio { text: "Other" }
    }
    Row {
        spacing: 8

        DesignChip { text: "All"; checked: true; checkable: true }
        DesignChip { text: "Unread"; checkable: true }
        DesignChip { text: "Mentions"; checkable: true }
    }
    PageTitle { text: "PROGRESS AND HOVER LABEL" }
    Row {
        spacing: 24

        LinearProgress { width: 200; value: 0.6; anchors.verticalCenter: parent.verticalCenter }
        LinearProgress { width: 200; indeterminate: true; anchors.verticalCenter: parent.verticalCenter }
        CircularProgress { size: 28 }
        Item {
            width: 180
            height: 60

            HoverLabel {
                id: shortcut

                text: AppTheme.primaryShortcutLabel("K")
                delay: 0
                y: 20
            }
            Timer {
                running: true
                interval: 10
                onTriggered: shortcut.open()
            }
        }
    }
    PageTitle { text: "ICONS" }
    Row {
        spacing: 14

        Repeater {
            model: ["home", "home_outlined", "chat_outlined", "settings_outlined", "person_outline", "open_in_new",
                "link", "visibility_outlined", "check", "group_outlined"]

            Icon {
                required property string modelData

                name: modelData
                size: 24
            }
        }
    }
}
