import QtQuick
import QtQuick.Templates as T
import Ravok.Design

// The header that panes put at their top. Inside a context pane it adds a Close button and takes
// keyboard focus when it first shows (a screen reader and the keyboard start at the pane's
// title); outside a pane it does neither. Its focus ring shows only for keyboard focus.
T.Control {
    id: heading

    property string title
    property string subtitle
    property Item titleGlyph: null
    property Item leadingButton: null
    property bool compact: false
    default property alias actions: header.actions

    readonly property ContextPane pane: PaneScope.contextPane as ContextPane

    implicitWidth: 240
    implicitHeight: header.implicitHeight
    focusPolicy: Qt.TabFocus
    padding: 0
    Accessible.role: Accessible.Heading
    Accessible.name: title

    // Inside a pane the heading takes focus when it first shows.
    Component.onCompleted: {
        if (PaneScope.contextPane)
            heading.forceActiveFocus(Qt.OtherFocusReason)
    }

    PaneHeader {
        id: header

        width: heading.width
        title: heading.title
        subtitle: heading.subtitle
        titleGlyph: heading.titleGlyph
        leadingButton: heading.leadingButton
        compact: heading.compact
        closingAction: heading.pane ? closeAction : null
    }
    HeaderAction {
        id: closeAction

        objectName: "context-pane-close"
        visible: heading.pane !== null
        glyph: "close"
        tooltip: qsTrId("contextPaneClose")
        onClicked: heading.pane?.close()
    }
    FocusRing {
        objectName: "context-pane-heading-focus"
        shown: heading.visualFocus
        radius: 0
    }
}
