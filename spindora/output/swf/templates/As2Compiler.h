// A compiler of a small ActionScript 2 subset into the action records of DoAction tags, so that the
// Flash 8 player is written as source of ours and assembled at build time (no ActionScript 2
// compiler is packaged for this system).
//
// The subset: statements "var name = expression;", "target = expression;", "target += expression;"
// (and -=), "if (...) ... else ...", "while (...) ...", "return [expression];", "break;" inside a
// while, blocks and expression statements; expressions with "function (params) { ... }", "new",
// calls, member and index access, "{}" and "{name: value, ...}", "[...]", "!", unary "-",
// "* / %", "+ -", ">> <<", "< > <= >=", "== != === !==", "&", "|", "&&", "||", integer and
// string literals, true, false, null, undefined and this. Numbers are integers; fractions are
// written as divisions.
//
// Used by the template generator only: a mistake in the source stops the build with the line.
#pragma once

#include <QByteArray>
#include <QString>

namespace As2Compiler {

// The action records of source, ended by ActionEnd; empty with *error ("line N: ...") on a
// mistake.
QByteArray compile(const QByteArray& source, QString* error);

} // namespace As2Compiler
