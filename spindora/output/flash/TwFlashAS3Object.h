// The Flash 9/10 output: one compressed SWF file that carries the whole object movie. The writer
// loads a template movie holding a compiled ActionScript 3 player and fills it: the player
// configuration, the Flash skin description and the sound list replace three placeholder strings
// of its code; every frame, preview, level tile, hotspot picture, skin image and sound becomes an
// asset that the player fetches by name through the template's repository class; the stage size,
// frame rate, file attributes and a metadata block are set.
//
// The writer is the player configuration writer (TwXmlVrObject) with its hooks filled in. One
// writer serves one export: construct, createOutput once, delete. It runs on the GUI thread; the
// picture work inside it runs on the image engine's thread pool and is waited for.
//
// A run that fails (no usable template, a template without the placeholders, a skin text that
// throws or runs away, an output folder that cannot be made, a file that cannot be written) ends
// with -1 and errorString(), and leaves no file under the output's name: the movie is saved whole
// or not at all. Nothing but that error reaches the user; diagnostics go to "spindora.flash".
#pragma once

#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/outputbase/player/TwXmlVrObject.h"
#include "spindora/output/swf/SwfFile.h"

#include <QVariantMap>

class RtvConfigObjectOutputFlash;

class TwFlashAS3Object : public TwXmlVrObject {
    Q_DECLARE_TR_FUNCTIONS(TwFlashAS3Object)
public:
    // The built-in template movie.
    static const char* const defaultTemplate;

    TwFlashAS3Object(TwObjectProject* project, RtvConfigObjectOutputFlash* item, QVariantMap* formValues);
    ~TwFlashAS3Object() override;

    // The whole run; progress may be null. 0 when the movie was written whole, else -1 with
    // errorString() (reported through progress).
    int createOutput(TwProgress* progress) override;
    void addConfigElements(QDomElement root) override;
    void exportHotspotImages(TwProgress* progress) override;
    void addSkin(TwProgress* progress) override;
    void addTileImage(TwImage* tile, int quality, int column, int row, const QString& name, int levelIndex) override;
    void exportImages(TwProgress* progress) override;
    bool hasExternalImages() override { return false; }
    // The "display" element: full-screen menu, smoothing, scale mode and the custom menu entry.
    virtual QDomElement addDisplay(QDomElement root);

    // Loads the template ("flash9/template", else the built-in one) into movie. False, through
    // fail(), for a template that cannot be read or lacks what the writer fills.
    bool loadTemplate(TwProgress* progress = nullptr);
    // The skin's sounds as assets and as the sound list of the code.
    bool addSounds(TwProgress* progress = nullptr);
    // The Dublin Core block of the movie's metadata.
    void addMetadata();
    // The metadata text addMetadata stores.
    QString metadataText() const;

    RtvConfigObjectOutputFlash* flashItem = nullptr;
    SwfFile movie;
    SwfAssetList assetList;

private:
    // Replaces a placeholder string of the template's code; false, through fail(), when the code
    // does not hold it.
    bool patch(const QByteArray& placeholder, const QByteArray& text, TwProgress* progress);
    int distance(int column, int row) const;
};

// Writes the Flash 9/10 movie of the output item; formValues (may be null) receives the values of
// the output's template. 0 when the movie was written whole; otherwise -1, and *error (when given)
// says why.
int exportFlashAS3(TwObjectProject* project, RtvConfigObjectOutputFlash* item, TwProgress* progress,
                   QVariantMap* formValues, QString* error = nullptr);
