import QtQuick
import Ravok.Design

// What stands in for an empty list: the title, an optional body, and the actions (the piece's
// children) laid out left to right and wrapped, 8 pixels apart.
Item {
    id: state

    property string title
    property string body
    property bool small: false
    default property alias actions: flow.data

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 80

    Column {
        id: column

        x: 24
        y: 40
        width: parent.width - 48

        StyledText {
            width: parent.width
            text: state.title
            textStyle: state.small ? AppTheme.text.titleSoft : AppTheme.text.headlineSoft
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 6; visible: state.body.length > 0 }
        StyledText {
            width: parent.width
            visible: state.body.length > 0
            text: state.body
            textStyle: AppTheme.text.bodyDense
            color: AppTheme.colors.inkSoft
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 16; visible: flow.children.length > 0 }
        Flow {
            id: flow

            width: parent.width
            visible: children.length > 0
            spacing: 8
        }
    }
}
