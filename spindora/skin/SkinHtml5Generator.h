// The HTML5 skin script: a Skin becomes the lines of skin.js (the constructor rotavueSkin that
// the HTML5 object-movie player instantiates) and the image files those lines refer to.
//
// One generator serves one generate call and then one writeImages call. It keeps no global
// state. generate writes code names into the skin it reads (the root becomes "rootElement",
// hotspot templates "_div"; Skin::prepareCodeIds must have run before). A caller that
// generates on another thread while the skin may be edited (the skin editor's live preview)
// takes a copy with copySkinForGeneration on the thread that edits the skin and hands the copy
// to the worker.
//
// Bad data never makes invalid script: an element whose picture or SVG data do not decode is
// drawn empty, an action whose target matches nothing or whose pattern does not compile is left
// out; problems() says what was left out or drawn empty.
#pragma once

#include <QCoreApplication>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class Skin;
class SkinElement;
class SkinElementAction;
class SkinElementButton;
class SkinElementMarker;
class SkinElementRectangle;
class SkinElementSvg;

class SkinHtml5Generator {
    Q_DECLARE_TR_FUNCTIONS(SkinHtml5Generator)
public:
    // One element's event code, one list per handler kind.
    struct EventCodeSet {
        QStringList init, viewerInit, click, doubleClick, mouseDown, mouseUp, mouseOver, mouseOut, touchEnd,
            pressed, over, activate, deactivate, loaded, reLoaded, loadedLevels, reLoadedLevels, enterFullscreen,
            exitFullscreen;
    };

    // imageFolder: the images sub-folder relative to the output folder; native separators become
    // "/" and one final "/" is dropped.
    explicit SkinHtml5Generator(const QString& imageFolder);

    // The whole skin.js as lines without line ends; join them with "\n" and write UTF-8.
    QStringList generate(Skin* skin);
    // Writes every image file below folder. A file is appended to writtenFiles (may be null)
    // only once it is written whole; false when any file could not be written (problems() and
    // the log say which).
    bool writeImages(const QString& folder, QStringList* writtenFiles);
    // What generate left out or drew empty and what writeImages could not write, for the user.
    QStringList problems() const { return m_problems; }

    // A copy of the skin for a generation elsewhere: the element tree with its actions,
    // modifiers, pictures and files, the canvas, margins and file name (no sounds, no text
    // parser), with the code names prepared; it writes the same XML as the skin. New objects
    // throughout, with pictures and data shared implicitly (no encoding; either side detaches
    // when it changes them), so the copy is cheap on the editing thread. Runs prepareCodeIds on
    // skin.
    static std::unique_ptr<Skin> copySkinForGeneration(Skin* skin);

    bool svgToPng = false;
    int hotspotMode = 0;
    QString imageFolder;
    QMap<QString, QByteArray> imageFiles;
    QStringList preloadList;

    // --- Pieces, public for their tests --------------------------------------------------------
    void appendElementBase(SkinElement* element, QStringList& lines, QRect rect = QRect(), bool autoWidth = false,
                           bool autoHeight = false, int inset = 0);
    static void appendRectangleStyle(QStringList& style, const SkinElementRectangle* element);
    static QStringList opacityCode(const QString& target, double alpha);
    void buildElement(SkinElement* element);
    void buildPlainElement(SkinElement* element);
    void buildContainer(SkinElement* element);
    void buildRectangle(SkinElement* element);
    void buildImage(SkinElement* element);
    void buildExternal(SkinElement* element);
    void buildSvg(SkinElement* element);
    void buildMarker(SkinElement* element);
    void buildText(SkinElement* element);
    void addImageFile(const QString& path, const QByteArray& data, bool preload);
    void addSvgImage(const QString& path, const QByteArray& svg, int width, int height, bool preload);
    void appendElementStateEvents(SkinElement* element, EventCodeSet& events);
    void appendModifierCode(SkinElement* element);
    void generateEvents(SkinElement* element, SkinElement* top);
    QStringList playerActionCode(SkinElementAction* action);
    QStringList elementActionCode(SkinElementAction* action, SkinElement* element, SkinElement* top);
    void generateElement(SkinElement* element, SkinElement* top, bool skipSelf);
    QStringList generateHotspotClass(Skin* skin);

    QStringList code, initCode, timerCode, viewerInitCode, loadedCode, reLoadedCode, loadedLevelsCode,
        reLoadedLevelsCode, enterFullscreenCode, exitFullscreenCode, hotspotProxyClickCode, hotspotProxyOverCode,
        hotspotProxyOutCode;

private:
    QString imagePath(const SkinElement* element, const QString& suffix, const QString& extension) const;
    QByteArray encodedPicture(SkinElement* element, const class QImage& picture, int imageFormat, int quality);
    void appendButtonStateImages(SkinElementButton* button, EventCodeSet& events);
    void appendSvgStateImages(SkinElementSvg* svg, EventCodeSet& events);
    void appendMarkerClick(SkinElementMarker* marker, EventCodeSet& events);
    // A skin text as a script expression for the tree in hand (the skin's or a hotspot
    // template's); htmlConv for a text that becomes HTML, with the project's values escaped.
    QString conv(const QString& text) const;
    QString htmlConv(const QString& text) const;
    void report(const QString& problem);

    QStringList m_problems;
};
