/*
 * Compiles a small ActionScript-like language to ActionScript 1 action bytes in one pass, without
 * building a syntax tree. compile() splits the source into tokens, and Parser walks them by
 * recursive descent, each grammar rule appending stack code to the Emitter it is handed. Emitter
 * keeps branches as labels until finish() turns them into relative distances, so a finished piece
 * can be built apart and joined to others in another order, which calls and member assignments
 * rely on. A source error is thrown as Failure from any depth and becomes the caller's error text
 * in compile().
 */
#include "spindora/output/swf/templates/As2Compiler.h"

#include <QMap>
#include <QVector>

#include <stdexcept>
#include <string>

namespace As2Compiler {

namespace {

// Action codes.
enum : uchar {
    // Codes from 0x80 up are followed by a 16-bit length and a payload, so aPush, aJump,
    // aDefineFunction and aIf are written through record() or branch(). The lower ones are a
    // single byte, written by op().
    aEnd = 0x00, aSubtract = 0x0B, aMultiply = 0x0C, aDivide = 0x0D, aNot = 0x12, aPop = 0x17,
    aGetVariable = 0x1C, aSetVariable = 0x1D, aDefineLocal = 0x3C, aCallFunction = 0x3D, aReturn = 0x3E,
    aModulo = 0x3F, aNewObject = 0x40, aDefineLocal2 = 0x41, aInitArray = 0x42, aInitObject = 0x43,
    aAdd2 = 0x47, aLess2 = 0x48, aEquals2 = 0x49, aPushDuplicate = 0x4C, aGetMember = 0x4E,
    aSetMember = 0x4F, aCallMethod = 0x52, aNewMethod = 0x53, aBitAnd = 0x60, aBitOr = 0x61,
    aBitLShift = 0x63, aBitRShift = 0x64, aStrictEquals = 0x66, aGreater = 0x67, aPush = 0x96,
    aJump = 0x99, aDefineFunction = 0x9B, aIf = 0x9D,
};

// For a String, text holds the contents with escapes resolved and quotes removed, so only kind
// tells the string "(" from the punctuation mark. number is filled in for Number tokens alone.
struct Token {
    enum Kind { Name, Number, String, Punct, EndOfInput } kind = EndOfInput;
    QByteArray text;
    qint64 number = 0;
    int line = 1;
};

// Thrown so that the nested grammar rules need no error results of their own; compile() catches
// it.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QVector<Token> tokenize(const QByteArray& s)
{
    // Longer operators stand before their own prefixes, because the first match wins: with "==" in
    // front, "===" would split into "==" and "=".
    static const char* const puncts[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=", ">>", "<<"};
    QVector<Token> tokens;
    int line = 1;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            // Stops at the newline without consuming it, so that the next round of the main loop
            // counts the line.
            while (i < n && s[i] != '\n')
                ++i;
        } else if (isalpha(uchar(c)) || c == '_' || c == '$') {
            // Keywords become plain names too. The Parser recognises them by text where they
            // matter, so "o.return" still reads as a member access.
            Token t{Token::Name, {}, 0, line};
            while (i < n && (isalnum(uchar(s[i])) || s[i] == '_' || s[i] == '$'))
                t.text += s[i++];
            tokens.append(t);
        } else if (isdigit(uchar(c))) {
            Token t{Token::Number, {}, 0, line};
            while (i < n && isdigit(uchar(s[i])))
                t.text += s[i++];
            // Only a single 0 followed by a lower-case x starts a hexadecimal number; "0x1F" gives
            // 31. Other numbers are decimal even with leading zeros, so "010" gives 10.
            if (s.mid(i, 1) == "x" && t.text == "0") {
                t.text.clear();
                ++i;
                while (i < n && isxdigit(uchar(s[i])))
                    t.text += s[i++];
                t.number = t.text.toLongLong(nullptr, 16);
            } else {
                t.number = t.text.toLongLong();
            }
            // pushInt() writes a signed 32-bit value. Without this limit 0xFFFFFFFF would silently
            // turn into -1.
            if (t.number > 0x7FFFFFFF)
                throw Failure("line " + std::to_string(line) + ": number out of range");
            tokens.append(t);
        } else if (c == '"' || c == '\'') {
            Token t{Token::String, {}, 0, line};
            ++i;
            while (i < n && s[i] != c) {
                if (s[i] == '\n')
                    throw Failure("line " + std::to_string(line) + ": string runs past its line");
                if (s[i] == '\\' && i + 1 < n) {
                    const char e = s[++i];
                    // Only n and t have a special meaning after a backslash; another character
                    // stands for itself, which covers escaped quotes and the backslash.
                    t.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    t.text += s[i];
                }
                ++i;
            }
            if (i >= n)
                throw Failure("line " + std::to_string(line) + ": unterminated string");
            ++i;
            tokens.append(t);
        } else {
            Token t{Token::Punct, {}, 0, line};
            for (const char* p : puncts) {
                if (s.mid(i, int(strlen(p))) == p) {
                    t.text = p;
                    break;
                }
            }
            // A character that begins none of the listed operators becomes a one-character token.
            // Unknown ones are thus not refused here but by the grammar rule that meets them.
            if (t.text.isEmpty())
                t.text = QByteArray(1, c);
            i += t.text.size();
            tokens.append(t);
        }
    }
    // This closing token guarantees a non-empty list and gives the Parser something to stop at,
    // with a line number for its messages.
    tokens.append(Token{Token::EndOfInput, {}, 0, line});
    return tokens;
}

QByteArray le16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}

// The code of one function (or of the whole source), with its branch labels.
struct Emitter {
    // Grows only at its end until finish() patches it, which keeps the offsets stored in labels
    // and fixups valid.
    QByteArray code;
    QVector<int> labels;                // label -> offset, -1 until placed
    QVector<QPair<int, int>> fixups;    // offset of the SI16 field, label
    QVector<int> loopEnds;              // for break

    // Returns an index into labels, not an offset, so a forward branch can name its target before
    // the target's position is known.
    int newLabel()
    {
        labels.append(-1);
        return labels.size() - 1;
    }
    void place(int label) { labels[label] = code.size(); }
    void op(uchar code_) { code += char(code_); }
    void record(uchar action, const QByteArray& payload)
    {
        code += char(action);
        code += le16(payload.size());
        code += payload;
    }
    // Writes a zero distance for now and notes where it stands. Several branches may share one
    // label, as the breaks of a loop do.
    void branch(uchar action, int label)
    {
        code += char(action);
        code += le16(2);
        fixups.append({code.size(), label});
        code += le16(0);
    }
    void pushString(const QByteArray& text)
    {
        // The string ends at its zero byte in the record, so a zero inside would cut it short. The
        // size limit leaves room for the type byte and the terminator within the 16-bit record
        // length.
        if (text.contains('\0') || text.size() > 60000)
            throw Failure("a string the movie cannot hold");
        record(aPush, QByteArray(1, 0) + text + char(0));
    }
    void pushInt(qint64 v)
    {
        // Low byte first after the type byte: 300 is 0x12C and gives the payload 07 2C 01 00 00.
        const quint32 u = quint32(qint32(v));
        record(aPush, QByteArray(1, 7) + char(u & 0xFF) + char((u >> 8) & 0xFF) + char((u >> 16) & 0xFF) +
                          char((u >> 24) & 0xFF));
    }
    void pushBool(bool v) { record(aPush, QByteArray(1, 5) + char(v ? 1 : 0)); }
    void pushNull() { record(aPush, QByteArray(1, 2)); }
    void pushUndefined() { record(aPush, QByteArray(1, 3)); }

    // Every label used by a branch must be placed before this runs. The distances count from the
    // branch itself, so the result may be moved as a whole, but never split.
    QByteArray finish()
    {
        for (const auto& f : fixups) {
            const int target = labels.value(f.second, -1);
            if (target < 0)
                throw Failure("a branch to nowhere");
            // Distances count from the byte after the two-byte field. In "while (x);" the exit
            // field lies at 11 and the end at 18, giving 18 - 13 = 5; the jump back has its field
            // at 16 and its target at 0, giving 0 - 18 = -18, stored as EE FF.
            const int offset = target - (f.first + 2);
            if (offset < -32768 || offset > 32767)
                throw Failure("a branch too far");
            code[f.first] = char(offset & 0xFF);
            code[f.first + 1] = char((offset >> 8) & 0xFF);
        }
        return code;
    }
};

class Parser {
public:
    explicit Parser(const QVector<Token>& tokens) : t(tokens) {}

    QByteArray program()
    {
        Emitter e;
        while (peek().kind != Token::EndOfInput)
            statement(e);
        // The end action is written once, after the whole program. A function body has none, since
        // its record states its length.
        return e.finish() + char(aEnd);
    }

private:
    // A reference, not a copy: the token list must outlive the Parser, as the local one in
    // compile() does.
    const QVector<Token>& t;
    int at = 0;

    // Looking past the end yields the closing EndOfInput token, so the rules can look ahead
    // without checking bounds.
    const Token& peek(int ahead = 0) const { return t[std::min(at + ahead, t.size() - 1)]; }
    [[noreturn]] void fail(const std::string& message) const
    {
        throw Failure("line " + std::to_string(peek().line) + ": " + message);
    }
    bool isPunct(const char* p, int ahead = 0) const
    {
        return peek(ahead).kind == Token::Punct && peek(ahead).text == p;
    }
    bool isName(const char* p) const { return peek().kind == Token::Name && peek().text == p; }
    bool accept(const char* p)
    {
        if (!isPunct(p))
            return false;
        ++at;
        return true;
    }
    void expect(const char* p)
    {
        if (!accept(p))
            fail(std::string("expected \"") + p + "\" instead of \"" + peek().text.toStdString() + "\"");
    }
    QByteArray name()
    {
        if (peek().kind != Token::Name)
            fail("expected a name");
        return t[at++].text;
    }

    // Emits into the enclosing Emitter, so a break inside the body still finds the loop it belongs
    // to.
    void block(Emitter& e)
    {
        if (accept("{")) {
            while (!accept("}")) {
                if (peek().kind == Token::EndOfInput)
                    fail("unterminated block");
                statement(e);
            }
        } else {
            statement(e);
        }
    }

    void statement(Emitter& e)
    {
        if (accept(";"))
            return;
        // A brace at the start of a statement opens a block; an object literal is recognised only
        // where a value is expected.
        if (isPunct("{")) {
            block(e);
            return;
        }
        if (isName("var")) {
            ++at;
            const QByteArray n = name();
            // The name goes below the value on the stack, the order aDefineLocal takes them in.
            // Without an initial value, aDefineLocal2 takes the name alone.
            e.pushString(n);
            if (accept("=")) {
                expression(e);
                e.op(aDefineLocal);
            } else {
                e.op(aDefineLocal2);
            }
            expect(";");
            return;
        }
        if (isName("if")) {
            ++at;
            expect("(");
            expression(e);
            expect(")");
            const int otherwise = e.newLabel();
            const int end = e.newLabel();
            // aIf jumps when its operand is true, so the condition is negated to skip the body
            // when it does not hold.
            e.op(aNot);
            e.branch(aIf, otherwise);
            block(e);
            if (isName("else")) {
                ++at;
                e.branch(aJump, end);
                e.place(otherwise);
                block(e);
            } else {
                e.place(otherwise);
            }
            e.place(end);
            return;
        }
        if (isName("while")) {
            ++at;
            // The label stands before the condition, so that the jump at the end of the body
            // evaluates it again.
            const int top = e.newLabel();
            const int end = e.newLabel();
            e.place(top);
            expect("(");
            expression(e);
            expect(")");
            e.op(aNot);
            e.branch(aIf, end);
            // Pushed only around the body, so break leaves the innermost loop and the outer loop's
            // end is back in place afterwards.
            e.loopEnds.append(end);
            block(e);
            e.loopEnds.removeLast();
            e.branch(aJump, top);
            e.place(end);
            return;
        }
        if (isName("break")) {
            ++at;
            if (e.loopEnds.isEmpty())
                fail("break outside a loop");
            e.branch(aJump, e.loopEnds.last());
            expect(";");
            return;
        }
        if (isName("return")) {
            ++at;
            // aReturn takes a value from the stack, so a bare return has to supply one.
            if (isPunct(";"))
                e.pushUndefined();
            else
                expression(e);
            e.op(aReturn);
            expect(";");
            return;
        }
        // An assignment or an expression statement: parse the left side as a target first.
        const int start = at;
        if (assignable(e))
            return;
        at = start;
        expression(e);
        // An expression leaves exactly one value; dropping it keeps the stack level from one
        // statement to the next.
        e.op(aPop);
        expect(";");
    }

    // Tries "target = expression;" (or += / -=). Scans ahead for the operator at depth 0 before
    // emitting anything; returns false (nothing emitted) when the statement is no assignment.
    bool assignable(Emitter& e)
    {
        int depth = 0;
        int i = at;
        for (;; ++i) {
            const Token& k = t[std::min(i, t.size() - 1)];
            if (k.kind == Token::EndOfInput)
                return false;
            if (k.kind != Token::Punct)
                continue;
            if (k.text == "(" || k.text == "[" || k.text == "{")
                ++depth;
            else if (k.text == ")" || k.text == "]" || k.text == "}")
                --depth;
            else if (depth == 0 && k.text == ";")
                return false;
            else if (depth == 0 && (k.text == "=" || k.text == "+=" || k.text == "-="))
                break;
            // A closing bracket without its opening one belongs to an enclosing construct, so the
            // statement ended without an assignment.
            if (depth < 0)
                return false;
        }
        const int opAt = i;
        const QByteArray assign = t[opAt].text;
        // The target: a bare name, or postfix chain whose last step is ".name" or "[expr]".
        if (opAt == at + 1 && peek().kind == Token::Name) {
            const QByteArray variable = name();
            ++at;  // the operator
            e.pushString(variable);
            // For "x += 2" the code pushes "x", then "x" again and reads it, pushes 2, adds and
            // stores. The first copy of the name waits at the bottom for aSetVariable.
            if (assign != "=") {
                e.pushString(variable);
                e.op(aGetVariable);
            }
            expression(e);
            if (assign == "+=")
                e.op(aAdd2);
            else if (assign == "-=")
                e.op(aSubtract);
            e.op(aSetVariable);
            expect(";");
            return true;
        }
        // Object part: everything before the last member step.
        int last = -1;
        // Finds the last "." or "[" outside brackets. In "a.b[i.j] = 1" that is the "[", because
        // the "." between i and j lies at depth 1; the object is then "a.b" and the member is the
        // value of "i.j".
        depth = 0;
        for (int j = at; j < opAt; ++j) {
            const Token& k = t[j];
            if (k.kind != Token::Punct)
                continue;
            if (depth == 0 && (k.text == "." || k.text == "["))
                last = j;
            if (k.text == "(" || k.text == "[" || k.text == "{")
                ++depth;
            else if (k.text == ")" || k.text == "]" || k.text == "}")
                --depth;
        }
        // Refuses targets without a member step, such as "f() = 1" or "(a) = 1".
        if (last <= at)
            fail("cannot assign to this");
        const QByteArray objectCode = chain(last);
        Emitter m;
        at = last + 1;
        if (t[last].text == ".") {
            m.pushString(name());
        } else {
            expression(m);
            expect("]");
        }
        const QByteArray memberCode = m.finish();
        // Catches a target that goes on after its last member step, such as "a.f() = 1", where the
        // call follows the name f.
        if (at != opAt)
            fail("unexpected text before the assignment");
        ++at;
        e.code += objectCode + memberCode;
        // A compound assignment reads the member through a second evaluation of both parts,
        // which the player's source keeps free of side effects.
        if (assign != "=")
            e.code += objectCode + memberCode + char(aGetMember);
        expression(e);
        if (assign == "+=")
            e.op(aAdd2);
        else if (assign == "-=")
            e.op(aSubtract);
        e.op(aSetMember);
        expect(";");
        return true;
    }

    // The loosest-binding level; each level below parses its operands with the next tighter one.
    // Assignment is no expression here, so "a = b = 1;" fails at the second "=", where
    // assignable() expects the semicolon.
    void expression(Emitter& e) { logicalOr(e); }

    void logicalOr(Emitter& e)
    {
        logicalAnd(e);
        while (accept("||")) {
            const int end = e.newLabel();
            // aIf consumes the copy. If the left value is true it remains as the result and the
            // right side is skipped; otherwise it is popped and the right value takes its place.
            // Either path leaves one value.
            e.op(aPushDuplicate);
            e.branch(aIf, end);
            e.op(aPop);
            logicalAnd(e);
            e.place(end);
        }
    }

    void logicalAnd(Emitter& e)
    {
        bitOr(e);
        while (accept("&&")) {
            const int end = e.newLabel();
            // The reverse of logicalOr(): the negated copy makes the branch leave when the left
            // value is false, with that value as the result.
            e.op(aPushDuplicate);
            e.op(aNot);
            e.branch(aIf, end);
            e.op(aPop);
            bitOr(e);
            e.place(end);
        }
    }

    void bitOr(Emitter& e)
    {
        bitAnd(e);
        while (isPunct("|") && !isPunct("||")) {
            ++at;
            bitAnd(e);
            e.op(aBitOr);
        }
    }

    void bitAnd(Emitter& e)
    {
        // Equality binds tighter than "&", so "a & b == c" means "a & (b == c)".
        equality(e);
        while (isPunct("&")) {
            ++at;
            equality(e);
            e.op(aBitAnd);
        }
    }

    void equality(Emitter& e)
    {
        relational(e);
        for (;;) {
            if (accept("===")) {
                relational(e);
                e.op(aStrictEquals);
            } else if (accept("!==")) {
                relational(e);
                e.op(aStrictEquals);
                e.op(aNot);
            } else if (accept("==")) {
                relational(e);
                e.op(aEquals2);
            } else if (accept("!=")) {
                relational(e);
                e.op(aEquals2);
                e.op(aNot);
            } else {
                return;
            }
        }
    }

    void relational(Emitter& e)
    {
        shift(e);
        for (;;) {
            if (accept("<=")) {
                shift(e);
                // There is no action for "<=" in the table, so it is the negation of greater: for
                // 3 <= 3, 3 > 3 is false and the result true. ">=" negates less in the same way.
                e.op(aGreater);
                e.op(aNot);
            } else if (accept(">=")) {
                shift(e);
                e.op(aLess2);
                e.op(aNot);
            } else if (accept("<")) {
                shift(e);
                e.op(aLess2);
            } else if (accept(">")) {
                shift(e);
                e.op(aGreater);
            } else {
                return;
            }
        }
    }

    void shift(Emitter& e)
    {
        additive(e);
        for (;;) {
            if (accept(">>")) {
                additive(e);
                e.op(aBitRShift);
            } else if (accept("<<")) {
                additive(e);
                e.op(aBitLShift);
            } else {
                return;
            }
        }
    }

    void additive(Emitter& e)
    {
        // Tighter operators emit first: "1 + 2 * 3" pushes 1, 2 and 3, multiplies to 6 and then
        // adds to 7. The loop makes equal operators group to the left, so "8 - 3 - 2" gives 3.
        multiplicative(e);
        for (;;) {
            if (accept("+")) {
                multiplicative(e);
                e.op(aAdd2);
            } else if (accept("-")) {
                multiplicative(e);
                e.op(aSubtract);
            } else {
                return;
            }
        }
    }

    void multiplicative(Emitter& e)
    {
        unary(e);
        for (;;) {
            if (accept("*")) {
                unary(e);
                e.op(aMultiply);
            } else if (accept("/")) {
                unary(e);
                e.op(aDivide);
            } else if (accept("%")) {
                unary(e);
                e.op(aModulo);
            } else {
                return;
            }
        }
    }

    void unary(Emitter& e)
    {
        if (accept("!")) {
            unary(e);
            e.op(aNot);
        } else if (accept("-")) {
            // Negation is a subtraction from zero, and the 0 must be pushed before the operand:
            // "-5" runs as 0 - 5.
            e.pushInt(0);
            unary(e);
            e.op(aSubtract);
        } else {
            postfix(e);
        }
    }

    // Arguments pushed last first, then their count; the "(" is already read.
    void arguments(Emitter& e)
    {
        // Each argument is compiled into a piece of its own, because the source gives them first
        // to last while the stack needs the first on top. As a result, the last argument is also
        // evaluated first at run time.
        QVector<QByteArray> codes;
        if (!accept(")")) {
            do {
                Emitter a;
                expression(a);
                codes.append(a.finish());
            } while (accept(","));
            expect(")");
        }
        for (int i = codes.size() - 1; i >= 0; --i)
            e.code += codes[i];
        e.pushInt(codes.size());
    }

    void postfix(Emitter& e) { e.code += chain(-1); }

    // A primary value and its member accesses, indexes and calls, up to the token at index end
    // (-1: as far as they go). The code is built in pieces because a call needs its arguments on
    // the stack before the object and the method name.
    QByteArray chain(int end)
    {
        QByteArray base;
        // A name directly followed by "(" is called by name with aCallFunction, without reading it
        // as a variable first. "function" and "new" also stand before a parenthesis or name but
        // belong to primary().
        if (peek().kind == Token::Name && isPunct("(", 1) && peek().text != "function" && peek().text != "new") {
            const QByteArray function = name();
            expect("(");
            Emitter call;
            arguments(call);
            call.pushString(function);
            call.op(aCallFunction);
            base = call.finish();
        } else {
            Emitter p;
            primary(p);
            base = p.finish();
        }
        QByteArray member;
        bool hasMember = false;
        // The latest member step is held back until the next token shows whether it is read or
        // called. flush() turns it into a read when another step follows or the chain ends.
        const auto flush = [&] {
            if (hasMember)
                base += member + char(aGetMember);
            hasMember = false;
        };
        while ((end < 0 || at < end) && (isPunct(".") || isPunct("[") || isPunct("("))) {
            if (accept(".")) {
                flush();
                Emitter m;
                m.pushString(name());
                member = m.finish();
                hasMember = true;
            } else if (accept("[")) {
                flush();
                Emitter m;
                expression(m);
                expect("]");
                member = m.finish();
                hasMember = true;
            } else {
                expect("(");
                Emitter call;
                arguments(call);
                // For "a.b.f(x)" base holds the code reading a.b and member the push of "f", so
                // the result is x, the count 1, a.b, "f" and aCallMethod. That call then becomes
                // the base for further steps.
                call.code += base;
                if (hasMember)
                    call.code += member;
                else
                    call.pushUndefined();  // no method name: the value itself is called
                call.op(aCallMethod);
                base = call.finish();
                hasMember = false;
            }
        }
        flush();
        return base;
    }

    void primary(Emitter& e)
    {
        // k refers to the token itself in the list, so it still names this token after at has
        // moved on.
        const Token& k = peek();
        if (k.kind == Token::Number) {
            ++at;
            e.pushInt(k.number);
            return;
        }
        if (k.kind == Token::String) {
            ++at;
            e.pushString(k.text);
            return;
        }
        if (accept("(")) {
            expression(e);
            expect(")");
            return;
        }
        if (accept("{")) {
            int count = 0;
            if (!accept("}")) {
                do {
                    // Keys may be quoted or bare names; both are pushed as strings, never read as
                    // variables. Pairs stay in source order, unlike array elements.
                    if (peek().kind == Token::String)
                        e.pushString(t[at++].text);
                    else
                        e.pushString(name());
                    expect(":");
                    expression(e);
                    ++count;
                } while (accept(","));
                expect("}");
            }
            e.pushInt(count);
            e.op(aInitObject);
            return;
        }
        if (accept("[")) {
            QVector<QByteArray> codes;
            if (!accept("]")) {
                do {
                    Emitter a;
                    expression(a);
                    codes.append(a.finish());
                } while (accept(","));
                expect("]");
            }
            // Last element first, as for arguments, so that the first one lies on top under the
            // count.
            for (int i = codes.size() - 1; i >= 0; --i)
                e.code += codes[i];
            e.pushInt(codes.size());
            e.op(aInitArray);
            return;
        }
        if (k.kind != Token::Name)
            fail("unexpected \"" + k.text.toStdString() + "\"");
        ++at;
        if (k.text == "true" || k.text == "false") {
            e.pushBool(k.text == "true");
        } else if (k.text == "null") {
            e.pushNull();
        } else if (k.text == "undefined") {
            e.pushUndefined();
        } else if (k.text == "function") {
            function(e);
        } else if (k.text == "new") {
            // new Name(args) or new a.b.Name(args)
            QVector<QByteArray> path{name()};
            while (accept("."))
                path.append(name());
            expect("(");
            // The arguments come before the constructor's path: "new a.b.C(x)" pushes x and 1,
            // reads a, then its member b, and ends with "C" for aNewMethod.
            arguments(e);
            if (path.size() == 1) {
                e.pushString(path[0]);
                e.op(aNewObject);
            } else {
                e.pushString(path[0]);
                e.op(aGetVariable);
                // Reads the steps between the first and the last name; a path of two names has
                // none.
                for (int i = 1; i + 1 < path.size(); ++i) {
                    e.pushString(path[i]);
                    e.op(aGetMember);
                }
                e.pushString(path.last());
                e.op(aNewMethod);
            }
        } else {
            e.pushString(k.text);
            e.op(aGetVariable);
        }
    }

    void function(Emitter& e)
    {
        // Only functions without a name are accepted: in "function f()" the name stands where the
        // parenthesis is required.
        expect("(");
        QVector<QByteArray> params;
        if (!accept(")")) {
            do
                params.append(name());
            while (accept(","));
            expect(")");
        }
        expect("{");
        // A fresh Emitter gives the body its own labels and an empty loopEnds, so break cannot
        // leave a loop around the function.
        Emitter body;
        while (!accept("}")) {
            if (peek().kind == Token::EndOfInput)
                fail("unterminated function");
            statement(body);
        }
        const QByteArray code = body.finish();
        // The body's length is written as an unsigned 16-bit field below.
        if (code.size() > 0xFFFF)
            fail("function too long");
        QByteArray payload(1, 0);  // anonymous
        payload += le16(params.size());
        for (const QByteArray& p : params)
            payload += p + char(0);
        payload += le16(code.size());
        // The record's own length covers just this header; the body follows it as plain code,
        // measured by the size field that ends the payload.
        e.record(aDefineFunction, payload);
        e.code += code;
    }
};

} // namespace

// Returns an empty array on failure and then writes the message to error, which must not be null
// in that case. Success always gives at least the end action, so an empty source yields one zero
// byte; error is left untouched then.
QByteArray compile(const QByteArray& source, QString* error)
{
    try {
        const QVector<Token> tokens = tokenize(source);
        Parser parser(tokens);
        return parser.program();
    } catch (const Failure& f) {
        *error = QString::fromStdString(f.what());
        return QByteArray();
    }
}

} // namespace As2Compiler
