import QtQuick
import Ravok.Design

// The window's overlay layer. Place it over the page, filling the window, above the branch
// stacks: it opens every surface that the overlay presenter is asked for (dialogs, sheets,
// popovers, menus, actions sheets) and shows the toasts. Its size decides between desktop and
// touch surfaces. It passes every pointer through to the page.
Item {
    id: layer

    Component.onCompleted: OverlayPresenter.attachLayer(layer)
    Component.onDestruction: OverlayPresenter.detachLayer(layer)

    Connections {
        target: OverlayPresenter

        function onOpened(where: Item, request: OverlayRequest) {
            if (where === layer)
                layer.open(request)
        }
    }
    Component { id: dialogSurface; DesignDialogPopup {} }
    Component { id: sheetSurface; BottomSheetPopup {} }
    Component { id: popoverSurface; AnchoredPopoverPopup {} }
    Component { id: menuSurface; RowActionsMenu {} }

    function open(request) {
        let surface = null
        switch (request.kind) {
        case OverlayRequest.Dialog:
            surface = dialogSurface.createObject(layer, { request: request })
            break
        case OverlayRequest.AdaptiveSheet:
            surface = request.desktop ? dialogSurface.createObject(layer, { request: request })
                                      : sheetSurface.createObject(layer, { request: request, sheetRequest: request })
            break
        case OverlayRequest.Popover:
            surface = popoverSurface.createObject(layer, { request: request })
            break
        case OverlayRequest.Menu:
            surface = menuSurface.createObject(layer, {
                request: request,
                entries: request.model,
                isRoot: true
            })
            break
        case OverlayRequest.ActionsSheet:
            surface = sheetSurface.createObject(layer, { request: request, actions: request })
            break
        }
        if (!surface || surface.failed)
            request.dismiss()
    }

    ToastHost {
        anchors.fill: parent
    }
}
