import QtQuick
import Ravok.Design

// The layer that hides everything but the call pages while a phone's lock screen is up. The
// desktop's lock screen is never locked: the cover never shows and the layer only carries its
// content, whose state it keeps either way.
Item {
    id: root

    property bool locked: false
    property string topLocation: "/"
    readonly property bool covered: root.locked && !root.topLocation.startsWith("/calls/")
    default property alias content: holder.data

    signal unlockRequested()

    Item {
        id: holder

        anchors.fill: parent
        visible: !root.covered
    }
    // Made only while it covers (never, on the desktop). It reads the layer through the file's
    // scope.
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        active: root.covered

        sourceComponent: Rectangle {
            objectName: "lock-screen-cover"
            color: AppTheme.colors.surface

            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 380)
                spacing: 24

                StyledText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTrId("lockScreenUnlockToContinue")
                    textStyle: AppTheme.text.title
                    wrapMode: Text.Wrap
                }
                FilledButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTrId("lockScreenUnlock")
                    onClicked: root.unlockRequested()
                }
            }
        }
    }
    // qmllint enable unqualified
}
