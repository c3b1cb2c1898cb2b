// The ActionScript 3 byte code of one DoABC tag (the ABC block of the AVM2 format): the constant
// pool, methods, metadata, classes, scripts and method bodies, parsed into records, edited and
// written back. The Flash outputs use it to replace placeholder string constants of a template's
// code and to add the classes and method code that embed an output's assets.
//
// A block of version 46.16 is written back byte for byte as it was read (metadata included) as
// long as nothing was edited and its integers were encoded in their shortest form; every written
// block has version 46.16. A block the model cannot represent is refused by parse(), never carried
// half understood: a truncated block, an index out of range, an unknown multiname or trait kind,
// another major version. Edits that cannot find what they need refuse too, with a message naming
// what was missing, so that no invalid index ever reaches the byte code.
//
// Strings are raw bytes, never decoded; ABC text is UTF-8, so callers pass UTF-8.
// One AbcFile serves one operation on one thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct AbcNamespace {
    int kind = 0;  // 22 PackageNamespace, 24 ProtectedNamespace, ...
    int name = 0;  // string index
};

// The fields used per kind: QName and QNameA (7, 13): ns, name; RTQName and RTQNameA (15, 16):
// name; RTQNameL and RTQNameLA (17, 18): none; Multiname and MultinameA (9, 14): name, nsSet;
// MultinameL and MultinameLA (27, 28): nsSet; TypeName (29): name holds the generic type,
// parameters its parameter types (ns and nsSet mirror the count and the first parameter).
struct AbcMultiname {
    int kind = 0;
    int name = 0;
    int ns = 0;
    int nsSet = 0;
    QVector<int> parameters;
};

struct AbcOptionDetail {
    int kind = 0;   // the value kind byte
    int value = 0;  // pool index
};

struct AbcMethodInfo {
    int returnType = 0;
    QVector<int> paramTypes;
    int name = 0;
    int flags = 0;
    QVector<AbcOptionDetail> options;
    QVector<int> paramNames;  // empty or one per parameter
};

// One metadata entry: its name and its key-value pairs (string indices; a key of 0 is a value
// without a key). Blocks store all keys of an entry first, then all values.
struct AbcMetadata {
    int name = 0;
    QVector<int> keys;
    QVector<int> values;
};

struct AbcTrait {
    enum Kind { Slot = 0, Method = 1, Getter = 2, Setter = 3, Class = 4, Function = 5, Const = 6 };
    int name = 0;        // multiname index
    int kind = 0;        // low 4 bits of the kind byte
    int attributes = 0;  // high 4 bits: 0x1 final, 0x2 override, 0x4 metadata present
    int slotId = 0;
    int typeName = 0;
    int valueIndex = 0;
    int valueKind = 0;
    int classIndex = 0;
    int functionIndex = 0;
    int dispId = 0;
    int methodIndex = 0;
    QVector<int> metadata;  // metadata indices, present when attributes has 0x4
};

// A class's instance info and class info in one record.
struct AbcClassInfo {
    int name = 0;
    int superName = 0;
    int flags = 0;
    int protectedNs = 0;  // present when flags has 0x08
    QVector<int> interfaces;
    int iinit = 0;
    int cinit = 0;
    QVector<AbcTrait> instanceTraits;
    QVector<AbcTrait> classTraits;
};

struct AbcScriptInfo {
    int init = 0;
    QVector<AbcTrait> traits;
};

struct AbcExceptionInfo {
    int from = 0;
    int to = 0;
    int target = 0;
    int excType = 0;
    int varName = 0;
};

struct AbcMethodBody {
    int method = 0;
    int maxStack = 0;
    int localCount = 0;
    int initScopeDepth = 0;
    int maxScopeDepth = 0;
    QByteArray code;
    QVector<AbcExceptionInfo> exceptions;
    QVector<AbcTrait> traits;
};

class AbcFile {
public:
    enum MultinameKind {
        QName = 0x07, QNameA = 0x0D, RTQName = 0x0F, RTQNameA = 0x10, RTQNameL = 0x11, RTQNameLA = 0x12,
        Multiname = 0x09, MultinameA = 0x0E, MultinameL = 0x1B, MultinameLA = 0x1C, TypeName = 0x1D,
    };
    enum NamespaceKind { PackageNamespace = 0x16, ProtectedNamespace = 0x18 };

    // Reads a whole DoABC tag body (flags, name, block). False when the block cannot be
    // represented; errorString() says why and the fields are left empty.
    bool parse(const QByteArray& tagBody);
    // The DoABC tag body of the model, version 46.16.
    QByteArray serialize();
    QString errorString() const { return m_error; }

    // Lookups; texts are compared byte for byte. -1 when nothing matches.
    // The string index of text, appended when missing (the empty text finds entry 0).
    int findOrAddString(const QByteArray& text);
    // The last QName multiname whose local name is text, in any namespace.
    int findQName(const QByteArray& text) const;
    // The first namespace of that kind named text.
    int findNamespace(int kind, const QByteArray& text) const;
    // The first namespace set holding ns alone.
    int findNamespaceSet(int ns) const;

    // Edits. Each returns false, with errorString() naming what was not found, when it changed
    // nothing.
    // Replaces the first string constant equal to oldText.
    bool renameString(const QByteArray& oldText, const QByteArray& newText);
    // Appends a method info without parameters; returns its index.
    int addEmptyMethod();
    // Appends a Multiname of that name in the set holding only the package namespace "";
    // -1 when the block has no such set.
    int addMultiname(int nameIndex);
    // Replaces the code of the instance method methodName of the class className; the body's
    // limits stay. False when the class, the method or its body is missing.
    bool setMethodCode(const QByteArray& className, const QByteArray& methodName, const QByteArray& code);

    // Class generation (AbcClasses.cpp): a class named name, deriving from the last entry of
    // superChain (the whole chain from Object), whose constructor takes paramTypes and passes
    // them on to its superclass. Returns the class index, or -1 (and nothing is added) when a
    // type of paramTypes or superChain or the package namespace is missing from the block.
    int addClass(const QByteArray& className, const QStringList& paramTypes, const QStringList& superChain);
    int addBitmapDataClass(const QByteArray& className);
    int addSoundClass(const QByteArray& className);
    int addByteArrayAssetClass(const QByteArray& className);
    void addScriptInitBody(int method, int lookupName, int classIndex, int classQName, const QStringList& superChain);
    void addClassInitBody(int method);
    void addConstructorBody(int method, int parameterCount);

    uint32_t flags = 0;
    QByteArray name;
    int minorVersion = 16;  // as read; serialize() always writes 46.16
    int majorVersion = 46;

    QVector<int> ints;
    QVector<int> uints;
    QVector<double> doubles;
    QVector<QByteArray> strings;
    QVector<AbcNamespace> namespaces;
    QVector<QVector<int>> namespaceSets;
    QVector<AbcMultiname> multinames;
    QVector<AbcMethodInfo> methods;
    QVector<AbcMetadata> metadata;
    QVector<AbcClassInfo> classes;
    QVector<AbcScriptInfo> scripts;
    QVector<AbcMethodBody> methodBodies;

private:
    bool checkIndices();
    bool fail(const QString& message);

    QString m_error;
};

// value as an unsigned 32-bit number in the u30 encoding of ABC: 7 bits a byte, least
// significant first, at most 5 bytes (so -1 takes 5).
QByteArray encodeU30(uint32_t value);
