pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Features.Bots

// A server's Bots tab: the add-bot field for those who hold Manage Server, the count of the ten
// allowed, then a row per bot (its commands and who added it; the read-all switch for managers,
// or the read-all eye). A tap opens the bot's page; a secondary click its user card.
Item {
    id: root

    required property BotsTabModel viewModel

    objectName: "bots-tab"

    Flickable {
        id: list

        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: column.implicitHeight + 8

        Column {
            id: column

            width: list.width
            topPadding: 8
            spacing: 0

            AddBotField {
                x: 16
                width: parent.width - 32
                visible: root.viewModel.manages
                model: root.viewModel.field
            }
            StyledText {
                objectName: "bots-tab-count"
                x: 16
                text: root.viewModel.countLine
                textStyle: AppTheme.text.smallStrong
                color: AppTheme.colors.inkSoft
                topPadding: 8
                bottomPadding: 8
            }
            Repeater {
                id: rows

                model: root.viewModel.rows

                delegate: DesignRow {
                    id: row

                    required property var modelData
                    required property int index

                    objectName: "bots-tab-" + row.modelData.userId
                    width: column.width
                    dense: root.viewModel.dense
                    divider: !root.viewModel.dense && row.index + 1 < rows.count
                    tappable: true
                    title: row.modelData.name
                    subtitle: row.modelData.subtitle
                    leading: UserAvatar {
                        userId: row.modelData.userId
                        name: row.modelData.name
                        size: 32
                    }
                    trailing: Row {
                        spacing: 8

                        BotTag { anchors.verticalCenter: parent.verticalCenter }
                        SwitchedOffMark {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.switchedOff
                        }
                        Item { width: 4; height: 1 }
                        StyledText {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.switchShown
                            text: qsTrId("botsReadAll")
                            textStyle: AppTheme.text.small
                            color: AppTheme.colors.inkSoft
                        }
                        DesignSwitch {
                            objectName: "bots-tab-read-all-" + row.modelData.userId
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.switchShown
                            checked: row.modelData.readAll
                            onClicked: {
                                const wanted = !row.modelData.readAll
                                checked = Qt.binding(() => row.modelData.readAll)
                                root.viewModel.switchReadAll(row.modelData.userId, wanted)
                            }
                        }
                        StyledText {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.doesNotAsk
                            width: Math.min(implicitWidth, 120)
                            horizontalAlignment: Text.AlignRight
                            text: qsTrId("botsDoesNotAsk")
                            textStyle: AppTheme.text.small
                            color: AppTheme.colors.inkFaint
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                        }
                        ReadAllEye {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.eyeShown
                        }
                    }
                    onTapped: root.viewModel.open(row.modelData.userId)

                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: (point) => root.viewModel.openCard(row.modelData.userId, row,
                                                                     point.scenePosition.x, point.scenePosition.y)
                    }
                    TapHandler {
                        acceptedDevices: PointerDevice.TouchScreen
                        onLongPressed: root.viewModel.openCard(row.modelData.userId, row, -1, -1)
                    }
                }
            }
        }
    }
}
