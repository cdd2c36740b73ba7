import QtQuick
import Ravok.Features.Settings

// A category's body in the workspace: once told its page and category, loads the body's view with
// a model the page makes for it.
Loader {
    id: body

    property SettingsPageViewModel page: null
    property string categoryId

    function show(page, id) {
        body.page = page
        body.categoryId = id
        setSource(page.bodyView(id), { viewModel: page.bodyModel(id) })
    }
}
