#!/usr/bin/env python3
"""Checks Spindora's library sources for two habits the build cannot enforce.

texts:   every user-visible text reaches the translation files. lupdate runs over the sources
         into a scratch file and any warning of it fails the check ("tr() cannot be called without
         context", "Class 'X' lacks Q_OBJECT macro", ...). lupdate only sees literals in tr(),
         translate() and QT_TRANSLATE_NOOP(), so the sources are searched too for texts that go
         through a helper instead: a translate() or tr() whose text is a variable is accepted only
         when the helper's callers mark their literals with QT_TRANSLATE_NOOP in the helper's
         context (or, for a table, when the file marks texts of that context at all).
logging: library code writes to its library's logging category (qCDebug, qCWarning, ...), never
         to the uncategorised qDebug(), qInfo(), qWarning() or qCritical().

Usage:
  check-spindora-sources.py texts --lupdate PATH --root SOURCE_ROOT FOLDER...
  check-spindora-sources.py logging --root SOURCE_ROOT FOLDER...
FOLDERs are relative to the source root; their *.cpp and *.h files are checked (not their
subfolders, which hold tests, fuzzers and benchmarks). Exit code 0 when clean, 1 otherwise.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

TOKEN = re.compile(
    r"""
      (?P<ws>\s+)
    | (?P<comment>//[^\n]*|/\*.*?\*/)
    | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)"
                |(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")
    | (?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
    | (?P<ident>[A-Za-z_]\w*)
    | (?P<number>\.?\d(?:[\w.]|'(?=\w)|[eEpP][+-])*)
    | (?P<punct>::|->|.)
    """,
    re.S | re.X,
)

NOOP_MACROS = {"QT_TRANSLATE_NOOP", "QT_TRANSLATE_NOOP3", "QT_TRANSLATE_NOOP_UTF8", "QT_TRANSLATE_NOOP3_UTF8"}
TR_NOOP_MACROS = {"QT_TR_NOOP", "QT_TR_NOOP_UTF8"}
APPLICATION_CLASSES = {"QCoreApplication", "QGuiApplication", "QApplication"}
UNCATEGORISED_LOGGING = {"qDebug", "qInfo", "qWarning", "qCritical"}
CLOSING = {"(": ")", "[": "]", "{": "}"}


class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind = kind
        self.text = text
        self.line = line

    def __repr__(self):
        return f"{self.kind}:{self.text}@{self.line}"


def tokenize(source):
    tokens = []
    line = 1
    position = 0
    while position < len(source):
        match = TOKEN.match(source, position)
        kind = match.lastgroup
        if kind == "delim":
            kind = "string"
        text = match.group(0)
        if kind not in ("ws", "comment"):
            tokens.append(Token(kind, text, line))
        line += text.count("\n")
        position = match.end()
    return tokens


def call_arguments(tokens, open_index):
    """The arguments of the call whose '(' is at open_index, as token lists, and the index of ')'."""
    arguments = [[]]
    stack = []
    i = open_index + 1
    while i < len(tokens):
        text = tokens[i].text
        if tokens[i].kind == "punct":
            if text in CLOSING:
                stack.append(CLOSING[text])
            elif stack and text == stack[-1]:
                stack.pop()
            elif not stack and text == ")":
                if arguments == [[]]:
                    arguments = []
                return arguments, i
            elif not stack and text == ",":
                arguments.append([])
                i += 1
                continue
        arguments[-1].append(tokens[i])
        i += 1
    return arguments, i


def is_literal(argument):
    return bool(argument) and all(t.kind == "string" for t in argument)


def literal_text(argument):
    return "".join(t.text for t in argument)


def enclosing_open(tokens, index, opening, closing):
    """The index of the unmatched opening bracket before index, or -1."""
    depth = 0
    for i in range(index - 1, -1, -1):
        if tokens[i].text == closing:
            depth += 1
        elif tokens[i].text == opening:
            if depth == 0:
                return i
            depth -= 1
    return -1


def find_helper(tokens, call_index, parameter):
    """The function or lambda around call_index with the parameter `const char* parameter`:
    (name, index of the parameter among its parameters), or None."""
    for i in range(call_index - 1, 2, -1):
        if tokens[i].text != parameter or tokens[i - 1].text != "*" or tokens[i + 1].text not in (",", ")"):
            continue
        before = [t.text for t in tokens[i - 3:i - 1]]
        if before != ["const", "char"] and before[-1:] != ["char"] and before != ["char", "const"]:
            continue
        open_index = enclosing_open(tokens, i, "(", ")")
        if open_index <= 0:
            return None
        index = 0
        depth = 0
        for t in tokens[open_index + 1:i]:
            if t.text in CLOSING:
                depth += 1
            elif t.text in CLOSING.values():
                depth -= 1
            elif t.text == "," and depth == 0:
                index += 1
        name_index = open_index - 1
        if tokens[name_index].text == "]":  # a lambda: NAME = [captures](...)
            capture_index = enclosing_open(tokens, name_index, "[", "]")
            if capture_index >= 2 and tokens[capture_index - 1].text == "=":
                name_index = capture_index - 2
            else:
                return None
        if tokens[name_index].kind != "ident":
            return None
        return tokens[name_index].text, index
    return None


def marks_context(tokens, context):
    """Whether the file marks texts with QT_TRANSLATE_NOOP in context (any context for None)."""
    for i, t in enumerate(tokens):
        if t.text in NOOP_MACROS and i + 1 < len(tokens) and tokens[i + 1].text == "(":
            arguments, _ = call_arguments(tokens, i + 1)
            if arguments and (context is None or literal_text(arguments[0]) == context):
                return True
        if context is None and t.text in TR_NOOP_MACROS:
            return True
    return False


def check_helper_calls(path, tokens, name, index, context, definition_index, problems):
    """Every call of the helper name must hand it a marked text, never a bare literal."""
    for i, t in enumerate(tokens):
        if t.text != name or i == definition_index or i + 1 >= len(tokens) or tokens[i + 1].text != "(":
            continue
        if i > 0 and tokens[i - 1].text in (".", "->"):
            continue
        arguments, _ = call_arguments(tokens, i + 1)
        if index >= len(arguments) or not arguments[index]:
            continue
        argument = arguments[index]
        first = argument[0].text
        if first in NOOP_MACROS and len(argument) > 2:
            marked, _ = call_arguments(argument, 1)
            if context is not None and marked and literal_text(marked[0]) != context:
                problems.append(f"{path}:{t.line}: the text is marked in the context {literal_text(marked[0])} "
                                f"but {name}() translates it in {context}")
        elif first in TR_NOOP_MACROS:
            if context is not None:
                problems.append(f"{path}:{t.line}: QT_TR_NOOP takes the class as context, but {name}() translates "
                                f"in {context}; use QT_TRANSLATE_NOOP({context}, ...)")
        elif argument[0].kind == "string":
            where = f"QT_TRANSLATE_NOOP({context}, ...)" if context else "QT_TR_NOOP(...)"
            problems.append(f"{path}:{t.line}: the text given to {name}() is not extracted for translation; "
                            f"mark it with {where} or call tr() with the literal")


def check_texts_of_file(path, tokens, problems):
    for i, t in enumerate(tokens):
        if t.kind != "ident" or i + 1 >= len(tokens) or tokens[i + 1].text != "(":
            continue
        previous = tokens[i - 1].text if i > 0 else ""
        if t.text in ("tr", "trUtf8"):
            if previous in (".", "->"):
                continue
            arguments, _ = call_arguments(tokens, i + 1)
            if previous != "::" and arguments and arguments[0] and arguments[0][0].text in ("const", "char"):
                problems.append(f"{path}:{t.line}: a function of its own named {t.text}() hides its texts from "
                                f"lupdate; use Q_DECLARE_TR_FUNCTIONS(context) in the class instead")
                continue
            context = None
            text_index = 0
        elif t.text == "translate":
            qualified = previous == "::" and i >= 2 and tokens[i - 2].text in APPLICATION_CLASSES
            on_app = previous == "->" and i >= 2 and tokens[i - 2].text == "qApp"
            if not (qualified or on_app):
                continue
            arguments, _ = call_arguments(tokens, i + 1)
            if not arguments or not is_literal(arguments[0]):
                problems.append(f"{path}:{t.line}: translate() needs a literal context for lupdate")
                continue
            context = literal_text(arguments[0])
            text_index = 1
        else:
            continue
        if text_index >= len(arguments):
            continue
        text = arguments[text_index]
        if is_literal(text):
            continue
        helper = None
        if len(text) == 1 and text[0].kind == "ident":
            helper = find_helper(tokens, i, text[0].text)
        if helper:
            name, index = helper
            definition = next((k for k in range(i - 1, -1, -1) if tokens[k].text == name), -1)
            check_helper_calls(path, tokens, name, index, context, definition, problems)
        elif not marks_context(tokens, context):
            where = f"QT_TRANSLATE_NOOP({context}, ...)" if context else "QT_TR_NOOP(...)"
            problems.append(f"{path}:{t.line}: {t.text}() is given a text that is not a literal and the file marks "
                            f"no texts with {where}; lupdate cannot extract it")


def check_logging_of_file(path, tokens, problems):
    for i, t in enumerate(tokens):
        if t.kind == "ident" and t.text in UNCATEGORISED_LOGGING and i + 1 < len(tokens) and tokens[i + 1].text == "(":
            categorised = "qC" + t.text[1:]
            problems.append(f"{path}:{t.line}: {t.text}() in library code; use {categorised}() with the "
                            f"library's logging category")


def run_lupdate(lupdate, root, files, problems):
    with tempfile.TemporaryDirectory(prefix="spindora-lupdate-") as scratch:
        listing = os.path.join(scratch, "sources.lst")
        with open(listing, "w", encoding="utf-8") as out:
            out.write(f"-I{root}\n")
            for f in files:
                out.write(f + "\n")
        ts = os.path.join(scratch, "check.ts")
        result = subprocess.run([lupdate, "-locations", "none", "@" + listing, "-ts", ts],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    informational = re.compile(r"^\s*$|^Scanning directory|^Updating '|^\s+Found \d+ source text"
                               r"|^\s+(Kept|Removed) \d+ obsolete|^\s+(Same|Similar)-text heuristic"
                               r"|^\s+Number heuristic")
    found = 0
    for line in result.stdout.splitlines():
        count = re.match(r"^\s+Found (\d+) source text", line)
        if count:
            found += int(count.group(1))
        if not informational.match(line):
            problems.append("lupdate: " + line)
    if result.returncode != 0:
        problems.append(f"lupdate ended with exit code {result.returncode}")
    elif found == 0:
        problems.append("lupdate found no texts at all; are the folders right?")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["texts", "logging"])
    parser.add_argument("--root", required=True)
    parser.add_argument("--lupdate")
    parser.add_argument("folders", nargs="+")
    options = parser.parse_args()
    if options.mode == "texts" and not options.lupdate:
        parser.error("texts needs --lupdate")

    root = os.path.abspath(options.root)
    files = []
    for folder in options.folders:
        directory = os.path.join(root, folder)
        if not os.path.isdir(directory):
            print(f"no folder {directory}", file=sys.stderr)
            return 1
        files += sorted(os.path.join(directory, name) for name in os.listdir(directory)
                        if name.endswith((".cpp", ".h")) and os.path.isfile(os.path.join(directory, name)))

    problems = []
    for path in files:
        with open(path, encoding="utf-8") as source:
            tokens = tokenize(source.read())
        shown = os.path.relpath(path, root)
        if options.mode == "texts":
            check_texts_of_file(shown, tokens, problems)
        else:
            check_logging_of_file(shown, tokens, problems)
    summary = f"{len(files)} files"
    if options.mode == "texts":
        found = run_lupdate(options.lupdate, root, files, problems)
        summary += f", {found} texts for translation"

    for problem in problems:
        print(problem)
    print(f"{summary}: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
