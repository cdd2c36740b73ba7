import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design

// A page with state of its own: a text field and a scrolled list.
Rectangle {
    color: AppTheme.colors.canvas

    TextField {
        objectName: "form-field"
        width: 300
        font: AppTheme.text.body.font
        color: AppTheme.colors.ink
    }
    ListView {
        objectName: "form-list"
        y: 60
        width: 300
        height: 200
        clip: true
        model: 200
        delegate: StyledText {
            required property int index

            text: "Row " + index
            height: 24
        }
    }
}
