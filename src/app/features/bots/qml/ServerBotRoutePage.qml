pragma ComponentBehavior: Bound

import QtQuick
import Ravok.Features.Bots

// "/servers/:serverId/bots/:botId" on compact windows: the server bot page in page form, with its
// own header and Back.
Item {
    id: root

    required property ServerBotRouteModel viewModel

    objectName: "server-bot-route-page"

    Repeater {
        model: root.viewModel.page !== null ? [root.viewModel.page] : []

        delegate: ServerBotPage {
            required property ServerBotPageModel modelData

            width: root.width
            height: root.height
            viewModel: modelData
        }
    }
}
