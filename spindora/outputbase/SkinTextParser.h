// The evaluator of skin texts: a Text element whose textExec flag is set shows what its skin's
// parser makes of its text. This base returns the text unchanged; the object-movie outputs
// install a parser that runs the text as a script with the project's values. A Skin owns its
// parser and deletes it through the virtual destructor.
#pragma once

#include <QString>

class SkinTextParser {
public:
    SkinTextParser() = default;
    virtual ~SkinTextParser();

    SkinTextParser(const SkinTextParser&) = delete;
    SkinTextParser& operator=(const SkinTextParser&) = delete;

    // The text to show for text.
    virtual QString parse(const QString& text);
};
