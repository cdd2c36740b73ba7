import QtQuick
import Ravok.Design
import Ravok.Features.Account

// "/settings/password": the change-password form under its app bar.
AccountColumnPage {
    id: root

    required property ChangePasswordViewModel viewModel

    title: qsTrId("accountChangeTitle")
    onBack: root.viewModel.back()

    ChangePasswordBody {
        width: parent.width
        viewModel: root.viewModel
    }
}
