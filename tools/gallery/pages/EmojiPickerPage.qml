import QtQuick
import Ravok.Design
import Ravok.Gallery

// The emoji picker in its popover, opened from an emoji button, with recent emoji and a skin tone.
Item {
    width: parent ? parent.width : 800
    height: 640

    Backdrop {}
    IconButton {
        id: trigger

        x: 800
        y: 560
        glyph: "sentiment_satisfied_alt_outlined"
        label: "Emoji"
    }
    Timer {
        running: true
        interval: 30
        onTriggered: GalleryComposers.openPicker(trigger)
    }
}
