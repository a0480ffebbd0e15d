import QtQuick
import Tovrin.Ui
import Tovrin.State
import Tovrin.Service
import Tovrin.ServiceScreens

// The referral page: the commission figures and the user's invite codes; a
// tap copies a code's registration link, the bar's action makes a new code,
// and pulling down reloads.
TovrinPage {
    id: invitePage
    objectName: "invitePage"

    readonly property TovrinListPageState pageState: TovrinListPageState {}
    readonly property TovrinInvitePageState inviteState: TovrinInvitePageState {
        view: invitePage
    }
    readonly property ProviderValue invite: TovrinService.invite(invitePage)
    // Keeps the site address of the links loaded while the page is shown.
    readonly property ProviderValue guestConfig: TovrinService.guestConfig(invitePage)

    title: TovrinTexts.referrals
    barAction: ({
        "glyph": TovrinGlyphs.plus,
        "onPressed": invitePage.generate,
        "tooltip": TovrinTexts.createInviteCode,
        "isLoading": invitePage.inviteState.generating
    })
    refreshAction: function() {
        return invitePage.pageState.reload("invite")
    }

    function generate() {
        invitePage.inviteState.generate()
    }

    TovrinAsync {
        objectName: "inviteAsync"
        width: parent ? parent.width : 0
        value: invitePage.invite.value
        retryAction: function() {
            TovrinService.invalidate("invite")
        }
        delegate: Column {
            id: body
            property var loaded
            readonly property var codes: body.loaded ? body.loaded.codes : []
            // Each code's row: its subtitle in the language loaded now, and
            // its copy action.
            readonly property var rows: {
                void TovrinTexts.retry
                return body.codes.map(code => ({
                            "code": code.code,
                            "subtitle": invitePage.inviteState.subtitle(code.pv, code.createdAt),
                            "copy": () => invitePage.inviteState.copyLink(code.code)
                        }))
            }
            spacing: 12

            StatGrid {
                width: body.width
                invite: body.loaded
            }
            TovrinEmpty {
                objectName: "inviteEmpty"
                visible: body.loaded !== undefined && body.codes.length === 0
                width: body.width
                text: TovrinTexts.noInviteCodes
            }
            Section {
                objectName: "inviteCodes"
                width: body.width
                title: TovrinTexts.myInviteCodes

                Repeater {
                    model: body.rows

                    ListItem {
                        id: row
                        required property var modelData
                        objectName: "inviteCode"
                        width: parent ? parent.width : 0
                        title: row.modelData.code
                        subtitle: row.modelData.subtitle
                        leading: GlyphIcon {
                            width: size
                            height: size
                            glyph: TovrinGlyphs.copy
                            size: 22
                            color: Theme.colors.primary
                        }
                        tapAction: row.modelData.copy
                    }
                }
            }
        }
    }
}
