pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Ravok.Design
import Ravok.Features.Settings

// The media this device keeps, in two sections: files the service still holds (freed at once)
// and only copies (freed once confirmed); a spinner while the first list loads, the failure with
// "Try again", or the empty state.
Item {
    id: root

    required property StorageSettingsModel viewModel

    // The states beside the list are made only while they show: the list's first frame is the
    // body's usual one. Repeaters of zero or one, not Loaders: a bound file's inline component
    // cannot be made by a Loader (it makes it in a context of its own, not its creation context).
    Repeater {
        model: root.viewModel.phase === "loading" ? 1 : 0

        CircularProgress {
            objectName: "storage_loading"
            anchors.centerIn: root
        }
    }
    Repeater {
        model: root.viewModel.phase === "failed" ? 1 : 0

        Column {
            objectName: "storage_failed"
            anchors.centerIn: root
            width: Math.min(root.width - 32, 360)
            spacing: 8

            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("storageLoadFailed")
                wrapMode: Text.Wrap
            }
            TextButton {
                objectName: "storage_try_again"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTrId("storageTryAgain")
                onClicked: root.viewModel.reload()
            }
        }
    }
    Repeater {
        model: root.viewModel.phase === "empty" ? 1 : 0

        Column {
            objectName: "storage_empty"
            anchors.centerIn: root
            width: root.width - 64
            spacing: 12

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "photo_library_outlined"
                size: 48
                color: AppTheme.colors.inkSoft
            }
            StyledText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("storageEmpty")
                color: AppTheme.colors.inkSoft
                wrapMode: Text.Wrap
            }
        }
    }
    ListView {
        id: list

        objectName: "storage_list"
        anchors.fill: parent
        visible: root.viewModel.phase === "list"
        clip: true
        model: root.viewModel.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: "header"

                Rectangle {
                    id: header

                    required property string section
                    required property string title
                    required property string subtitle
                    required property string description
                    readonly property bool warning: section === "only_copy"

                    objectName: "storage_section_" + section
                    width: list.width
                    height: headerColumn.height + 28
                    color: warning ? AppTheme.colors.cautionSoft : AppTheme.colors.accentSoft

                    Column {
                        id: headerColumn

                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 4

                        Row {
                            width: parent.width
                            spacing: 8

                            Icon {
                                id: sectionIcon

                                name: header.warning ? "warning_amber_outlined" : "cloud_done_outlined"
                                size: 20
                                color: header.warning ? AppTheme.colors.caution : AppTheme.colors.accent
                            }
                            StyledText {
                                width: parent.width - sectionIcon.width - total.implicitWidth - 16
                                text: header.title
                                textStyle: AppTheme.text.smallStrong
                                color: AppTheme.colors.ink
                                elide: Text.ElideRight
                            }
                            StyledText {
                                id: total

                                objectName: "storage_total_" + header.section
                                text: header.subtitle
                                color: AppTheme.colors.inkSoft
                            }
                        }
                        StyledText {
                            width: parent.width
                            text: header.description
                            textStyle: AppTheme.text.small
                            color: AppTheme.colors.inkSoft
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            DelegateChoice {
                roleValue: "file"

                DesignRow {
                    id: file

                    required property string section
                    required property string storageKey
                    required property RowActionList rowActions
                    required title
                    required subtitle

                    objectName: "storage_item_" + storageKey
                    width: list.width
                    actions: rowActions
                    trailing: freeButton

                    IconButton {
                        id: freeButton

                        objectName: "storage_free_" + file.storageKey
                        glyph: "delete_outline"
                        label: qsTrId("storageFreeUp")
                        onClicked: root.viewModel.free(file.section, file.storageKey)
                    }
                }
            }
            DelegateChoice {
                roleValue: "rule"

                Rectangle {
                    width: list.width
                    height: 1
                    color: AppTheme.colors.line
                }
            }
        }
    }
}
