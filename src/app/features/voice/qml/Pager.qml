import QtQuick
import Ravok.Design
import Ravok.Features.Voice

// The grid's pages: previous, "1 / 2", next (Qt 6.4 offers no tabular figures).
Item {
    id: root

    required property VoiceRoomViewModel viewModel

    objectName: "room-pager"
    implicitHeight: 56
    implicitWidth: pagerRow.implicitWidth

    Row {
        id: pagerRow

        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        spacing: 4

        IconButton {
            objectName: "room-pager-previous"
            width: root.viewModel.compact ? 44 : 40
            height: width
            glyph: "chevron_left"
            label: qsTrId("voiceRoomPreviousPage")
            enabled: root.viewModel.canPrevious
            onClicked: root.viewModel.previousPage()
        }
        StyledText {
            objectName: "room-pager-page"
            anchors.verticalCenter: parent.verticalCenter
            text: root.viewModel.pageText
            textStyle: AppTheme.text.caption
            color: AppTheme.colors.inkSoft
        }
        IconButton {
            objectName: "room-pager-next"
            width: root.viewModel.compact ? 44 : 40
            height: width
            glyph: "chevron_right"
            label: qsTrId("voiceRoomNextPage")
            enabled: root.viewModel.canNext
            onClicked: root.viewModel.nextPage()
        }
    }
}
