// The element kinds of a skin beyond the plain element (SkinElement.h): resizable boxes, pictures
// and buttons, rectangles and texts, containers, hotspot templates, SVG, SWF and external
// elements, and tour-node markers. Each kind answers its id from type() (SkinElementType).
#pragma once

#include "spindora/skin/SkinElement.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

// A box whose size is stored, not derived.
class SkinElementResizable : public SkinElement {
public:
    explicit SkinElementResizable(Skin* skin);
    SkinElementResizable(const SkinElementResizable& other) = default;

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;
    // Store the value only when it is above 5 or force is set; answer the value asked for.
    int setWidth(int width, bool force = false);
    int setHeight(int height, bool force = false);

private:
    int m_width = 100;
    int m_height = 20;
};

// A picture; its size is the picture's (0 x 0 while there is none).
class SkinElementImage : public SkinElement {
public:
    explicit SkinElementImage(Skin* skin);
    SkinElementImage(const SkinElementImage& other) = default;

    int width() const override;
    int height() const override;
    // With exact set, a fully transparent pixel of the picture is no hit.
    bool containsPoint(int x, int y, bool exact) const override;
    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;

    // The Flash output places the element's data in the movie's first frame.
    bool firstFrame() const { return m_firstFrame; }
    void setFirstFrame(bool first) { m_firstFrame = first; }
    // How outputs encode the picture: 0 lossless PNG, 1 JPEG, 2 JPEG with alpha (Flash).
    int imageFormat() const { return m_imageFormat; }
    void setImageFormat(int format) { m_imageFormat = format; }
    // The JPEG quality.
    int quality() const { return m_quality; }
    void setQuality(int quality) { m_quality = quality; }
    QImage image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }

private:
    bool m_firstFrame = false;
    int m_imageFormat = 0;
    int m_quality = 90;
    QImage m_image;
};

// A picture with an over and a pressed picture; a hand cursor by default.
class SkinElementButton : public SkinElementImage {
public:
    explicit SkinElementButton(Skin* skin);
    SkinElementButton(const SkinElementButton& other) = default;
    // An image element turned into a button: the image part copied, no over or pressed picture.
    explicit SkinElementButton(const SkinElementImage& image);

    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;

    QImage overImage() const { return m_overImage; }
    void setOverImage(const QImage& image) { m_overImage = image; }
    QImage activeImage() const { return m_activeImage; }
    void setActiveImage(const QImage& image) { m_activeImage = image; }

private:
    QImage m_overImage;
    QImage m_activeImage;
};

// A box with border and background. A new rectangle has a border of 1 pixel; a file without a
// border width reads 0.
class SkinElementRectangle : public SkinElementResizable {
public:
    explicit SkinElementRectangle(Skin* skin);
    SkinElementRectangle(const SkinElementRectangle& other) = default;

    QRect selectionRect() const override;
    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;

    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width) { m_borderWidth = width; }
    int borderRadius() const { return m_borderRadius; }
    void setBorderRadius(int radius) { m_borderRadius = radius; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    bool backgroundEnabled() const { return m_backgroundEnabled; }
    void setBackgroundEnabled(bool enabled) { m_backgroundEnabled = enabled; }

private:
    int m_borderWidth = 1;
    int m_borderRadius = 0;
    QColor m_borderColor = QColor(0, 0, 0);
    QColor m_backgroundColor = QColor(255, 255, 255);
    bool m_backgroundEnabled = true;
};

// A text box. A new text has no text colour (invalid: the player's default); a file without one
// reads opaque black.
class SkinElementText : public SkinElementRectangle {
public:
    explicit SkinElementText(Skin* skin);
    SkinElementText(const SkinElementText& other) = default;

    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;

    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    // The alignment code the generators pass on.
    int textAlign() const { return m_textAlign; }
    void setTextAlign(int align) { m_textAlign = align; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }
    // The text's placeholders are evaluated by the skin's text parser.
    bool textExec() const { return m_textExec; }
    void setTextExec(bool exec) { m_textExec = exec; }
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool wrap) { m_wordWrap = wrap; }
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize) { m_autoSize = autoSize; }
    bool scrollBar() const { return m_scrollBar; }
    void setScrollBar(bool scrollBar) { m_scrollBar = scrollBar; }

private:
    QString m_text = QStringLiteral("text");
    int m_textAlign = 1;
    QColor m_textColor;
    bool m_textExec = false;
    bool m_wordWrap = false;
    bool m_autoSize = false;
    bool m_scrollBar = false;
};

// A box that groups its children; with mask set it clips them.
class SkinElementContainer : public SkinElementResizable {
public:
    explicit SkinElementContainer(Skin* skin);
    SkinElementContainer(const SkinElementContainer& other) = default;

    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;

    bool mask() const { return m_mask; }
    void setMask(bool mask) { m_mask = mask; }

private:
    bool m_mask = false;
};

// The template of the project's hotspots; with distort set it takes a 3D perspective at
// distortDistance.
class SkinElementHotspot : public SkinElement {
public:
    explicit SkinElementHotspot(Skin* skin);
    SkinElementHotspot(const SkinElementHotspot& other) = default;

    QRect selectionRect() const override;
    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;

    bool distort() const { return m_distort; }
    void setDistort(bool distort) { m_distort = distort; }
    float distortDistance() const { return m_distortDistance; }
    void setDistortDistance(float distance) { m_distortDistance = distance; }

private:
    bool m_distort = false;
    float m_distortDistance = 500.0f;
};

// Three SVG pictures (normal, over, pressed) and their renderings for the editor's canvas.
class SkinElementSvg : public SkinElementResizable {
public:
    explicit SkinElementSvg(Skin* skin);
    SkinElementSvg(const SkinElementSvg& other) = default;

    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;
    // Renders the three states at the SVG's own size into the rendered pictures (loading does
    // not render).
    void renderImages();

    bool firstFrame() const { return m_firstFrame; }
    void setFirstFrame(bool first) { m_firstFrame = first; }
    QByteArray svgNormal() const { return m_svgNormal; }
    void setSvgNormal(const QByteArray& svg) { m_svgNormal = svg; }
    QByteArray svgOver() const { return m_svgOver; }
    void setSvgOver(const QByteArray& svg) { m_svgOver = svg; }
    QByteArray svgActive() const { return m_svgActive; }
    void setSvgActive(const QByteArray& svg) { m_svgActive = svg; }
    QImage renderedNormal() const { return m_renderedNormal; }
    QImage renderedOver() const { return m_renderedOver; }
    QImage renderedActive() const { return m_renderedActive; }

private:
    bool m_firstFrame = false;
    QByteArray m_svgNormal;
    QByteArray m_svgOver;
    QByteArray m_svgActive;
    QImage m_renderedNormal;
    QImage m_renderedOver;
    QImage m_renderedActive;
};

// An embedded Flash movie.
class SkinElementSwf : public SkinElementResizable {
public:
    explicit SkinElementSwf(Skin* skin);
    SkinElementSwf(const SkinElementSwf& other) = default;

    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;

    bool firstFrame() const { return m_firstFrame; }
    void setFirstFrame(bool first) { m_firstFrame = first; }
    // The content is unloaded while the element is hidden.
    bool unloadOnHide() const { return m_unloadOnHide; }
    void setUnloadOnHide(bool unload) { m_unloadOnHide = unload; }
    QByteArray swfData() const { return m_swfData; }
    void setSwfData(const QByteArray& data) { m_swfData = data; }

private:
    bool m_firstFrame = false;
    bool m_unloadOnHide = true;
    QByteArray m_swfData;
};

// Content loaded from a URL.
class SkinElementExternal : public SkinElementResizable {
public:
    explicit SkinElementExternal(Skin* skin);
    SkinElementExternal(const SkinElementExternal& other) = default;

    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;

    bool unloadOnHide() const { return m_unloadOnHide; }
    void setUnloadOnHide(bool unload) { m_unloadOnHide = unload; }
    QString url() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }

private:
    bool m_unloadOnHide = true;
    QString m_url;
};

// The marker of a tour node: shows copies of the elements with the ids normalCloneId and
// activeCloneId (normal and active state).
class SkinElementMarker : public SkinElement {
public:
    explicit SkinElementMarker(Skin* skin);
    SkinElementMarker(const SkinElementMarker& other) = default;

    QRect selectionRect() const override;
    // Only the clones count, placed at the marker's position; none with excludeClones.
    QRect boundingRectWithChildren(bool excludeClones) const override;
    int type() const override;
    void save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const override;
    void load(GlbConfigSkinElement* node, ZipArchive* archive) override;

    QString normalCloneId() const { return m_normalCloneId; }
    void setNormalCloneId(const QString& id) { m_normalCloneId = id; }
    QString activeCloneId() const { return m_activeCloneId; }
    void setActiveCloneId(const QString& id) { m_activeCloneId = id; }
    QString nodeId() const { return m_nodeId; }
    void setNodeId(const QString& id) { m_nodeId = id; }
    // The element an id of the marker names, searched in the whole skin; null for an empty id.
    SkinElement* cloneElement(const QString& id) const;

private:
    QString m_normalCloneId;
    QString m_activeCloneId;
    QString m_nodeId;
};

// The picture of the SVG data: null for null data; otherwise a transparent 32-bit ARGB picture
// (not premultiplied) of width x height (the SVG's own size when either is 0 or less), with the
// SVG rendered into all of it. Data that is no SVG renders nothing. gzip-compressed data is
// inflated first (up to a bound; data that does not inflate renders nothing); a size above the
// image engine's pixel limit gives a null picture.
QImage renderSvgToImage(const QByteArray& svg, int width, int height);
// gzip data inflated; empty when they do not inflate whole within the SVG bound (32 MB).
QByteArray gunzipBounded(const QByteArray& data);
