pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Ravok.Design
import Ravok.Threads
import Ravok.Features.Servers

// The picture of a channel message: the blurhash until the picture is stored, then the picture
// (cropped to cover the tile, with rounded corners), and over it the mark of its transfer state.
// A tap does what the mark says, or opens the stored picture; a secondary click opens the tile's
// own menu ("Open", "Save as…") followed by the message's verbs.
Item {
    id: root

    required property ChannelAttachmentTileModel tile
    // The menu's verbs: the tile's own and the message's.
    property var menuActions: null

    signal menuRequested(Item context, point at)

    objectName: "channel-attachment"
    implicitWidth: root.tile.tileWidth
    implicitHeight: root.tile.tileHeight
    width: implicitWidth
    height: implicitHeight

    readonly property string overlay: root.tile.overlayKey
    readonly property bool stored: root.tile.localFile.length > 0

    PhotoHero {
        anchors.fill: parent
        heroTag: root.tile.heroTag
        radius: 12

        BlurHashView {
            objectName: "channel-blurhash"
            anchors.fill: parent
            visible: !root.stored || picture.status === Image.Error
            hash: visible ? root.tile.blurhash : ""
            fallback: "transparent"
            surface: AppTheme.colors.raised
            radius: 12
        }
        RoundedPicture {
            id: picture

            objectName: "channel-photo"
            anchors.fill: parent
            visible: root.stored && status !== Image.Error
            source: root.stored ? root.tile.pictureUrl(Screen.devicePixelRatio) : ""
            radius: 12
        }
    }
    ContextMenuRegion {
        id: region

        anchors.fill: parent
        handler: (at) => root.menuRequested(region, at)

        MouseArea {
            anchors.fill: parent
            cursorShape: root.overlay === "channel-photo-unreadable" || root.overlay === "channel-photo-uploading"
                         || root.overlay === "channel-photo-downloading" ? Qt.ArrowCursor : Qt.PointingHandCursor
            onClicked: root.tile.tap()
        }
    }
    NoLongerAvailable {
        objectName: "channel-photo-unavailable"
        anchors.centerIn: parent
        visible: root.overlay === "channel-photo-unavailable"
        onWhy: root.tile.explain()
    }
    Rectangle {
        id: mark

        readonly property bool prominent: root.overlay === "channel-photo-retry" || root.overlay === "channel-photo-download"
                                          || root.overlay === "channel-photo-download-retry"
        readonly property bool spinning: root.overlay === "channel-photo-uploading"
                                         || root.overlay === "channel-photo-downloading"

        objectName: root.overlay
        anchors.centerIn: parent
        visible: root.overlay !== "" && root.overlay !== "channel-photo-unavailable"
        width: 48
        height: 48
        radius: 24
        color: mark.prominent ? AppTheme.colors.accent : Qt.rgba(0, 0, 0, 0.45)

        Icon {
            anchors.centerIn: parent
            visible: !mark.spinning
            name: root.overlay === "channel-photo-unreadable" ? "report"
                : root.overlay === "channel-photo-download" ? "download" : "refresh"
            size: 26
            color: mark.prominent ? AppTheme.colors.onAccent : "white"
        }
        ProgressRing {
            anchors.centerIn: parent
            visible: mark.spinning
            indeterminate: root.overlay === "channel-photo-uploading"
            value: root.tile.progress
            ink: "white"
        }
        Icon {
            objectName: "channel-photo-cancel-upload"
            anchors.centerIn: parent
            visible: root.overlay === "channel-photo-uploading" && root.tile.cancelOffered
            name: "close"
            size: 20
            color: "white"
        }
    }
}
