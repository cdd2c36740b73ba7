import QtQuick
import Ravok.Design

// The bar shown above the field while a message is being edited; `close` cancels the edit.
ComposerBar {
    objectName: "editing-bar"
    closeTooltip: qsTrId("composerCancelEdit")
    content: Row {
        spacing: 6

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "edit_outlined"
            size: 14
            color: AppTheme.colors.inkSoft
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("composerEditingMessage")
            textStyle: AppTheme.text.atMedium(AppTheme.text.sized(AppTheme.text.small, 12, 1.35))
            elide: Text.ElideRight
        }
    }
}
