import QtQuick
import Ravok.Design
import Ravok.Features.Servers

// The level popover's content: "Notify me about", then "Loading…" while the channel's level is
// read, the retry row after a failed read, or one row per choice with the current one ticked and
// focused; a choice closes the popover with its level.
PopoverPadding {
    id: root

    required property NotificationLevelBodyModel viewModel

    objectName: "level-body"
    implicitWidth: 240

    PopoverHeading {
        width: root.width
        text: qsTrId("serverLevelNotifyMeAbout")
    }
    StyledText {
        objectName: "level-loading"
        width: root.width
        visible: root.viewModel.loading
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8
        text: qsTrId("serverLevelLoading")
        color: AppTheme.colors.inkSoft
    }
    PopoverRow {
        objectName: "level-retry"
        width: root.width
        visible: !root.viewModel.loading && root.viewModel.failed
        glyph: "refresh"
        title: qsTrId("serverLevelRetry")
        onClicked: root.viewModel.load()
    }
    Column {
        width: root.width
        visible: !root.viewModel.loading && !root.viewModel.failed

        Repeater {
            model: root.viewModel.choices

            delegate: PopoverRow {
                id: row

                required property var modelData

                objectName: "level-" + row.modelData.key
                width: parent ? parent.width : 0
                title: row.modelData.title
                subtitle: row.modelData.subtitle
                selected: row.modelData.selected
                autofocus: row.modelData.selected
                onClicked: OverlayPresenter.closePopover(row, row.modelData.level)
            }
        }
    }
}
