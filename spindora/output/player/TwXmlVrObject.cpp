/*
 * Keeps the project, the output settings and the form values of one player output as plain
 * pointers, and takes the output size from the project once, at construction. addFile() collects
 * texts in messages, while fail() holds the first error and passes it to the progress. The element
 * builders return null elements and createOutput() returns 0, whatever they are given.
 */
#include "spindora/output/player/TwXmlVrObject.h"

#include "spindora/core/RtvConfigObjectOutputPlayer.h"
#include "spindora/core/TwProgress.h"
#include "spindora/output/OutputLogging.h"
#include "spindora/project/TwObjectProject.h"

TwXmlVrObject::TwXmlVrObject(TwObjectProject* project_, RtvConfigObjectOutputPlayer* outputItem_,
                             QVariantMap* formValues_)
    : project(project_), outputItem(outputItem_), formValues(formValues_)
{
    // The project is used at once, so it must not be null; the two size fields do not follow later
    // changes to it.
    const QSize size = project->outputSize(true);
    outputWidth = size.width();
    outputHeight = size.height();
}

TwXmlVrObject::~TwXmlVrObject() = default;

void TwXmlVrObject::storeFileList() {}

int TwXmlVrObject::createOutput(TwProgress*)
{
    return 0;
}

void TwXmlVrObject::addConfigElements(QDomElement) {}

QDomElement TwXmlVrObject::addUserdata(QDomElement)
{
    return QDomElement();
}

QDomElement TwXmlVrObject::addView(QDomElement)
{
    return QDomElement();
}

QDomElement TwXmlVrObject::addAutorotate(QDomElement)
{
    return QDomElement();
}

QDomElement TwXmlVrObject::addControl(QDomElement)
{
    return QDomElement();
}

QDomElement TwXmlVrObject::addInput(QDomElement)
{
    return QDomElement();
}

void TwXmlVrObject::addImages(TwProgress*) {}

void TwXmlVrObject::exportHotspotImages(TwProgress*) {}

void TwXmlVrObject::addSkin(TwProgress*) {}

void TwXmlVrObject::writePlayer() {}

void TwXmlVrObject::addFile(const QString& text)
{
    messages.append(text);
}

void TwXmlVrObject::exportImages(TwProgress*) {}

bool TwXmlVrObject::hasExternalImages()
{
    return true;
}

QString TwXmlVrObject::outputFolderPath(const QString& name) const
{
    return name;
}

QString TwXmlVrObject::htmlFolderPath(const QString& name) const
{
    return name;
}

// Only the first message is kept and reported to progress, which may be null; each message still
// reaches the log.
void TwXmlVrObject::fail(const QString& message, TwProgress* progress)
{
    if (m_errorString.isEmpty()) {
        m_errorString = message;
        if (progress)
            progress->error(message);
    }
    qCWarning(lcOutput).noquote() << message;
}
