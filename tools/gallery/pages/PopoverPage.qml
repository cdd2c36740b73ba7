import QtQuick
import Ravok.Design
import Ravok.Gallery

// A popover aligned with its trigger's right edge, with a heading and selectable rows.
Item {
    width: parent ? parent.width : 800
    height: 560

    Backdrop {}
    OutlinedButton {
        id: trigger

        x: 420
        y: 20
        text: "Notifications"
    }
    Component {
        id: levels

        PopoverPadding {
            PopoverHeading { width: parent.width; text: "NOTIFY ME ABOUT" }
            PopoverRow { width: parent.width; title: "All messages"; glyph: "notifications_outlined" }
            PopoverRow {
                width: parent.width
                title: "Only mentions"
                subtitle: "@you, @everyone and your roles"
                selected: true
                autofocus: true
            }
            PopoverRow { width: parent.width; title: "Nothing"; glyph: "notifications_off_outlined" }
        }
    }
    Timer {
        running: true
        interval: 30
        onTriggered: OverlayPresenter.anchoredPopover(trigger, levels, {}, "Notification level", 240, true)
    }
}
