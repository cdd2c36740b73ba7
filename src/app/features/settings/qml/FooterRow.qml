import QtQuick
import Ravok.Design
import Ravok.Features.Settings

// One of the rows under the categories: "Send feedback", "Sign out" ("Signing out…" with a
// spinner while it runs, then without action) or "Delete account" (no action while signing out).
DesignRow {
    id: row

    required property SettingsPageViewModel viewModel
    // "feedback", "signOut" or "deleteAccount"
    property string kind
    property real glyphSize: 18
    readonly property bool danger: kind !== "feedback"
    readonly property bool busy: kind === "signOut" && viewModel.signingOut

    dense: true
    radius: 6
    insets: dense ? [8, 4, 8, 4] : undefined
    title: kind === "feedback" ? qsTrId("settingsSendFeedback")
         : kind === "deleteAccount" ? qsTrId("settingsDeleteAccount")
         : busy ? qsTrId("settingsSigningOut") : qsTrId("settingsSignOut")
    titleColor: danger ? AppTheme.colors.danger : AppTheme.colors.ink
    tappable: !viewModel.signingOut || kind === "feedback"
    onTapped: {
        if (kind === "feedback")
            viewModel.sendFeedback()
        else if (kind === "signOut")
            viewModel.signOut()
        else
            viewModel.deleteAccount()
    }
    leading: busy ? spinner : glyph

    Icon {
        id: glyph

        visible: !row.busy
        name: row.kind === "feedback" ? "campaign_outlined" : row.kind === "signOut" ? "logout" : "person_remove_outlined"
        size: row.glyphSize
        color: row.danger ? AppTheme.colors.danger : AppTheme.colors.inkSoft
    }
    Item {
        id: spinner

        objectName: "settings-signing-out-mark"
        visible: row.busy
        width: row.glyphSize
        height: row.glyphSize

        CircularProgress {
            anchors.fill: parent
            anchors.margins: row.glyphSize / 8
        }
    }
}
