import QtQuick
import Ravok.Features.Home

// The bottom furniture over the routed page: the call strip above the voice bar where they may and
// do show, measured, and the page's bottom cleared by their height so nothing hides behind them.
// Without a view model (before start-up hands the holders over) it is just its content.
Item {
    id: root

    property VoiceBarHostViewModel viewModel: null
    // The call strip to draw where the stand-in strip stands: its view, made with `model` and
    // `lowest`, and its model (the composition gives both; none: the stand-in).
    property url callStripView
    property QtObject callStripModel: null
    // The voice bar to draw where its stand-in stands (the composition gives it).
    property Component voiceBar: null
    default property alias content: page.data
    readonly property real furnitureHeight: furniture.height
    // The lowest bar of the dock carries the window's bottom inset.
    readonly property bool stripIsLowest: !(root.viewModel?.voiceBarShown ?? false)

    // Once per model, and only once it first shows: a start without a call never makes it (the
    // root view is made while the signed-in shell's views compile, and a view made then waits for
    // them). The model's, the view model's and the completion's handlers all ask.
    function loadCallStrip() {
        if (callStrip.loadedModel === root.callStripModel)
            return
        if (root.callStripModel !== null && !(root.viewModel?.callStripShown ?? false))
            return
        callStrip.loadedModel = root.callStripModel
        if (root.callStripModel === null)
            callStrip.source = ""
        else
            callStrip.setSource(root.callStripView, { model: root.callStripModel, lowest: root.stripIsLowest })
    }

    onCallStripModelChanged: root.loadCallStrip()
    Connections {
        target: root.viewModel
        function onChanged() {
            root.loadCallStrip()
        }
    }
    Component.onCompleted: root.loadCallStrip()

    Binding {
        when: callStrip.item !== null
        target: callStrip.item
        property: "lowest"
        value: root.stripIsLowest
    }
    Binding {
        when: root.viewModel !== null
        target: root.viewModel
        property: "windowSize"
        value: Qt.size(root.width, root.height)
    }

    Item {
        id: page

        objectName: "voice-bar-host-page"
        anchors.fill: parent
        anchors.bottomMargin: root.furnitureHeight
    }
    Column {
        id: furniture

        objectName: "voice-bar-host-furniture"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Loader {
            id: callStrip

            property QtObject loadedModel: null

            objectName: "host-call-strip-loaded"
            width: parent.width
            visible: callStrip.item !== null && (root.viewModel?.callStripShown ?? false)
        }
        // The stand-ins, for a composition that gives no view of its own, are made only while they
        // show. They read the host through the file's scope.
        // qmllint disable unqualified
        Loader {
            width: parent.width
            active: root.callStripModel === null && (root.viewModel?.callStripShown ?? false)
            visible: active

            sourceComponent: ShellFurnitureStrip {
                objectName: "host-call-strip"
                glyph: "call"
                name: root.viewModel?.callName ?? ""
                openKey: "host-call-strip-open"
                onOpenRequested: root.viewModel?.returnToCall()
            }
        }
        Loader {
            objectName: "host-voice-bar-loaded"
            width: parent.width
            active: root.voiceBar !== null && (root.viewModel?.voiceBarShown ?? false)
            visible: active
            sourceComponent: root.voiceBar
        }
        Loader {
            width: parent.width
            active: root.voiceBar === null && (root.viewModel?.voiceBarShown ?? false)
            visible: active

            sourceComponent: ShellFurnitureStrip {
                objectName: "host-voice-bar"
                glyph: "headset_mic"
                name: root.viewModel?.voiceName ?? ""
                openKey: "host-voice-bar-open"
                onOpenRequested: root.viewModel?.returnToVoice()
            }
        }
        // qmllint enable unqualified
    }
}
