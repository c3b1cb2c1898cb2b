/*
 * Measures a distance on request and shows it in millimetres or as an error. A click runs
 * OnGetDistance, which finds the laser device by the bus id of the assembly, measures, corrects
 * the reading and writes the result to the read-only field.
 */
#include "headapp/PropPageLaser.h"

#include "devicebus/TrelixDeviceLasertracker.h"
#include "devicebus/TrelixEnclosure.h"
#include "headapp/NumberText.h"
#include "headapp/OwnerDrawnControls.h"
#include "vantorsettings/VantorConfig.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

using namespace vantormodular;

CPropPageLaser::CPropPageLaser(QWidget* parent) : CVantorPage(tr("Disto"), parent)
{
    auto* header = new QLabel(this);
    header->setPixmap(VantorBitmap(135));
    m_distance = new QLineEdit(this);
    m_distance->setObjectName(QStringLiteral("distance"));
    m_distance->setReadOnly(true);
    m_get = BitmapButton(this, "get", tr("Measure"), tr("Measure the distance and switch the laser pointer on"), 372, 370,
                         371, 373);
    auto* form = new QFormLayout;
    form->addRow(tr("Distance:"), m_distance);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(form);
    layout->addWidget(m_get);
    layout->addStretch(1);
    connect(m_get, &QAbstractButton::clicked, this, &CPropPageLaser::OnGetDistance);
}

void CPropPageLaser::OnGetDistance()
{
    // Stays 0 on each path that yields no distance, and the test at the end takes 0 as the sign of
    // an error.
    double distance = 0;
    if (m_config && m_enclosure && m_config->assembly.busIdLaser >= 0) {
        CTrelixDevice* device =
            m_enclosure->GetDeviceByBusID(static_cast<unsigned long>(m_config->assembly.busIdLaser), false);
        // The driver id decides whether the cast below is valid; a missing device gets the generic
        // id and fails the test.
        const uint64_t id = device ? device->GetDriverId() : DRIVER_ID_GENERIC;
        if (id == DRIVER_ID_LASERTRACKER || id == DRIVER_ID_METRIC) {
            auto* laser = static_cast<CTrelixDeviceLasertracker*>(device);
            if (laser->Measure(true)) {
                // Loaded once, so that the test and the correction use the same value. A reading
                // of 1500 with an offset of 50 and a factor of 1 shows 1450.0 mm.
                const double reading = laser->m_dDistance.load();
                // The meter's error value is no distance.
                if (reading != -1.0)
                    distance = (reading - m_config->assembly.laserOffset) * m_config->assembly.laserScale;
            }
            // Done after a failed measurement too.
            laser->EnableLaser(true);
        }
    }
    if (distance != 0 && std::isfinite(distance))
        m_distance->setText(FormatText("%.01lf mm", distance));
    else
        m_distance->setText(tr("error"));
}
