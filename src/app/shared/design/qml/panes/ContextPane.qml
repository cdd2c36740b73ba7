import QtQuick
import Ravok.Design

// The narrow pane at a workspace's right edge (group info, members, readers): 240 pixels wide,
// sliding in over 180 ms (at once with reduced motion), its own focus scope and PaneScope (its
// headers rise only for its own lists). Floating, it casts a shadow and closes on Escape; docked
// it has neither. Closing gives keyboard focus back to the active header action that opened it,
// when there is one, then asks the workspace to remove the pane (`closeRequested`).
FocusScope {
    id: pane

    property bool docked: false
    default property alias content: scope.data

    signal closeRequested()

    function close() {
        const trigger = PaneRules.activeHeaderAction(pane)
        if (trigger)
            trigger.forceActiveFocus(Qt.OtherFocusReason)
        pane.closeRequested()
    }

    implicitWidth: 240
    width: 240
    Keys.onEscapePressed: (event) => {
        if (pane.docked) {
            event.accepted = false
            return
        }
        event.accepted = true
        pane.close()
    }

    // Outside the clip, so that a floating pane casts it over the content beside it.
    Item {
        objectName: "context-pane-shadow"
        x: frame.x
        width: 240
        height: pane.height
        visible: !pane.docked

        Elevation { radius: 0 }
    }
    Item {
        // The sliding content never draws outside the pane.
        anchors.fill: parent
        clip: true

        Item {
            id: frame

            objectName: "context-pane-frame"
            width: 240
            height: pane.height
            x: 240

            Component.onCompleted: {
                // Keyboard focus moves into the pane as it opens (onto its heading, when it has one).
                pane.forceActiveFocus(Qt.OtherFocusReason)
                if (AppTheme.reducedMotion)
                    frame.x = 0
                else
                    slide.start()
            }

            NumberAnimation {
                id: slide

                target: frame
                property: "x"
                from: 240
                to: 0
                duration: 180
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.2, 1, 1, 1]
            }
            Rectangle {
                anchors.fill: parent
                color: AppTheme.colors.canvas
            }
            PaneScope {
                id: scope

                anchors.fill: parent
                contextPane: pane
            }
            Rectangle {
                width: 1
                height: parent.height
                color: AppTheme.colors.line
            }
        }
    }
}
