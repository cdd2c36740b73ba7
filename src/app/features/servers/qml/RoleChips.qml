pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Design

// The roles a member holds, as chips: a dot in the role's colour (the muted colour without one)
// and the role's name, wrapped with 4 points between chips and runs.
Flow {
    id: root

    // Each: {name, color ("" for none)}.
    property var roles: []

    spacing: 4

    Repeater {
        model: root.roles

        Rectangle {
            id: chip

            required property var modelData

            implicitWidth: chipRow.implicitWidth + 12
            implicitHeight: chipRow.implicitHeight + 4
            radius: 6
            color: AppTheme.colors.tagSoft

            Row {
                id: chipRow

                x: 6
                y: 2
                spacing: 4

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: chip.modelData.color !== "" ? chip.modelData.color : AppTheme.colors.inkSoft
                }
                StyledText {
                    text: chip.modelData.name
                    textFormat: Text.PlainText
                    textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.micro), 11, 1.3)
                    color: AppTheme.colors.ink
                }
            }
        }
    }
}
