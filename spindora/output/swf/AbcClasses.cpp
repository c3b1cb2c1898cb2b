// The class generators of AbcFile: a class with its script, initialisers and constructor, as the
// asset repository adds one per embedded asset.
#include "spindora/output/swf/AbcFile.h"

namespace {

constexpr int classProtectedNs = 0x08;

// AVM2 opcodes the generated code uses.
constexpr char opGetLocal0 = char(0xD0);
constexpr char opGetLocal = char(0x62);
constexpr char opPushScope = char(0x30);
constexpr char opPopScope = char(0x1D);
constexpr char opGetScopeObject = char(0x65);
constexpr char opFindPropStrict = char(0x5D);
constexpr char opGetLex = char(0x60);
constexpr char opNewClass = char(0x58);
constexpr char opInitProperty = char(0x68);
constexpr char opConstructSuper = char(0x49);
constexpr char opReturnVoid = char(0x47);

// Local 2 becomes the single byte D2, local 5 the two bytes 62 05. Where char is signed the sum is
// a negative number, and the cast brings it back to the wanted byte.
void appendGetLocal(QByteArray& code, int index)
{
    // The one-byte forms exist for the locals 0 to 3.
    if (index <= 3) {
        code.append(char(opGetLocal0 + index));
    } else {
        code.append(opGetLocal);
        code.append(encodeU30(uint32_t(index)));
    }
}

} // namespace

// Returns the index of the new class, or -1 with m_error set. superChain lists the superclasses
// from the root down, the direct superclass last. The steps up to superName only look things up,
// so a refusal leaves the tables as they were.
int AbcFile::addClass(const QByteArray& className, const QStringList& paramTypes, const QStringList& superChain)
{
    // Everything the class refers to must be in the block before anything is added to it.
    const int pkg = findNamespace(PackageNamespace, QByteArray());
    if (pkg < 1) {
        m_error = QStringLiteral("The code has no package namespace \"\"");
        return -1;
    }
    if (superChain.isEmpty()) {
        m_error = QStringLiteral("The class \"%1\" has no superclass").arg(QString::fromUtf8(className));
        return -1;
    }
    QVector<int> parameterTypes;
    // Both lists go through the same check, and the pointer tells which one is at hand. Parameter
    // types are kept as indices; the chain is looked up again by name in addScriptInitBody().
    for (const QStringList* list : {&paramTypes, &superChain}) {
        for (const QString& type : *list) {
            const int q = findQName(type.toUtf8());
            if (q < 1) {
                m_error = QStringLiteral("The code has no type \"%1\" for the class \"%2\"").arg(type, QString::fromUtf8(className));
                return -1;
            }
            if (list == &paramTypes)
                parameterTypes.append(q);
        }
    }
    const int superName = findQName(superChain.last().toUtf8());

    const int s = findOrAddString(className);
    if (multinames.isEmpty())
        multinames.append(AbcMultiname());
    AbcMultiname qname;
    qname.kind = QName;
    qname.name = s;
    qname.ns = pkg;
    multinames.append(qname);
    const int qn = multinames.size() - 1;
    // addMultiname() gives -1 when no namespace set holds the package namespace alone. That is no
    // failure here, since addScriptInitBody() has a second form for it, so the message it left is
    // cleared next.
    const int lookup = addMultiname(s);
    m_error.clear();

    const int scriptInit = addEmptyMethod();
    const int classInit = addEmptyMethod();
    AbcMethodInfo constructor;
    constructor.paramTypes = parameterTypes;
    methods.append(constructor);
    const int ctor = methods.size() - 1;

    // The protected namespace carries the class's own name. The flag classProtectedNs has to go
    // with it, because serialize() writes protectedNs only under that flag.
    namespaces.append(AbcNamespace{ProtectedNamespace, s});
    const int prot = namespaces.size() - 1;

    AbcClassInfo info;
    info.name = qn;
    info.superName = superName;
    info.flags = classProtectedNs;
    info.protectedNs = prot;
    info.iinit = ctor;
    info.cinit = classInit;
    classes.append(info);
    const int c = classes.size() - 1;

    AbcTrait trait;
    trait.name = qn;
    trait.kind = AbcTrait::Class;
    trait.classIndex = c;
    AbcScriptInfo script;
    script.init = scriptInit;
    script.traits.append(trait);
    scripts.append(script);

    addScriptInitBody(scriptInit, lookup, c, qn, superChain);
    addClassInitBody(classInit);
    addConstructorBody(ctor, parameterTypes.size());
    return c;
}

int AbcFile::addBitmapDataClass(const QByteArray& className)
{
    return addClass(className, {QStringLiteral("Number"), QStringLiteral("Number")},
                    {QStringLiteral("Object"), QStringLiteral("BitmapData")});
}

int AbcFile::addSoundClass(const QByteArray& className)
{
    return addClass(className, {}, {QStringLiteral("Object"), QStringLiteral("EventDispatcher"), QStringLiteral("Sound")});
}

int AbcFile::addByteArrayAssetClass(const QByteArray& className)
{
    return addClass(className, {}, {QStringLiteral("Object"), QStringLiteral("ByteArray"), QStringLiteral("ByteArrayAsset")});
}

// With a chain of 3 the code pushes 4 scopes, which on the initial depth of 5 makes 9, within the
// declared 10. The operand stack holds at most the target object and one class.
void AbcFile::addScriptInitBody(int method, int lookupName, int classIndex, int classQName, const QStringList& superChain)
{
    AbcMethodBody body;
    body.method = method;
    body.maxStack = 4;
    body.localCount = 1;
    body.initScopeDepth = 5;
    body.maxScopeDepth = superChain.size() + 7;
    QByteArray& code = body.code;
    code.append(opGetLocal0);
    code.append(opPushScope);
    // Without a multiname to search for, getscopeobject 0 takes the script's own object, pushed
    // just before, as the one to receive the class.
    if (lookupName < 1) {
        code.append(opGetScopeObject);
        code.append('\0');
    } else {
        code.append(opFindPropStrict);
        code.append(encodeU30(uint32_t(lookupName)));
    }
    // newclass keeps the scope stack of that moment for the new class, so the superclasses must be
    // on it, root first.
    for (const QString& type : superChain) {
        code.append(opGetLex);
        code.append(encodeU30(uint32_t(findQName(type.toUtf8()))));
        code.append(opPushScope);
    }
    // pushscope took the superclass off the operand stack, so it is fetched once more as the base
    // that newclass expects there.
    code.append(opGetLex);
    code.append(encodeU30(uint32_t(findQName(superChain.last().toUtf8()))));
    code.append(opNewClass);
    code.append(encodeU30(uint32_t(classIndex)));
    // One popscope for each superclass pushed above. The target object and the new class stay on
    // the operand stack for initproperty.
    code.append(QByteArray(superChain.size(), opPopScope));
    code.append(opInitProperty);
    code.append(encodeU30(uint32_t(classQName)));
    code.append(opReturnVoid);
    methodBodies.append(body);
}

void AbcFile::addClassInitBody(int method)
{
    AbcMethodBody body;
    body.method = method;
    body.maxStack = 4;
    body.localCount = 1;
    body.initScopeDepth = 4;
    body.maxScopeDepth = 5;
    // The empty QByteArray in front makes each + append a byte; char + char would add the numbers.
    body.code = QByteArray() + opGetLocal0 + opPushScope + opReturnVoid;
    methodBodies.append(body);
}

void AbcFile::addConstructorBody(int method, int parameterCount)
{
    AbcMethodBody body;
    body.method = method;
    body.maxStack = parameterCount + 3;
    body.localCount = parameterCount + 1;
    body.initScopeDepth = 5;
    body.maxScopeDepth = 7;
    QByteArray& code = body.code;
    code.append(opGetLocal0);
    code.append(opPushScope);
    // constructsuper takes the object and then its arguments, so local 0 comes first. Four
    // parameters give D0 D1 D2 D3 62 04, five values within a maxStack of 7.
    for (int i = 0; i <= parameterCount; ++i)
        appendGetLocal(code, i);
    code.append(opConstructSuper);
    code.append(encodeU30(uint32_t(parameterCount)));
    code.append(opReturnVoid);
    methodBodies.append(body);
}
