import QtQuick
import Ravok.Design

// A section of a bot's page: its label, then the content indented 16 pixels on both sides.
Column {
    id: root

    property string title
    default property alias content: body.data

    spacing: 4

    SectionLabel {
        width: parent.width
        text: root.title
    }
    Column {
        id: body

        x: 16
        width: root.width - 32
        spacing: 12
    }
}
