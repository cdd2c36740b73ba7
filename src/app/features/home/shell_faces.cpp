#include "features/home/shell_faces.h"

#include <QFont>
#include <QFontMetricsF>
#include <QVariantMap>

#include "shared/design/tokens/design_text.h"
#include "shared/design/tokens/layout.h"

namespace ravok::home {

const QList<ShellFace>& shellFirstFaces() {
  static const QList<ShellFace> faces = [] {
    using design::DesignText;
    const QString title = DesignText::headline.family;
    const QString body = DesignText::body.family;
    const QString icons = design::iconGlyphOf(QStringLiteral("add")).family;
    const QString outlinedIcons = design::iconGlyphOf(QStringLiteral("groups_outlined")).family;
    return QList<ShellFace>{
        {title, 20, 500, true, QStringLiteral("Chats")},
        {body, 15, 400, true, QStringLiteral("Pick a conversation.")},
        {body, 11, 500, true, QStringLiteral("S")},
        {icons, 20, 400, true, QStringLiteral("chat_bubble people_outline add")},
        {outlinedIcons, 20, 400, true, QStringLiteral("groups campaign")},
        {title, 15, 600, false, QStringLiteral("Ravok")},
        {body, 15, 500, false, QStringLiteral("JO")},
        {body, 14, 400, false, QStringLiteral("0")},
        {body, 12, 400, false, QStringLiteral("0")},
        {body, 12, 500, false, QStringLiteral("0")},
        {icons, 17, 400, false, QStringLiteral("person_outline")},
        {icons, 18, 400, false, QStringLiteral("expand_more")},
    };
  }();
  return faces;
}

void loadShellFaces(const std::function<bool()>& goOn) {
  for (const ShellFace& face : shellFirstFaces()) {
    if (!goOn()) return;
    QFont font(face.family);
    font.setPixelSize(face.pixelSize);
    font.setWeight(QFont::Weight(face.weight));
    // The metrics ask the font cache of this thread for the engine, which a text's layout of the
    // same font then finds there.
    QFontMetricsF(font).height();
  }
}

QVariantList ShellFaceList::faces() const {
  QVariantList list;
  for (const ShellFace& face : shellFirstFaces()) {
    list.append(QVariantMap{{QStringLiteral("family"), face.family},
                            {QStringLiteral("size"), face.pixelSize},
                            {QStringLiteral("weight"), face.weight},
                            {QStringLiteral("drawn"), face.drawn},
                            {QStringLiteral("sample"), face.sample}});
  }
  return list;
}

}  // namespace ravok::home
