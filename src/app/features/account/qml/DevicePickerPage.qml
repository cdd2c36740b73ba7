import QtQuick
import Ravok.Design
import Ravok.Features.Account

// "/auth/devices": the device picker as a page on compact windows.
Rectangle {
    id: root

    required property DevicePickerViewModel viewModel

    color: AppTheme.colors.canvas

    AccountAppBar {
        id: bar

        width: parent.width
        title: qsTrId("accountPickerTitle")
        onBack: root.viewModel.back()
    }
    DevicePickerBody {
        anchors.top: bar.bottom
        width: parent.width
        height: parent.height - bar.height
        viewModel: root.viewModel
    }
}
