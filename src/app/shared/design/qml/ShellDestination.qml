import QtQuick
import Ravok.Design
import QtQuick.Templates as T

// One destination of the home shell: a 44-pixel rail button or a 64-pixel bottom tab, with a glyph
// or the user's own face, a selected look, a keyboard focus ring and an unread count. The glyphs
// are `glyph` and `selectedGlyph` (the controls' own `icon` property is taken).
T.AbstractButton {
    id: control

    property int variant: NavVariant.Rail
    property string label
    property string glyph
    property string selectedGlyph
    property Component face
    property bool selected: false
    property int count: 0
    readonly property bool rail: variant === NavVariant.Rail
    readonly property color glyphColor: selected ? AppTheme.colors.accent : AppTheme.colors.inkSoft
    readonly property string spokenLabel: DesignLabels.destinationLabel(label, count)

    implicitWidth: rail ? 44 : 64
    implicitHeight: rail ? 44 : 64
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: spokenLabel
    Accessible.selected: selected

    background: Rectangle {
        objectName: "destination-ground"
        radius: 8
        color: !control.selected && control.hovered ? AppTheme.colors.hover : "transparent"
    }
    // A shell shows ten destinations on its first frame: each makes only its variant's face, its
    // badge while there is a count and its ring while it has the keyboard focus.
    // The loaded parts read the control through the file's scope.
    // qmllint disable unqualified
    contentItem: Item {
        // Rail: the glyph centred on an accentSoft square when selected.
        Loader {
            anchors.fill: parent
            active: control.rail

            sourceComponent: Rectangle {
                radius: 8
                color: control.selected ? AppTheme.colors.accentSoft : "transparent"

                DestinationGlyph {
                    anchors.centerIn: parent
                    glyphSize: 20
                    face: control.face
                    selected: control.selected
                    iconName: control.selected && control.selectedGlyph.length > 0 ? control.selectedGlyph : control.glyph
                    glyphColor: control.glyphColor
                }
                Loader {
                    active: control.count > 0
                    x: parent.width - width + 2
                    y: -2

                    sourceComponent: CountBadge {
                        objectName: "rail-badge"
                        count: control.count
                    }
                }
            }
        }
        // Tab: a pill with the glyph, 4 pixels, then the label.
        Loader {
            anchors.centerIn: parent
            active: !control.rail

            sourceComponent: Column {
                spacing: 4

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 56
                    height: 32
                    radius: 16
                    color: control.selected ? AppTheme.colors.accentSoft : "transparent"

                    DestinationGlyph {
                        anchors.centerIn: parent
                        glyphSize: 18
                        face: control.face
                        selected: control.selected
                        iconName: control.selected && control.selectedGlyph.length > 0 ? control.selectedGlyph : control.glyph
                        glyphColor: control.glyphColor
                    }
                    Loader {
                        active: control.count > 0
                        x: parent.width - 8 - width
                        y: -6

                        sourceComponent: CountBadge {
                            objectName: "tab-badge"
                            count: control.count
                        }
                    }
                }
                StyledText {
                    objectName: "tab-label"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, control.width)
                    text: control.label
                    textStyle: control.selected ? AppTheme.text.atMedium(AppTheme.text.micro) : AppTheme.text.micro
                    color: control.glyphColor
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }
    Loader {
        anchors.fill: parent
        active: control.visualFocus

        sourceComponent: FocusRing {
            objectName: "destination-focus-ring"
            shown: true
        }
    }
    // qmllint enable unqualified
    HoverLabelOnDemand {
        anchors.fill: parent
        text: control.label
        shown: control.rail && control.hovered
    }
}
