// The display names of action types, event sources, modifier types and modifier sources, the
// order in which the editor dialogs offer them, and the parameters each action type takes. The
// ids are those of the skin model (SkinKeywords.h); an id without a name gives an empty text.
#pragma once

#include <QString>
#include <QVector>

QString actionTypeName(int type);
QString eventName(int source);
QString modifierTypeName(int type);
QString modifierSourceName(int source);

// The ids in the order of the dialogs' lists (events 17 and 18, action types 39 and 40 are not
// offered).
const QVector<int>& actionTypeOrder();
const QVector<int>& eventOrder();
const QVector<int>& modifierTypeOrder();
const QVector<int>& modifierSourceOrder();

// The fields of the action dialog for one type: each label is translated, empty for a field the
// type does not use.
struct ActionParameters {
    QString valueLabel;
    QString value2Label;
    QString targetLabel;
    // The target box offers sounds ("_main", "_background", sound ids), not elements.
    bool mediaTarget = false;
};
ActionParameters actionParameters(int type);

// Whether the actions table shows the type's target; whether an element (a sound) can be
// dropped on an action of the type.
bool actionTypeHasTarget(int type);
bool actionTypeTakesElement(int type);
bool actionTypeTakesMedia(int type);
