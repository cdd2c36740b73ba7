import QtQuick
import Ravok.Design

// The neutral tag that names a role (plain text).
Rectangle {
    id: tag

    property string name

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 6
    color: AppTheme.colors.tagSoft

    StyledText {
        id: label

        anchors.centerIn: parent
        text: tag.name
        textStyle: AppTheme.text.sized(AppTheme.text.atMedium(AppTheme.text.micro), AppTheme.text.micro.size, 1.3)
        color: AppTheme.colors.tagInk
    }
}
