import QtQuick

// The column of a popover's content, with 4 pixels above and below.
FocusScope {
    id: root

    default property alias content: column.data

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + 8

    Column {
        id: column

        y: 4
        width: parent.width
    }
}
