pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ravok.Design
import Ravok.Features.Servers

// Before joining a voice channel on a compact window: its name, who is in it (scrolling when they
// do not fit) and "Join", which closes the sheet with the answer to join.
FocusScope {
    id: root

    required property VoiceJoinSheetModel viewModel

    objectName: "join-sheet"
    width: 420
    implicitHeight: column.implicitHeight

    Column {
        id: column

        width: parent.width
        topPadding: 20
        bottomPadding: 16
        spacing: 12

        StyledText {
            objectName: "join-sheet-title"
            x: 16
            width: parent.width - 32
            text: root.viewModel.channelName
            textStyle: AppTheme.text.atStrong(AppTheme.text.headlineSoft)
            color: AppTheme.colors.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        ScrollView {
            width: parent.width
            height: Math.min(rows.implicitHeight, 360)
            contentWidth: availableWidth
            visible: rows.implicitHeight > 0

            VoiceRosterRows {
                id: rows

                width: parent.width
                viewModel: root.viewModel.roster
            }
        }
        FilledButton {
            id: join

            objectName: "join-sheet-join"
            x: 16
            width: parent.width - 32
            focus: true
            leftPadding: 46
            rightPadding: 46
            text: qsTrId("channelListJoin")
            onClicked: OverlayPresenter.close(root, true)

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                x: join.width / 2 - join.contentItem.implicitWidth / 2 - 26
                name: "headphones"
                size: 18
                color: AppTheme.colors.accentInk
            }
        }
    }
}
