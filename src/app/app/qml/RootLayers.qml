pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ravok.App
import Ravok.Design
import Ravok.Features.Account
import Ravok.Features.Gates
import Ravok.Features.Home
import Ravok.Features.Voice

// The root view's layers over its window, outermost first: the tab update notice of browser
// builds; the update prompt; the update gate; the suspension gate; the lock-screen cover (never
// locked on the desktop); the bottom furniture of calls and voice channels; the routed page inside
// the browser build's Safari note, each of the router's pages kept by its key and the one on view
// shown. A gate that shows replaces everything below it, which is not built while it shows and is
// made afresh when it opens. Overlays sit above all of it.
Item {
    id: root

    required property RootViewModel viewModel

    LayerLoader {
        objectName: "update-gate"
        anchors.fill: parent
        showing: root.viewModel.updateRequired
        view: "qrc:/qt/qml/Ravok/Features/Gates/UpdatePage.qml"
        properties: ({ viewModel: root.viewModel.updatePage })
    }
    LayerLoader {
        objectName: "suspension-gate"
        anchors.fill: parent
        showing: !root.viewModel.updateRequired && root.viewModel.suspended
        view: "qrc:/qt/qml/Ravok/Features/Gates/SuspendedPage.qml"
        properties: ({ viewModel: root.viewModel.suspendedPage })
    }
    LockScreenCover {
        objectName: "below-gates"
        anchors.fill: parent
        visible: !root.viewModel.updateRequired && !root.viewModel.suspended
        enabled: visible

        VoiceBarHost {
            // The call strip and the voice bar over every routed page but the shell's own places;
            // the incoming-call observer lives beside it in the view model, below the gates too.
            anchors.fill: parent
            viewModel: root.viewModel.voiceBarHost
            callStripView: "qrc:/qt/qml/Ravok/Features/Calls/CallStrip.qml"
            callStripModel: root.viewModel.callStrip
            voiceBar: root.viewModel.voiceBar ? voiceBarView : null

            Component {
                id: voiceBarView

                VoiceBar {
                    viewModel: root.viewModel.voiceBar
                }
            }

            SafariNote {
                anchors.fill: parent

                Repeater {
                    // Beneath the launch page, which covers it (ShellFaces.qml). A repeater of one:
                    // this file's components are bound, which a Loader of Qt 6.4 refuses.
                    model: root.viewModel.launching ? 1 : 0

                    delegate: ShellFaces {}
                }
                LayerLoader {
                    // The layers still to come (toasts) wrap this one. Until start-up hands the
                    // router over there are no pages, and nothing shows here.
                    objectName: "routed-page"
                    anchors.fill: parent
                    showing: !root.viewModel.updateRequired && !root.viewModel.suspended
                             && root.viewModel.pages !== null
                    view: "qrc:/qt/qml/Ravok/App/RouterPages.qml"
                    properties: ({ pages: root.viewModel.pages })
                }
            }
        }
    }
    UpdatePrompt {
        anchors.fill: parent
        viewModel: root.viewModel.updatePrompt
    }
    LayerLoader {
        // Browser builds only: the notice never shows on the desktop, and the layer is made only
        // while it does.
        objectName: "tab-update-layer"
        anchors.fill: parent
        showing: root.viewModel.tabUpdatePrompt !== null && root.viewModel.tabUpdatePrompt.shown
        view: "qrc:/qt/qml/Ravok/Features/Gates/TabUpdatePrompt.qml"
        properties: ({ viewModel: root.viewModel.tabUpdatePrompt })
    }
    OverlayLayer {
        anchors.fill: parent
    }
}
