pragma ComponentBehavior: Bound
import QtQuick
import Ravok.Design
import Ravok.Threads

// One attachment: a photo or video as a picture with the overlay of its state, or a file as a row
// with its name, size and type; a caption strip with the time under it. Pictures are decoded only
// through the bounded image provider, at the tile's size.
Item {
    id: root

    required property AttachmentTileModel tile
    property color fill: AppTheme.colors.bubbleTheirs
    property color ink: AppTheme.colors.bubbleTheirsInk
    property string deliveryIcon
    property string deliveryLabel
    property string deliveryTone: "base"
    readonly property bool hasCaption: tile.caption !== ""
    readonly property int revision: tile.revision

    implicitWidth: tile.asFile ? 300 : tile.tileWidth
    implicitHeight: body.height

    Column {
        id: body

        width: root.width

        Item {
            id: picture

            objectName: "attachment-photo"
            visible: !root.tile.asFile
            width: parent.width
            height: visible ? width / root.tile.aspectRatio : 0
            Accessible.role: Accessible.Button
            Accessible.name: root.tile.labelIn(Qt.uiLanguage, root.revision)

            Rectangle {
                objectName: "attachment-photo-backing"
                anchors.fill: parent
                radius: 16
                color: root.fill
            }
            PhotoHero {
                anchors.fill: parent
                heroTag: root.tile.heroTag
                radius: 16

                BlurHashView {
                    objectName: "attachment-blurhash"
                    anchors.fill: parent
                    visible: root.tile.image === "blurhash"
                    hash: visible ? root.tile.blurhash : ""
                    fallback: root.tile.isVideo ? "#1E1E1E" : "transparent"
                    surface: AppTheme.colors.raised
                    radius: 16
                }
                RoundedPicture {
                    id: image

                    objectName: root.tile.image === "image" ? "attachment-image" : "attachment-thumbnail"
                    anchors.fill: parent
                    visible: (root.tile.image === "image" || root.tile.image === "thumbnail") && status !== Image.Error
                    source: root.tile.image === "image" || root.tile.image === "thumbnail"
                            ? root.tile.pictureUrl(width, height, Screen.devicePixelRatio) : ""
                    radius: 16
                }
                UnreadableMediaTile {
                    anchors.fill: parent
                    visible: root.tile.image === "unreadable" || image.status === Image.Error
                    radius: 16
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: root.tile.tappable
                cursorShape: Qt.PointingHandCursor
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: (mouse) => mouse.button === Qt.RightButton
                           ? root.tile.showMenu(picture, mapToItem(null, mouse.x, mouse.y))
                           : root.tile.tap()
            }
            NoLongerAvailable {
                anchors.centerIn: parent
                visible: root.tile.overlay === "attachment-unavailable"
                onWhy: root.tile.explain()
            }
            Rectangle {
                id: puck

                objectName: root.tile.overlay
                anchors.centerIn: parent
                visible: root.tile.overlay !== "" && root.tile.overlay !== "attachment-unavailable"
                         && root.tile.overlay !== "attachment-queue-position"
                width: 48
                height: 48
                radius: 24
                color: Qt.rgba(0, 0, 0, 0.45)

                Icon {
                    anchors.centerIn: parent
                    visible: root.tile.overlay !== "attachment-uploading" && root.tile.overlay !== "attachment-downloading"
                    name: root.tile.overlay === "attachment-play-puck" ? "play_arrow"
                        : root.tile.overlay === "attachment-download-puck" ? "download" : "refresh"
                    size: 26
                    color: "white"
                }
                ProgressRing {
                    anchors.centerIn: parent
                    visible: root.tile.overlay === "attachment-uploading" || root.tile.overlay === "attachment-downloading"
                    indeterminate: root.tile.overlay === "attachment-uploading"
                    value: root.tile.progress
                    ink: "white"
                }
                MouseArea {
                    objectName: "attachment-cancel-upload"
                    anchors.fill: parent
                    enabled: root.tile.overlay === "attachment-uploading" && root.tile.canCancel
                    onClicked: root.tile.cancelUpload()
                }
            }
            Rectangle {
                objectName: "attachment-queue-position"
                anchors.centerIn: parent
                visible: root.tile.overlay === "attachment-queue-position"
                width: queue.implicitWidth + 20
                height: queue.implicitHeight + 12
                radius: 12
                color: Qt.rgba(0, 0, 0, 0.45)

                Row {
                    id: queue

                    anchors.centerIn: parent
                    spacing: 6

                    StyledText {
                        text: root.tile.queueTextIn(Qt.uiLanguage, root.revision)
                        textStyle: AppTheme.text.caption
                        color: "white"
                    }
                    Icon {
                        visible: root.tile.canCancel
                        name: "close"
                        size: 12
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            Rectangle {
                objectName: "attachment-video-chip"
                visible: root.tile.isVideo
                x: 8
                y: 8
                width: chip.implicitWidth + 16
                height: chip.implicitHeight + 6
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.45)

                Row {
                    id: chip

                    anchors.centerIn: parent
                    spacing: 4

                    Icon { name: "videocam"; size: 14; color: "white" }
                    Repeater {
                        model: root.tile.durationText !== "" ? 1 : 0
                        delegate: StyledText {
                            text: root.tile.durationText
                            textStyle: AppTheme.text.caption
                            color: "white"
                        }
                    }
                }
            }
            Rectangle {
                objectName: "attachment-stamp-pill"
                visible: !root.hasCaption
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                width: pill.implicitWidth + 16
                height: pill.implicitHeight + 6
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.45)

                Row {
                    id: pill

                    anchors.centerIn: parent
                    spacing: 4

                    StyledText {
                        text: root.tile.stampIn(Qt.uiLanguage, root.revision)
                        textStyle: AppTheme.text.caption
                        color: "white"
                    }
                    Repeater {
                        model: root.deliveryIcon !== "" ? 1 : 0
                        delegate: DeliveryMark {
                            name: root.deliveryIcon
                            label: root.deliveryLabel
                            tone: root.deliveryTone
                            overPhoto: true
                        }
                    }
                }
            }
        }
        Rectangle {
            id: fileTile

            objectName: "attachment-file-tile"
            visible: root.tile.asFile
            width: parent.width
            height: visible ? fileRow.height + 20 : 0
            radius: 16
            color: root.fill

            Row {
                id: fileRow

                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12

                Icon {
                    name: root.tile.unavailable ? "block" : "insert_drive_file"
                    size: 32
                    color: root.ink
                    opacity: root.tile.unavailable ? 0.7 : 1
                }
                Column {
                    width: fileRow.width - 32 - 12 - 12 - affordance.width
                    spacing: 2

                    StyledText {
                        width: parent.width
                        text: root.tile.fileName
                        textStyle: AppTheme.text.atStrong(AppTheme.text.body)
                        color: root.ink
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                    }
                    StyledText {
                        width: parent.width
                        text: root.tile.subtitleIn(Qt.uiLanguage, root.revision)
                        textStyle: AppTheme.text.caption
                        color: root.ink
                        opacity: 0.7
                    }
                }
                Item {
                    id: affordance

                    objectName: root.tile.affordance
                    width: why.visible ? why.width : 28
                    height: 32

                    TextButton {
                        id: why

                        visible: root.tile.affordance === "attachment-why"
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 8
                        rightPadding: 8
                        text: qsTrId("chatWhy")
                        ink: root.ink
                        onClicked: root.tile.explain()
                    }
                    Icon {
                        anchors.centerIn: parent
                        visible: !why.visible && !ring.visible
                        name: root.tile.affordance === "attachment-file-reveal" ? "more_horiz"
                            : root.tile.affordance === "attachment-file-retry"
                              || root.tile.downloadFailed ? "refresh" : "download"
                        size: 24
                        color: root.ink
                    }
                    ProgressRing {
                        id: ring

                        anchors.centerIn: parent
                        visible: root.tile.affordance === "attachment-file-uploading"
                                 || root.tile.affordance === "attachment-file-downloading"
                        indeterminate: root.tile.affordance === "attachment-file-uploading"
                        value: root.tile.progress
                        ink: root.ink
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                z: -1
                enabled: root.tile.tappable && !root.tile.unavailable
                cursorShape: Qt.PointingHandCursor
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: (mouse) => mouse.button === Qt.RightButton
                           ? root.tile.showMenu(fileTile, mapToItem(null, mouse.x, mouse.y))
                           : root.tile.tap()
            }
        }
        Rectangle {
            objectName: "attachment-text-strip"
            visible: root.hasCaption || root.tile.asFile
            width: parent.width
            height: visible ? strip.height + 16 : 0
            color: root.fill
            radius: root.tile.asFile ? 0 : 12

            Column {
                id: strip

                x: 12
                y: 8
                width: parent.width - 24
                spacing: 4

                LinkText {
                    width: parent.width
                    visible: root.hasCaption
                    text: root.tile.caption
                    textStyle: AppTheme.text.bodyLarge
                    color: root.ink
                }
                Row {
                    x: root.tile.isOwn ? parent.width - width : 0
                    spacing: 4

                    StyledText {
                        text: root.tile.stampIn(Qt.uiLanguage, root.revision)
                        textStyle: AppTheme.text.caption
                        color: root.ink
                        opacity: 0.7
                    }
                    Repeater {
                        model: root.deliveryIcon !== "" ? 1 : 0
                        delegate: DeliveryMark {
                            name: root.deliveryIcon
                            label: root.deliveryLabel
                            tone: root.deliveryTone
                        }
                    }
                }
            }
        }
    }
}
