pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Threads

// The viewers' title bar: flat, the file's name on one line, "Save as…", "Show in folder" and
// "Open" on the stored file. Black with white ink by default, else the theme's colours.
Rectangle {
    id: root

    required property string title
    property MediaViewerActions actions: null
    property bool black: true
    // The leading button: back by default; a viewer that closes with a cross names its own.
    property string closeKey: "media-viewer-close"
    property string closeGlyph: "arrow_back"
    property string closeLabel: qsTrId("chatBack")
    readonly property color ink: black ? "white" : AppTheme.colors.ink

    signal closed()

    implicitHeight: 56
    color: black ? "black" : AppTheme.colors.canvas

    component Action: T.Button {
        id: action

        property string glyph
        property string label

        implicitWidth: 40
        implicitHeight: 40
        hoverEnabled: true
        Accessible.name: label
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: action.glyph; size: 20; color: root.ink }
        }
        background: Rectangle {
            radius: 6
            color: action.hovered ? Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.12) : "transparent"
        }
        HoverLabel { text: action.label; visible: action.hovered }
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Action { objectName: root.closeKey; glyph: root.closeGlyph; label: root.closeLabel; onClicked: root.closed() }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - 8 - 40 - 16 - actionsRow.width - 16
            text: root.title
            textStyle: AppTheme.text.sized(AppTheme.text.atStrong(AppTheme.text.title), 19, 1.3)
            verticalAlignment: Text.AlignVCenter
            color: root.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Row {
        id: actionsRow

        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: root.actions !== null

        Action {
            objectName: "media-viewer-save-as"
            glyph: "save"
            label: qsTrId("chatSaveAs")
            onClicked: root.actions.saveAs()
        }
        Action {
            objectName: "media-viewer-show-in-folder"
            glyph: "folder"
            label: qsTrId("chatShowInFolder")
            onClicked: root.actions.showInFolder()
        }
        Action {
            objectName: "media-viewer-open"
            glyph: "open_in_new"
            label: qsTrId("chatOpen")
            onClicked: root.actions.open()
        }
    }
}
