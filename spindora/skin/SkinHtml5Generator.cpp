/*
 * Turns a skin's element tree into the JavaScript source of a player skin and writes the images
 * collected for it. A recursive walk appends script lines to shared lists such as code, initCode
 * and timerCode, and generate then wraps these lists into one constructor function. Hotspot
 * templates go through the same walk and the same lists, so the main skin's lines must be taken
 * out before the templates are processed. hotspotMode tells the walk and the text conversion which
 * of the two is being generated. Images are written separately, and a skin can be copied so that
 * the renaming done during generation lands on the copy.
 */
#include "spindora/skin/SkinHtml5Generator.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/outputbase/SkinTextParser.h"
#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinHtml5Internal.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/SkinLogging.h"
#include "spindora/skin/SkinScriptCode.h"
#include "spindora/skin/SkinTextHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <queue>

using namespace SkinHtml5Code;

namespace {

// A file name for a comment line: Latin-1, and no line break that would end the comment.
QString commentText(const QString& text)
{
    QString line = QString::fromLatin1(text.toLatin1());
    // Each control character below 32 becomes one blank, so "a", newline, "b" turns into "a b" and
    // the length stays the same.
    for (QChar& c : line)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return line;
}

} // namespace

SkinHtml5Generator::SkinHtml5Generator(const QString& folder)
{
    imageFolder = QDir::fromNativeSeparators(folder);
    // imagePath inserts its own slash, so a folder given as "images/" is stored as "images". Only
    // one trailing slash is removed.
    if (imageFolder.endsWith(QLatin1Char('/')))
        imageFolder.chop(1);
}

void SkinHtml5Generator::report(const QString& problem)
{
    // noquote prints the message as it is, without the quotes and escapes that QDebug adds to a
    // QString.
    qCWarning(lcSkin).noquote() << problem;
    m_problems.append(problem);
}

QString SkinHtml5Generator::conv(const QString& text) const
{
    // The result depends on hotspotMode at the time of the call, so the mode must be set before
    // any element is generated. Text converted in the wrong mode would be meant for the other
    // script class.
    return hotspotMode == 1 ? hotspotTextToScriptExpression(text) : textToScriptExpression(text);
}

QString SkinHtml5Generator::htmlConv(const QString& text) const
{
    return hotspotMode == 1 ? hotspotTextToScriptExpression(text, SkinTextTarget::Html)
                            : textToScriptExpression(text, SkinTextTarget::Html);
}

QString SkinHtml5Generator::imagePath(const SkinElement* element, const QString& suffix,
                                      const QString& extension) const
{
    // The parts are joined as they stand, so the extension must bring its own dot: folder
    // "images", code name "btn", suffix "_o" and extension ".png" give "images/btn_o.png". The
    // path follows the code name, so it changes when the element is renamed.
    return imageFolder + QLatin1Char('/') + element->codeName() + suffix + extension;
}

// ------------------------------------------------------------------------------------------------
// The whole script

void SkinHtml5Generator::generateElement(SkinElement* element, SkinElement* top, bool skipSelf)
{
    // The skin's root is passed with skipSelf because the player's divSkin takes its place. A
    // hotspot template is passed without it, so its own element code is generated too.
    if (!skipSelf) {
        buildElement(element);
        generateEvents(element, top);
        appendModifierCode(element);
    }
    // A child's whole subtree is generated before the line that attaches the child, so an element
    // is complete when it is appended. A skipped child takes its descendants with it, and hotspots
    // are left to generateHotspotClass.
    for (SkinElement* child : element->children()) {
        if (child->notInHTML5() || dynamic_cast<SkinElementHotspot*>(child))
            continue;
        generateElement(child, top, false);
        // Direct children of the top element hang on divSkin in the main skin and on this.__div in
        // a hotspot template. Deeper ones use their parent's code name: parent "a" and child "b"
        // give this._a.appendChild(this._b).
        if (element == top && hotspotMode == 0)
            code << fill(QStringLiteral("this.divSkin.appendChild(this._%1);"), {child->codeName()});
        else if (element == top)
            code << fill(QStringLiteral("this.__div.appendChild(this._%1);"), {child->codeName()});
        else
            code << fill(QStringLiteral("this._%1.appendChild(this._%2);"), {element->codeName(), child->codeName()});
    }
}

QStringList SkinHtml5Generator::generateHotspotClass(Skin* skin)
{
    // The queue makes this a breadth-first search, so templates nearer the root come first. That
    // order matters, because the last template found becomes the fallback branch below.
    QVector<SkinElement*> templates;
    std::queue<SkinElement*> queue;
    queue.push(skin->rootElement());
    while (!queue.empty()) {
        SkinElement* element = queue.front();
        queue.pop();
        // The children are not queued, so an excluded element hides every hotspot beneath it.
        if (element->notInHTML5())
            continue;
        // The search does not go below a hotspot, so a hotspot nested in another one does not
        // become a template of its own.
        if (dynamic_cast<SkinElementHotspot*>(element)) {
            templates.append(element);
            continue;
        }
        for (SkinElement* child : element->children())
            queue.push(child);
    }
    // Without templates the script gets neither SkinHotspotClass nor addSkinHotspot, and the
    // shared lists stay as they are.
    if (templates.isEmpty())
        return {};
    QStringList body;
    // These lines stand before the branches and so run for each template. The container div has to
    // exist before the branch code works on this.__div, and findElements hands the search on to
    // the skin.
    body << QStringLiteral("this.__div=document.createElement('div');")
         << QStringLiteral("this.__div.setAttribute('style','position:absolute; left:0px;top:0px;visibility: inherit;');")
         << QString() << QStringLiteral("this.findElements=function(id,regex) {")
         << QStringLiteral("\treturn me.skin.findElements(id,regex);") << QStringLiteral("}") << QString();
    // The templates become one if/else chain on hotspot.skinid. With templates "a", "b" and "c"
    // the script reads: if 'a' {...} else if 'b' {...} else {...}. The last one carries no test,
    // so a hotspot with an unknown skinid gets that template, and a single template becomes a
    // plain block.
    const int count = templates.size();
    for (int k = 0; k < count; ++k) {
        SkinElement* hotspot = templates.at(k);
        // Must be set before generateElement, as it selects both the text conversion and the
        // append target. generate sets it back to 0 when it starts.
        hotspotMode = 1;
        // The lists still hold lines of the main skin or of the previous template. Without
        // clearing them, those lines would be repeated inside this branch.
        code.clear();
        initCode.clear();
        timerCode.clear();
        viewerInitCode.clear();
        loadedCode.clear();
        reLoadedCode.clear();
        enterFullscreenCode.clear();
        exitFullscreenCode.clear();
        // The generated names are "this._" plus the code name, so "_div" yields this.__div, the
        // container created at the start of the class body.
        hotspot->setCodeName(QStringLiteral("_div"));
        generateElement(hotspot, hotspot, false);
        QStringList branch;
        // Closes the block of the previous template; the block of the last one is closed at the
        // end of its own turn.
        if (k > 0)
            branch << QStringLiteral("} else");
        if (k == count - 1)
            branch << QStringLiteral("{");
        else
            branch << QStringLiteral("if (hotspot.skinid=='") + escapeSingleQuoted(hotspot->id()) + QStringLiteral("') {");
        branch += indentLines(code);
        branch += indentLines(initCode);
        // The cast holds because only elements that passed the dynamic_cast to SkinElementHotspot
        // were put into the list.
        const auto* kind = static_cast<SkinElementHotspot*>(hotspot);
        if (kind->distort()) {
            branch += indentLines({QStringLiteral("this.twUse3d=true;")});
            branch += indentLines({QStringLiteral("this.tw3dDistance=%1;").arg(scriptNumber(kind->distortDistance()))});
        }
        // The timer function schedules its next run in 10 ms and then does its work; the call
        // after it starts the loop. A template without timer code gets no timer at all. The
        // callback goes through me because this would not be the hotspot inside setTimeout.
        if (!timerCode.isEmpty()) {
            branch << QStringLiteral("\tthis.hotspotTimerEvent=function() {")
                   << QStringLiteral("\t\tsetTimeout(function() { me.hotspotTimerEvent(); }, 10);");
            branch += indentLines(indentLines(timerCode));
            branch << QStringLiteral("\t}") << QStringLiteral("\tthis.hotspotTimerEvent();");
        }
        if (k == count - 1)
            branch << QStringLiteral("}");
        body += branch;
    }
    QStringList result;
    // The class declares its own me, which hides the skin's me within it. In the code above, me
    // therefore means the hotspot object, and the skin is reached through me.skin.
    result << QStringLiteral("\tfunction SkinHotspotClass(skinObj,hotspot) {") << QStringLiteral("\t\tvar me=this;")
           << QStringLiteral("\t\tvar flag=false;") << QStringLiteral("\t\tthis.player=skinObj.player;")
           << QStringLiteral("\t\tthis.skin=skinObj;") << QStringLiteral("\t\tthis.hotspot=hotspot;")
           << QStringLiteral("\t\tthis.elementMouseDown=new Array();")
           << QStringLiteral("\t\tthis.elementMouseOver=new Array();");
    result += indentLines(indentLines(body));
    // Here me is the variable of the enclosing skin function, so the skin itself is passed as
    // skinObj.
    result << QStringLiteral("\t};") << QStringLiteral("\tthis.addSkinHotspot=function(hotspot) {")
           << QStringLiteral("\t\treturn new SkinHotspotClass(me,hotspot);") << QStringLiteral("\t}");
    return result;
}

QStringList SkinHtml5Generator::generate(Skin* skin)
{
    // The shared lists are not cleared here, so they must be empty on entry.
    hotspotMode = 0;
    SkinElement* root = skin->rootElement();
    root->setCodeName(QStringLiteral("rootElement"));
    // Fills the lists that everything below reads, so it has to come first.
    generateElement(root, root, true);

    QStringList b;
    // For base '?' the folder is cut from the address of a script containing 'skin.js':
    // "a/b/skin.js" gives "a/b/". Any other non-empty base is used unchanged and must end with its
    // own slash, since paths are simply added to it. The prefix loop keeps the unprefixed names
    // unless the browser knows a prefixed transform; 'Webkit' then gives '-webkit-' and
    // 'WebkitTransform'.
    b << QStringLiteral("var me=this;") << QStringLiteral("var flag=false;") << QStringLiteral("var nodeMarker=new Array();")
      << QStringLiteral("var activeNodeMarker=new Array();") << QStringLiteral("this.player=player;")
      << QStringLiteral("this.player.skinObj=this;") << QStringLiteral("this.divSkin=player.divSkin;")
      << QStringLiteral("var basePath=\"\";") << QStringLiteral("// auto detect base path")
      << QStringLiteral("if (base=='?') {") << QStringLiteral("\tvar scripts = document.getElementsByTagName('script');")
      << QStringLiteral("\tfor(var i=0;i<scripts.length;i++) {") << QStringLiteral("\t\tvar src=scripts[i].src;")
      << QStringLiteral("\t\tif (src.indexOf('skin.js')>=0) {") << QStringLiteral("\t\t\tvar p=src.lastIndexOf('/');")
      << QStringLiteral("\t\t\tif (p>=0) {") << QStringLiteral("\t\t\t\tbasePath=src.substr(0,p+1);")
      << QStringLiteral("\t\t\t}") << QStringLiteral("\t\t}") << QStringLiteral("\t}") << QStringLiteral("} else")
      << QStringLiteral("if (base) {") << QStringLiteral("\tbasePath=base;") << QStringLiteral("}")
      << QStringLiteral("this.elementMouseDown=new Array();") << QStringLiteral("this.elementMouseOver=new Array();")
      << QStringLiteral("var cssPrefix='';") << QStringLiteral("var domTransition='transition';")
      << QStringLiteral("var domTransform='transform';") << QStringLiteral("var prefixes='Webkit,Moz,O,ms,Ms'.split(',');")
      << QStringLiteral("var i;") << QStringLiteral("for(i=0;i<prefixes.length;i++) {")
      << QStringLiteral("\tif (typeof document.body.style[prefixes[i] + 'Transform'] !== 'undefined') {")
      << QStringLiteral("\t\tcssPrefix='-' + prefixes[i].toLowerCase() + '-';")
      << QStringLiteral("\t\tdomTransition=prefixes[i] + 'Transition';")
      << QStringLiteral("\t\tdomTransform=prefixes[i] + 'Transform';") << QStringLiteral("\t}") << QStringLiteral("}")
      << QString();
    b << QStringLiteral("this.player.setMargins(%1,%2,%3,%4);")
             .arg(skin->marginLeft())
             .arg(skin->marginTop())
             .arg(skin->marginRight())
             .arg(skin->marginBottom())
      << QString();
    // An explicit stack replaces recursion. twUpdatePosition runs on an element before its
    // children are pushed, so a parent is placed before anything inside it.
    b << QStringLiteral("this.updateSize=function(startElement) {") << QStringLiteral("\tvar stack=new Array();")
      << QStringLiteral("\tstack.push(startElement);") << QStringLiteral("\twhile(stack.length>0) {")
      << QStringLiteral("\t\te=stack.pop();") << QStringLiteral("\t\tif (e.twUpdatePosition) {")
      << QStringLiteral("\t\t\te.twUpdatePosition();") << QStringLiteral("\t\t}")
      << QStringLiteral("\t\tif (e.hasChildNodes()) {") << QStringLiteral("\t\t\tfor(i=0;i<e.childNodes.length;i++) {")
      << QStringLiteral("\t\t\t\tstack.push(e.childNodes[i]);") << QStringLiteral("\t\t\t}") << QStringLiteral("\t\t}")
      << QStringLiteral("\t}") << QStringLiteral("}") << QString();
    // The order matters in CSS: with translate first, the offset is neither rotated nor scaled.
    // For rx=10, ry=0, a=90, sx=sy=2 the element still moves 10 px to the right.
    b << QStringLiteral("parameterToTransform=function(p) {")
      << QStringLiteral("\tvar hs='translate(' + p.rx + 'px,' + p.ry + 'px) rotate(' + p.a + 'deg) scale(' + p.sx + ',' + p.sy + ')';")
      << QStringLiteral("\treturn hs;") << QStringLiteral("}") << QString();
    // The pattern is compiled only for a regular-expression search: an exact id such as "a(b"
    // is no valid pattern and must not throw.
    b << QStringLiteral("this.findElements=function(id,regex) {") << QStringLiteral("\tvar r=new Array();")
      << QStringLiteral("\tvar stack=new Array();") << QStringLiteral("\tvar pat=regex?new RegExp(id,''):null;")
      << QStringLiteral("\tstack.push(me.divSkin);") << QStringLiteral("\twhile(stack.length>0) {")
      << QStringLiteral("\t\te=stack.pop();") << QStringLiteral("\t\tif (regex) {")
      << QStringLiteral("\t\t\tif (pat.test(e.twId)) r.push(e);") << QStringLiteral("\t\t} else {")
      << QStringLiteral("\t\t\tif (e.twId==id) r.push(e);") << QStringLiteral("\t\t}")
      << QStringLiteral("\t\tif (e.hasChildNodes()) {") << QStringLiteral("\t\t\tfor(i=0;i<e.childNodes.length;i++) {")
      << QStringLiteral("\t\t\t\tstack.push(e.childNodes[i]);") << QStringLiteral("\t\t\t}") << QStringLiteral("\t\t}")
      << QStringLiteral("\t}") << QStringLiteral("\treturn r;") << QStringLiteral("}") << QString();
    // The function is defined under the same condition under which addSkin calls it; the two tests
    // must stay alike.
    if (!preloadList.isEmpty()) {
        b << QStringLiteral("this.preloadImages=function() {") << QStringLiteral("\tvar preLoadImg=new Image();");
        for (const QString& path : qAsConst(preloadList))
            b << QStringLiteral("\tpreLoadImg.src=basePath + '") + escapeSingleQuoted(path) + QStringLiteral("';");
        b << QStringLiteral("}") << QString();
    }
    // initCode follows the whole of code, so its lines run when all elements of the main skin have
    // been created and attached.
    b << QStringLiteral("this.addSkin=function() {");
    b += indentLines(code);
    b += indentLines(initCode);
    if (!preloadList.isEmpty())
        b << QStringLiteral("\tthis.preloadImages();");
    // The given width and height are not used; the walk from divSkin lets each element work out
    // its own position.
    b << QStringLiteral("\tthis.divSkin.twUpdateSize=function(w,h) {") << QStringLiteral("\t\tme.updateSize(me.divSkin);")
      << QStringLiteral("\t}");
    // Each callback is written even when its list is empty, so the property exists on divSkin in
    // every generated script. The lists are read through pointers in the loop below, while they
    // still hold the main skin's lines.
    const std::pair<const char*, const QStringList*> callbacks[] = {
        {"\tthis.divSkin.twViewerInit=function() {", &viewerInitCode},
        {"\tthis.divSkin.twLoaded=function() {", &loadedCode},
        {"\tthis.divSkin.twReLoaded=function() {", &reLoadedCode},
        {"\tthis.divSkin.twLoadedLevels=function() {", &loadedLevelsCode},
        {"\tthis.divSkin.twReLoadedLevels=function() {", &reLoadedLevelsCode},
        {"\tthis.divSkin.twEnterFullscreen=function() {", &enterFullscreenCode},
        {"\tthis.divSkin.twExitFullscreen=function() {", &exitFullscreenCode},
    };
    for (const auto& callback : callbacks) {
        b << QLatin1String(callback.first);
        b += indentLines(indentLines(*callback.second));
        b << QStringLiteral("\t}");
    }
    // Starts the timer loop as the last step of addSkin, after the elements and callbacks are in
    // place.
    b << QStringLiteral("\tthis.skinTimerEvent();") << QStringLiteral("};");
    const std::pair<const char*, const QStringList*> proxies[] = {
        {"this.hotspotProxyClick=function(id) {", &hotspotProxyClickCode},
        {"this.hotspotProxyOver=function(id) {", &hotspotProxyOverCode},
        {"this.hotspotProxyOut=function(id) {", &hotspotProxyOutCode},
    };
    for (const auto& proxy : proxies) {
        b << QLatin1String(proxy.first);
        b += indentLines(*proxy.second);
        b << QStringLiteral("}");
    }
    // A marker is active when its node id equals a non-empty id or one of the current tags. Only
    // differences are applied: if A and B were active and B and C match now, A is switched back
    // and deactivated, C is switched on and activated, and B is left untouched.
    b << QStringLiteral("this.changeActiveNode=function(id) {") << QStringLiteral("\tvar newMarker=new Array();")
      << QStringLiteral("\tvar i,j;") << QStringLiteral("\tvar tags=me.player.userdata.tags;")
      << QStringLiteral("\tfor (i=0;i<nodeMarker.length;i++) {") << QStringLiteral("\t\tvar match=false;")
      << QStringLiteral("\t\tif ((nodeMarker[i].twMarkerNodeId==id) && (id!='')) match=true;")
      << QStringLiteral("\t\tfor(j=0;j<tags.length;j++) {")
      << QStringLiteral("\t\t\tif (nodeMarker[i].twMarkerNodeId==tags[j]) match=true;") << QStringLiteral("\t\t}")
      << QStringLiteral("\t\tif (match) {") << QStringLiteral("\t\t\tnewMarker.push(nodeMarker[i]);")
      << QStringLiteral("\t\t}") << QStringLiteral("\t}") << QStringLiteral("\tfor(i=0;i<activeNodeMarker.length;i++) {")
      << QStringLiteral("\t\tif (newMarker.indexOf(activeNodeMarker[i])<0) {")
      << QStringLiteral("\t\t\tif (activeNodeMarker[i].twMarkerNormal) {")
      << QStringLiteral("\t\t\t\tactiveNodeMarker[i].twMarkerNormal.style.visibility='inherit';") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t\tif (activeNodeMarker[i].twMarkerActive) {")
      << QStringLiteral("\t\t\t\tactiveNodeMarker[i].twMarkerActive.style.visibility='hidden';") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t\tif (activeNodeMarker[i].twDeactivate) {")
      << QStringLiteral("\t\t\t\tactiveNodeMarker[i].twDeactivate();") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t}") << QStringLiteral("\t}") << QStringLiteral("\tfor(i=0;i<newMarker.length;i++) {")
      << QStringLiteral("\t\tif (activeNodeMarker.indexOf(newMarker[i])<0) {")
      << QStringLiteral("\t\t\tif (newMarker[i].twMarkerNormal) {")
      << QStringLiteral("\t\t\t\tnewMarker[i].twMarkerNormal.style.visibility='hidden';") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t\tif (newMarker[i].twMarkerActive) {")
      << QStringLiteral("\t\t\t\tnewMarker[i].twMarkerActive.style.visibility='inherit';") << QStringLiteral("\t\t\t}")
      << QStringLiteral("\t\t\tif (newMarker[i].twActivate) {") << QStringLiteral("\t\t\t\tnewMarker[i].twActivate();")
      << QStringLiteral("\t\t\t}") << QStringLiteral("\t\t}") << QStringLiteral("\t}")
      << QStringLiteral("\tactiveNodeMarker=newMarker;") << QStringLiteral("}");
    // The next run is scheduled before the timer code, so an exception in that code does not stop
    // the loop. Unlike the hotspot timer it is written even without timer code, because addSkin
    // calls it unconditionally.
    b << QStringLiteral("this.skinTimerEvent=function() {")
      << QStringLiteral("\tsetTimeout(function() { me.skinTimerEvent(); }, 10);");
    b += indentLines(timerCode);
    b << QStringLiteral("};");

    // Must stay behind the assembly of b: it clears code, initCode, timerCode and several callback
    // lists and leaves hotspot lines in them.
    const QStringList hotspotClass = generateHotspotClass(skin);

    QStringList r;
    // The C locale keeps day and month names in English whatever the system language is. Only the
    // file's name goes into the header, not its folder.
    r << QStringLiteral("// Tarnwell Software - Skin") << QStringLiteral("// %1 %2/%3").arg(QStringLiteral("Rotavue"), QStringLiteral("3.0"), QStringLiteral("10616"))
      << QStringLiteral("// Filename: ") + commentText(QFileInfo(skin->fileName()).fileName())
      << QStringLiteral("// Generated ") + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd MMM d hh:mm:ss yyyy"))
      << QString() << QStringLiteral("function rotavueSkin(player,base) {");
    r += indentLines(b);
    // These lines already carry one tab, so they are not indented again like b.
    r += hotspotClass;
    // The call comes last because addSkin uses functions such as updateSize and skinTimerEvent,
    // which must be assigned by then.
    r << QStringLiteral("\tthis.addSkin();") << QStringLiteral("};");
    return r;
}

bool SkinHtml5Generator::writeImages(const QString& folder, QStringList* writtenFiles)
{
    // A failed image is reported and the loop goes on, so one bad file does not hold back the
    // others. With no images the result is true.
    bool allWritten = true;
    for (auto it = imageFiles.constBegin(); it != imageFiles.constEnd(); ++it) {
        const QString path = QDir(folder).filePath(it.key());
        const QString folderPath = QFileInfo(path).absolutePath();
        CheckedSaveFile file(path);
        // The chain stops at the first step that fails, and an image counts as written only after
        // commit.
        const bool written = QDir().mkpath(folderPath) && file.open() && file.write(it.value()) && file.commit();
        if (!written) {
            // If the file object reports no failure, the chain ended at mkpath before the file was
            // opened, so the folder is named as the reason.
            const QString reason = file.failed()
                ? file.reason()
                : tr("the folder \"%1\" cannot be created").arg(QDir::toNativeSeparators(folderPath));
            report(tr("The skin image \"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), reason));
            allWritten = false;
            continue;
        }
        // Only committed files are listed, so the list can be shorter than imageFiles. The caller
        // may pass null if it does not need it.
        if (writtenFiles)
            writtenFiles->append(path);
    }
    return allWritten;
}

std::unique_ptr<Skin> SkinHtml5Generator::copySkinForGeneration(Skin* skin)
{
    // The source skin gets its code ids before its elements are copied, so this call is not free
    // of effects on the skin passed in. The caller owns the returned copy.
    skin->prepareCodeIds();
    auto copy = std::make_unique<Skin>();
    // The elements as objects, not through the file's XML: pictures and data are shared until
    // either side changes them, so the copy encodes and decodes no picture. The version is that
    // of a written file (the actions in memory are converted already).
    copy->setVersion(1);
    copy->setGrid(skin->grid());
    // Only the root's children are copied; the new skin keeps its own root element.
    for (const SkinElement* child : skin->rootElement()->children())
        copy->rootElement()->appendChild(child->deepCopy(copy.get()));
    // These settings are carried over one by one, so a new skin property that generation reads
    // must be added here. The margins end up in setMargins and the file name in the script header.
    copy->setWidth(skin->width());
    copy->setHeight(skin->height());
    copy->setMarginLeft(skin->marginLeft());
    copy->setMarginTop(skin->marginTop());
    copy->setMarginRight(skin->marginRight());
    copy->setMarginBottom(skin->marginBottom());
    copy->setFileName(skin->fileName());
    // Runs after all children have been appended, so the copy's tree is complete when its ids are
    // prepared.
    copy->prepareCodeIds();
    return copy;
}
