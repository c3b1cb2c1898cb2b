// The skin as the Flash player reads it: one XML text (no declaration, no indentation) that the
// Flash 9/10 writer embeds in the movie and the HTML5 writer keeps among its template values. The
// element pictures and SWF data go to the writer's asset list, embedded in the movie or written
// as external files as the list says.
//
// The caller loads the skin, calls Skin::prepareCodeIds (asset names are code names), may install
// the skin's text parser, and calls skinXml. Every text taken from the skin is escaped for an
// XML attribute.
#pragma once

#include <QImage>
#include <QString>
#include <QVector>

class Skin;
class SkinElement;
class SkinElementMarker;
class SwfAssetList;

class SkinFlashXmlWriter {
public:
    // assets is not owned and may be null: then no picture or SWF attribute is written.
    explicit SkinFlashXmlWriter(SwfAssetList* assets);

    // Put in front of every external file name; empty at first.
    QString imagePathPrefix() const { return m_imagePathPrefix; }
    void setImagePathPrefix(const QString& prefix) { m_imagePathPrefix = prefix; }

    // The whole text: <skin> with the four margins and the elements that are not left out of
    // Flash. Adds the pictures and SWF data to the asset list.
    QString skinXml(Skin* skin);

    // One element's text with its actions, modifiers, a marker's clones and its children (only
    // the children with skipSelf); a clone is written at x, y and anchor 0.
    QString elementXml(SkinElement* element, bool skipSelf, bool asClone);
    QString commonAttributes(SkinElement* element, bool asClone);
    // Adds the picture as an asset named name and answers its attribute: attribute="name", or
    // with an external list attribute + "url" with the file's path.
    QString exportImage(const QString& name, const QString& attribute, const QImage& picture, int imageFormat,
                        int quality, int frame);
    QString actionsXml(SkinElement* element);
    // The <active> and <normal> clones of a marker. Inside a clone, markers write none, so that
    // markers that clone each other (or themselves) end.
    QString markerXml(SkinElementMarker* marker);

private:
    QString kindAttributes(SkinElement* element);

    SwfAssetList* m_assets = nullptr;
    QString m_imagePathPrefix;
    Skin* m_skin = nullptr;
    int m_cloneDepth = 0;
};
