import QtQuick
import Ravok.Design
import Ravok.Features.Account

// "/settings/devices": the device list under its app bar.
Rectangle {
    id: root

    required property DeviceListViewModel viewModel

    color: AppTheme.colors.canvas

    AccountAppBar {
        id: bar

        width: parent.width
        title: qsTrId("accountDevicesTitle")
        onBack: root.viewModel.back()
    }
    DeviceListBody {
        anchors.top: bar.bottom
        width: parent.width
        height: parent.height - bar.height
        viewModel: root.viewModel
    }
}
