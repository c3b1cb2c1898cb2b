// The enumeration tables of a project: for each enumerated setting a map from value to the
// keyword stored in the project file, and one from value to the label shown in the settings
// dialogs. Filled once at start-up by initProjectEnumTables, after the translators are installed.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

extern QMap<int, QString> inputTypeKeys;
extern QMap<int, QString> inputTypeLabels;
extern QMap<int, QString> controlTypeKeys;
extern QMap<int, QString> controlTypeLabels;
extern QMap<int, QString> autoPlayKeys;
extern QMap<int, QString> autoPlayLabels;
extern QMap<int, QString> hotspotItemTypeKeys;
extern QMap<int, QString> hotspotItemTypeLabels;
extern QMap<int, QString> scalingKeys;
extern QMap<int, QString> scalingLabels;
extern QMap<int, QString> imageScalingKeys;
extern QMap<int, QString> imageScalingLabels;
extern QMap<int, QByteArray> viewModeKeys;
extern QMap<int, QString> viewModeLabels;
extern QMap<int, QString> guideUnitKeys;
extern QMap<int, QString> guideUnitLabels;

void initProjectEnumTables();
