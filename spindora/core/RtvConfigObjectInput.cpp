#include "spindora/core/RtvConfigObjectInput.h"

#include "spindora/core/ProjectEnums.h"

#include <QDomElement>

RtvConfigObjectInputImage::RtvConfigObjectInputImage(const QDomNode& node)
    : TwConfigNode(node)
{
}

RtvConfigObjectInputImages::RtvConfigObjectInputImages(const QDomNode& node)
    : TwConfigNode(node)
{
    const QString tag = QStringLiteral("image");
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.toElement().tagName() == tag)
            images.append(new RtvConfigObjectInputImage(n));
    }
}

RtvConfigObjectInputImages::~RtvConfigObjectInputImages()
{
    // Before the QObject base goes: nodes made by addImage are also QObject children, and deleting
    // them here takes them out of the child list, so nothing is deleted twice.
    qDeleteAll(images);
    images.clear();
}

RtvConfigObjectInputImage* RtvConfigObjectInputImages::addImage()
{
    QDomElement element = ownerDocument().createElement(QStringLiteral("image"));
    auto* image = new RtvConfigObjectInputImage(element);
    image->setParent(this);
    images.append(image);
    appendChild(element);
    return image;
}

void RtvConfigObjectInputImages::removeAllImages()
{
    while (!images.isEmpty()) {
        RtvConfigObjectInputImage* image = images.takeFirst();
        removeChild(image);
        delete image;
    }
}

RtvConfigObjectInput::RtvConfigObjectInput(const QDomNode& node)
    : TwConfigNode(node)
{
    images = new RtvConfigObjectInputImages(childNode("images"));
    images->setParent(this);
    images->setObjectName(QStringLiteral("images"));
}

// The image list is a QObject child and goes with the QObject base.
RtvConfigObjectInput::~RtvConfigObjectInput() = default;

int RtvConfigObjectInput::inputType() const
{
    return getEnum("type", inputTypeKeys, QStringLiteral("images"), 0);
}

void RtvConfigObjectInput::setInputType(int value)
{
    setEnum("type", inputTypeKeys, value);
}

QString RtvConfigObjectInput::sequencePattern() const
{
    return getString("sequencepattern", QStringLiteral("'image_'+ (row) + '_' + (column) + '.jpg'"));
}
