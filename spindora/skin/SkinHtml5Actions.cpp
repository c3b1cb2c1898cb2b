// The behaviour code of the HTML5 skin script: modifiers, the routing of actions to events and
// handlers, and the code of player and element actions.
#include "spindora/skin/SkinHtml5Generator.h"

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

#include <QRegularExpression>

using namespace SkinHtml5Code;

// ------------------------------------------------------------------------------------------------
// Modifiers

void SkinHtml5Generator::appendModifierCode(SkinElement* element)
{
    // The factor goes in at %1 and the offset at %2. In entries 3 and 5 both sit inside the
    // cosine, so the offset there is an angle in radians, added after the degrees were converted.
    // With factor 1 and offset 0, entry 3 gives 0.5 at a pan of 60 degrees.
    static const QMap<int, QString> sources {
        {1, QStringLiteral("%1 * me.player.getPanN() + %2")},
        {2, QStringLiteral("%1 * me.player.getPanNorth() + %2")},
        {3, QStringLiteral("Math.cos(%1*me.player.getPan()*Math.PI/180.0 + %2)")},
        {4, QStringLiteral("%1 * me.player.getTilt() + %2")},
        {5, QStringLiteral("Math.cos(%1*me.player.getTilt()*Math.PI/180.0 + %2)")},
        {6, QStringLiteral("%1 * me.player.getFov() + %2")},
        {7, QStringLiteral("Math.tan(me.player.getFov()/2.0*Math.PI/180.0)*%1 + %2")},
        {8, QStringLiteral("1.0/Math.tan(me.player.getFov()/2.0*Math.PI/180.0)*%1 + %2")},
        {9, QStringLiteral("%1 * me.player.mouse.x + %2")},
        {10, QStringLiteral("%1 * me.player.mouse.y + %2")},
        {11, QStringLiteral("%1 * me.player.getPercentLoaded() + %2")},
    };
    // Each text ends a single-quoted script string, inserts the value and opens the string again,
    // because the loop below puts quotes around the whole piece. Source 4 with type 5 gives
    // hs+='translate(' + (F * me.player.getTilt() + O) + 'px,0px) '; where F and O are the factor
    // and the offset.
    static const QMap<int, QString> pieces {
        {1, QStringLiteral("rotate(' + (-1.0*%1) + 'deg)")},
        {2, QStringLiteral("scale(' + %1 + ')")},
        {3, QStringLiteral("scale(' + %1 + ',1.0)")},
        {4, QStringLiteral("scale(1.0,' + %1 + ')")},
        {5, QStringLiteral("translate(' + %1 + 'px,0px)")},
        {6, QStringLiteral("translate(0px,' + %1 + 'px)")},
    };
    QStringList modifierLines;
    for (const SkinElementModifier* modifier : element->modifiers()) {
        if (!sources.contains(modifier->source()) || !pieces.contains(modifier->type()))
            continue;
        const QString expression =
            fill(sources.value(modifier->source()), {scriptNumber(modifier->factor()), scriptNumber(modifier->offset())});
        // The parentheses keep the sum together. Without them the rotation would negate the first
        // term but not the offset, and in the other pieces the offset would be joined on as text:
        // 'scale(' + 2 + 3 reads as 23, not 5.
        const QString piece = fill(pieces.value(modifier->type()), {QLatin1Char('(') + expression + QLatin1Char(')')});
        modifierLines << QStringLiteral("hs+='") + piece + QStringLiteral(" ';");
    }
    if (modifierLines.isEmpty())
        return;
    const QString name = element->codeName();
    QStringList block;
    // Setting the transform style replaces all of it, so the block starts from twParameter, where
    // the element actions keep shift, angle and scale, and adds the modifiers after that. Without
    // this start a timer run would wipe out what an action had set.
    block << QStringLiteral("var hs='';") << fill(QStringLiteral("if (me._%1.twParameter) {"), {name})
          << fill(QStringLiteral("\ths+=parameterToTransform(me._%1.twParameter) + ' ';"), {name}) << QStringLiteral("}");
    block += modifierLines;
    block << fill(QStringLiteral("me._%1.style[domTransform]=hs;"), {name});
    timerCode += block;
}

// ------------------------------------------------------------------------------------------------
// Events

void SkinHtml5Generator::generateEvents(SkinElement* element, SkinElement* top)
{
    EventCodeSet e;
    const QString name = element->codeName();
    const bool templateRoot = hotspotMode == 1 && element == top;
    if (templateRoot) {
        e.mouseOver << QStringLiteral("me.player.hotspot=me.hotspot;");
        e.mouseOut << QStringLiteral("me.player.hotspot=me.player.emptyHotspot;");
    }
    // The position in this array is the number of the event source, so the order must not change:
    // source 3 adds to the click code, source 10 to the code that repeats while the pointer is
    // over the element. The check below keeps the null slot and numbers past the end out.
    QStringList* bySource[] = {nullptr,      &e.init,     &e.viewerInit,     &e.click,          &e.doubleClick,
                               &e.pressed,   &e.mouseDown, &e.mouseUp,       &e.mouseOver,      &e.mouseOut,
                               &e.over,      &e.loaded,   &e.reLoaded,       &e.loadedLevels,   &e.reLoadedLevels,
                               &e.enterFullscreen, &e.exitFullscreen, &e.activate, &e.deactivate};
    for (SkinElementAction* action : element->actions()) {
        const int source = action->source();
        if (source < 1 || source > 18)
            continue;
        // The two code methods share no action type. The first returns an empty list for a type it
        // does not know, which is the signal to try the second.
        QStringList lines = playerActionCode(action);
        if (lines.isEmpty())
            lines = elementActionCode(action, element, top);
        *bySource[source] += lines;
    }
    // Adds picture swaps and the default click of a marker behind the action code. The call has to
    // stay ahead of the handler table and the proxy checks, since it can fill a list that the
    // actions left empty.
    appendElementStateEvents(element, e);
    QStringList timer;
    // The browser sends no event that repeats while a button is held. The handlers therefore set
    // and clear a flag, and the timer code runs the pressed code as long as the flag is set.
    // Leaving the element clears it too, because a button released elsewhere sends this element no
    // mouse-up.
    if (!e.pressed.isEmpty()) {
        const QString flag = QStringLiteral("me.elementMouseDown['") + name + QStringLiteral("']");
        e.mouseDown << flag + QStringLiteral("=true;");
        e.mouseUp << flag + QStringLiteral("=false;");
        e.mouseOut << flag + QStringLiteral("=false;");
        e.touchEnd << flag + QStringLiteral("=false;");
        timer << QStringLiteral("if (") + flag + QStringLiteral(") {");
        timer += indentLines(e.pressed);
        timer << QStringLiteral("}");
    }
    if (!e.over.isEmpty()) {
        const QString flag = QStringLiteral("me.elementMouseOver['") + name + QStringLiteral("']");
        e.mouseOver << flag + QStringLiteral("=true;");
        e.mouseOut << flag + QStringLiteral("=false;");
        e.touchEnd << flag + QStringLiteral("=false;");
        timer << QStringLiteral("if (") + flag + QStringLiteral(") {");
        timer += indentLines(e.over);
        timer << QStringLiteral("}");
    }
    if (templateRoot) {
        e.click << QStringLiteral("me.skin.hotspotProxyClick(me.hotspot.id);");
        e.mouseOver << QStringLiteral("me.skin.hotspotProxyOver(me.hotspot.id);");
        e.mouseOut << QStringLiteral("me.skin.hotspotProxyOut(me.hotspot.id);");
    }
    // The handler is attached through this, but the code inside the handlers says me, because
    // there the browser sets this to the element that received the event.
    const QString ref = QStringLiteral("this._") + name;
    const std::pair<const QStringList*, const char*> handlers[] = {
        {&e.click, ".onclick=function () {"},          {&e.doubleClick, ".ondblclick=function () {"},
        {&e.mouseOver, ".onmouseover=function () {"},  {&e.mouseOut, ".onmouseout=function () {"},
        {&e.mouseDown, ".onmousedown=function () {"},  {&e.mouseUp, ".onmouseup=function () {"},
        {&e.touchEnd, ".ontouchend=function () {"},    {&e.activate, ".twActivate=function () {"},
        {&e.deactivate, ".twDeactivate=function () {"},
    };
    QStringList handlerLines;
    for (const auto& handler : handlers) {
        // No handler is written for an empty list. The code of action type 42 reckons with that
        // and tests for onclick before calling it.
        if (handler.first->isEmpty())
            continue;
        handlerLines << ref + QLatin1String(handler.second);
        handlerLines += indentLines(*handler.first);
        handlerLines << QStringLiteral("}");
    }
    const QString proxy = element->hotspotProxy();
    if (!proxy.isEmpty()) {
        // The conditions repeat those of the handler table, so a proxy call is written only where
        // the handler it names exists.
        if (!e.click.isEmpty())
            hotspotProxyClickCode += idFilterCode(proxy, fill(QStringLiteral("me._%1.onclick();"), {name}));
        if (!e.mouseOver.isEmpty())
            hotspotProxyOverCode += idFilterCode(proxy, fill(QStringLiteral("me._%1.onmouseover();"), {name}));
        if (!e.mouseOut.isEmpty())
            hotspotProxyOutCode += idFilterCode(proxy, fill(QStringLiteral("me._%1.onmouseout();"), {name}));
    }
    // These members collect the code of one element after another. The handler lines go to the
    // same list as the lines that create the elements and assign to this._ plus the name, so the
    // element has to be built before this method runs for it.
    initCode += e.init;
    viewerInitCode += e.viewerInit;
    loadedCode += e.loaded;
    reLoadedCode += e.reLoaded;
    loadedLevelsCode += e.loadedLevels;
    reLoadedLevelsCode += e.reLoadedLevels;
    enterFullscreenCode += e.enterFullscreen;
    exitFullscreenCode += e.exitFullscreen;
    code += handlerLines;
    timerCode += timer;
}

// ------------------------------------------------------------------------------------------------
// Actions

QStringList SkinHtml5Generator::playerActionCode(SkinElementAction* action)
{
    const QString v1 = conv(action->value());
    const QString v2 = conv(action->value2());
    const QString tg = conv(action->target());
    const double v = scriptDoubleValue(v1);
    // The action type gives the direction and the value the size. A value of 0 or less falls back
    // to 1, so it cannot turn the direction around. Cases 10, 49 and 50 pass v itself, including 0
    // and negative numbers.
    const double speed = v > 0 ? v : 1.0;
    // A value can hold several arguments with slashes between them. A decimal comma becomes a
    // point, because commas separate the arguments once they are joined: 10,5/20 yields 10.5 and
    // 20, not three numbers.
    QStringList parts = action->value().split(QLatin1Char('/'));
    for (QString& part : parts)
        part = conv(part).replace(QLatin1Char(','), QLatin1Char('.'));
    const QString joined = parts.join(QLatin1Char(','));
    QString line;
    switch (action->actionType()) {
    case 1: line = fill(QStringLiteral("me.player.changePanLog(%1,true);"), {scriptNumber(speed)}); break;
    case 2: line = fill(QStringLiteral("me.player.changePanLog(%1,true);"), {scriptNumber(-speed)}); break;
    case 3: line = fill(QStringLiteral("me.player.changeTiltLog(%1,true);"), {scriptNumber(speed)}); break;
    case 4: line = fill(QStringLiteral("me.player.changeTiltLog(%1,true);"), {scriptNumber(-speed)}); break;
    case 5: line = fill(QStringLiteral("me.player.changeFovLog(%1,true);"), {scriptNumber(-speed)}); break;
    case 6: line = fill(QStringLiteral("me.player.changeFovLog(%1,true);"), {scriptNumber(speed)}); break;
    case 7:
        // Code behind javascript: goes straight into the handler instead of being opened as an
        // address. The 12 characters cut off are the opening quote and the 11 of the prefix, and
        // the chop takes the closing quote, so "javascript:go()" ends up as go(); with the
        // semicolon added.
        if (v1.toLower().startsWith(QLatin1String("\"javascript:"))) {
            QString script = v1.mid(12).trimmed();
            script.chop(1);
            if (!script.endsWith(QLatin1Char(';')))
                script += QLatin1Char(';');
            // A placeholder inside a single-quoted script argument leaves a break in the literal,
            // such as f('"+x+"'). Once the outer double quotes are gone, both halves of the break
            // have to go as well, and f(x) remains.
            script.remove(QStringLiteral("'\"+"));
            script.remove(QStringLiteral("+\"'"));
            line = script;
        } else {
            line = QStringLiteral("me.player.openUrl(") + v1 + QLatin1Char(',') + v2 + QStringLiteral(");");
        }
        break;
    case 8: line = QStringLiteral("me.player.openNext(") + v1 + QLatin1Char(',') + v2 + QStringLiteral(");"); break;
    case 9: line = QStringLiteral("me.player.setDefaultView();"); break;
    case 10: line = fill(QStringLiteral("me.player.moveToDefaultView(%1);"), {scriptNumber(v)}); break;
    case 11: line = fill(QStringLiteral("me.player.moveTo(%1,%2);"), {joined, v2}); break;
    case 12: line = QStringLiteral("me.player.toggleFullscreen();"); break;
    case 13: line = QStringLiteral("me.player.enterFullscreen();"); break;
    case 14: line = QStringLiteral("me.player.exitFullscreen();"); break;
    case 23: line = fill(QStringLiteral("me.player.startAutorotate(%1);"), {joined}); break;
    case 24: line = QStringLiteral("me.player.stopAutorotate();"); break;
    case 25: line = QStringLiteral("me.player.toggleAutorotate();"); break;
    case 44: line = fill(QStringLiteral("me.player.playSound(%1,%2);"), {tg, v1}); break;
    case 45: line = fill(QStringLiteral("me.player.stopSound(%1);"), {tg}); break;
    case 46: line = fill(QStringLiteral("me.player.pauseSound(%1);"), {tg}); break;
    case 47: line = fill(QStringLiteral("me.player.playPauseSound(%1,%2);"), {tg, v1}); break;
    case 48: line = fill(QStringLiteral("me.player.activateSound(%1,%2);"), {tg, v1}); break;
    case 49: line = fill(QStringLiteral("me.player.setVolume(%1,%2);"), {tg, scriptNumber(v)}); break;
    case 50: line = fill(QStringLiteral("me.player.changeVolume(%1,%2);"), {tg, scriptNumber(v)}); break;
    case 51: line = fill(QStringLiteral("me.player.changeViewState(%1,%2);"), {v1, scriptNumber(scriptDoubleValue(v2))}); break;
    case 52: line = fill(QStringLiteral("me.player.changeViewMode(%1);"), {num(scriptIntValue(v1))}); break;
    case 53:
        if (parts.size() > 1)
            line = fill(QStringLiteral("me.player.changePolygonMode(%1,%2);"),
                        {num(scriptIntValue(parts.at(0))), num(scriptIntValue(parts.at(1)))});
        else
            line = fill(QStringLiteral("me.player.changePolygonMode(%1);"), {num(scriptIntValue(v1))});
        break;
    default: return {};
    }
    return {line};
}

// Writes the script that changes the target element. The target is looked up while the script is
// generated, to learn its name, kind and starting values; the change itself runs later in the
// browser. Nothing is written when the target is empty, is no valid expression or matches no
// element, and the last two cases are reported.
QStringList SkinHtml5Generator::elementActionCode(SkinElementAction* action, SkinElement* element, SkinElement* top)
{
    const int type = action->actionType();
    const bool hasElementCode = (type >= 15 && type <= 22) || (type >= 26 && type <= 33) || (type >= 41 && type <= 43);
    if (!hasElementCode)
        return {};
    const QString target = action->target();
    if (target.isEmpty())
        return {};
    SkinElement* found = nullptr;
    QString ref;
    bool list = false;
    bool regex = false;
    QString name;
    if (target.startsWith(QLatin1Char('%')) || target.startsWith(QLatin1Char('#'))) {
        list = true;
        regex = target.startsWith(QLatin1Char('#'));
        name = target.mid(1);
        if (regex && !QRegularExpression(name).isValid()) {
            report(tr("The target \"%1\" of an action of the element \"%2\" is no valid regular expression; the action is left out.")
                       .arg(target, element->id()));
            return {};
        }
        // The one element found here stands for the whole group: its angle, scale, opacity and
        // kind shape the code that runs on each member. The name e is the loop variable of the
        // code written at the end.
        found = element->resolveTarget(name, regex);
        ref = QStringLiteral("e");
    } else {
        found = element->resolveTarget(target, false);
        if (found) {
            // In a hotspot template, me is the template itself, and elements of the surrounding
            // skin are reached through me.skin. A target is outside when it is neither the root
            // nor below it.
            const bool outside = hotspotMode == 1 && found != top && !top->isAncestorOf(found);
            ref = (outside ? QStringLiteral("me.skin._") : QStringLiteral("me._")) + found->codeName();
        }
    }
    if (!found) {
        report(tr("The target \"%1\" of an action of the element \"%2\" matches no element; the action is left out.")
                   .arg(target, element->id()));
        return {};
    }

    const QString v1 = conv(action->value());
    QStringList parts = action->value().split(QLatin1Char('/'));
    for (QString& part : parts)
        part = conv(part).replace(QLatin1Char(','), QLatin1Char('.'));
    int x = 0, y = 0;
    double sx = 0, sy = 0;
    if (type >= 15 && type <= 19) {
        if (parts.size() >= 2) {
            x = scriptIntValue(parts.at(0));
            y = scriptIntValue(parts.at(1));
        } else if (SkinElement* p = element->resolveTarget(action->value(), false)) {
            x = p->x();
            y = p->y();
        }
    }
    // Here an element name is tried before the numbers, the reverse of the positions above. One
    // number serves both axes: 2 gives 2 and 2, while 1,5/2 gives 1.5 and 2.
    if (type >= 26 && type <= 28) {
        if (SkinElement* p = element->resolveTarget(action->value(), false)) {
            sx = p->scaleX();
            sy = p->scaleY();
        } else if (!parts.isEmpty()) {
            sx = scriptDoubleValue(parts.at(0));
            sy = parts.size() >= 2 ? scriptDoubleValue(parts.at(1)) : sx;
        } else {
            sx = sy = 1;
        }
    }
    const double alpha = scriptDoubleValue(action->value());
    // Switches off a transition that an earlier animated action may have left behind; otherwise an
    // immediate change would glide too.
    const QString none = fill(QStringLiteral("%1.style[domTransition]='none';"), {ref});
    // Rebuilds the transform from all of twParameter, so an action alters its own fields and the
    // others survive. The line has to follow the change, since it reads the new values.
    const QString x_line = fill(QStringLiteral("%1.style[domTransform]=parameterToTransform(%1.twParameter);"), {ref});
    const QString position = QStringLiteral("%1.twParameter.rx=%2;%1.twParameter.ry=%3;");
    const QString scale = QStringLiteral("%1.twParameter.sx=%2;%1.twParameter.sy=%3;");
    // f reads the state that decides a toggle and m makes the change. They are kept apart because
    // for a group the state is read once and the change is repeated.
    QStringList f, m;
    // Adds the step to the current shift and can stop at a limit: the third part limits x, the
    // fourth y. With 10/0/100/ and rx at 95, the sum of 105 is set back to 100; the empty fourth
    // part sets no limit for y. A negative step makes the limit a lower one.
    auto relative = [&] {
        m << fill(QStringLiteral("%1.twParameter.rx+=%2;%1.twParameter.ry+=%3;"), {ref, num(x), num(y)});
        if (parts.size() >= 4) {
            const QString lx = parts.at(2).mid(1, parts.at(2).size() - 2);
            if (!lx.isEmpty()) {
                const QString k = num(lx.toInt());
                if (x > 0)
                    m << fill(QStringLiteral("if (%1.twParameter.rx>%2) %1.twParameter.rx=%2;"), {ref, k});
                else if (x < 0)
                    m << fill(QStringLiteral("if (%1.twParameter.rx<%2) %1.twParameter.rx=%2;"), {ref, k});
            }
            const QString ly = parts.at(3).mid(1, parts.at(3).size() - 2);
            if (!ly.isEmpty()) {
                const QString k = num(ly.toInt());
                if (y > 0)
                    m << fill(QStringLiteral("if (%1.twParameter.ry>%2) %1.twParameter.ry=%2;"), {ref, k});
                else if (y < 0)
                    m << fill(QStringLiteral("if (%1.twParameter.ry<%2) %1.twParameter.ry=%2;"), {ref, k});
            }
        }
        m << x_line;
    };
    switch (type) {
    case 15: m << none << fill(position, {ref, num(x), num(y)}) << x_line; break;
    case 16: m << transitionCode(ref, QStringLiteral("1000ms")) << fill(position, {ref, num(x), num(y)}) << x_line; break;
    case 17:
        // The property is missing at first and so counts as false: the first run moves to x and y
        // and sets it, the second goes back. Going back means 0 and 0, because rx and ry are
        // distances from the place the style gives the element.
        f << fill(QStringLiteral("flag=%1.twPositonActive;"), {ref});
        m << transitionCode(ref, QStringLiteral("1000ms")) << QStringLiteral("if (flag) {")
          << QLatin1Char('\t') + fill(position, {ref, num(0), num(0)}) << QLatin1Char('\t') + x_line
          << QStringLiteral("} else {") << QLatin1Char('\t') + fill(position, {ref, num(x), num(y)})
          << QLatin1Char('\t') + x_line << QStringLiteral("}") << fill(QStringLiteral("%1.twPositonActive=!flag;"), {ref});
        break;
    case 18: m << none; relative(); break;
    case 19: m << transitionCode(ref, QStringLiteral("1000ms")); relative(); break;
    case 20: m << none << fill(QStringLiteral("%1.twParameter.a=%2;"), {ref, v1}) << x_line; break;
    case 21:
        m << transitionCode(ref, QStringLiteral("1000ms")) << fill(QStringLiteral("%1.twParameter.a=%2;"), {ref, v1}) << x_line;
        break;
    case 22:
        f << fill(QStringLiteral("flag=%1.twAngleActive;"), {ref});
        m << transitionCode(ref, QStringLiteral("1000ms")) << QStringLiteral("if (flag) {")
          << fill(QStringLiteral("\t%1.twParameter.a=%2;"), {ref, scriptNumber(found->angle())}) << QLatin1Char('\t') + x_line
          << QStringLiteral("} else {") << fill(QStringLiteral("\t%1.twParameter.a=%2;"), {ref, v1})
          << QLatin1Char('\t') + x_line << QStringLiteral("}") << fill(QStringLiteral("%1.twAngleActive=!flag;"), {ref});
        break;
    case 26: m << none << fill(scale, {ref, scriptNumber(sx), scriptNumber(sy)}) << x_line; break;
    case 27:
        m << transitionCode(ref, QStringLiteral("500ms")) << fill(scale, {ref, scriptNumber(sx), scriptNumber(sy)}) << x_line;
        break;
    case 28:
        f << fill(QStringLiteral("flag=%1.twScaleActive;"), {ref});
        m << transitionCode(ref, QStringLiteral("500ms")) << QStringLiteral("if (flag) {")
          << QLatin1Char('\t') + fill(scale, {ref, scriptNumber(found->scaleX()), scriptNumber(found->scaleY())})
          << QLatin1Char('\t') + x_line << QStringLiteral("} else {")
          << QLatin1Char('\t') + fill(scale, {ref, scriptNumber(sx), scriptNumber(sy)}) << QLatin1Char('\t') + x_line
          << QStringLiteral("}") << fill(QStringLiteral("%1.twScaleActive=!flag;"), {ref});
        break;
    case 29: m << none << opacityCode(ref, alpha); break;
    case 30: m << transitionCode(ref, QStringLiteral("500ms")) << opacityCode(ref, alpha); break;
    case 31:
        f << fill(QStringLiteral("flag=%1.twOpacitiyActive;"), {ref});
        m << transitionCode(ref, QStringLiteral("500ms")) << QStringLiteral("if (flag) {")
          << indentLines(opacityCode(ref, found->alpha())) << QStringLiteral("} else {")
          << indentLines(opacityCode(ref, alpha)) << QStringLiteral("}")
          << fill(QStringLiteral("%1.twOpacitiyActive=!flag;"), {ref});
        break;
    case 32:
        // twVisible is kept in step with the style, because opacityCode reads it later to decide
        // whether a fade-in may show the element.
        m << none << fill(QStringLiteral("%1.style.visibility='hidden';"), {ref})
          << fill(QStringLiteral("%1.twVisible=false;"), {ref});
        break;
    case 33:
        m << none << fill(QStringLiteral("%1.style.visibility='inherit';"), {ref})
          << fill(QStringLiteral("%1.twVisible=true;"), {ref});
        break;
    case 41:
        // True when the element is hidden at this moment, which makes flag the new state as well:
        // a hidden element gets inherit and twVisible becomes true.
        f << fill(QStringLiteral("flag=(%1.style.visibility=='hidden');"), {ref});
        m << none << fill(QStringLiteral("%1.style.visibility=flag?'inherit':'hidden';"), {ref})
          << fill(QStringLiteral("%1.twVisible=flag;"), {ref});
        break;
    case 42:
        // An element without click code has no onclick: calling it would throw and end the
        // handler that triggers it.
        m << fill(QStringLiteral("if (%1.onclick) %1.onclick();"), {ref});
        break;
    case 43: {
        // An external element shows an address, any other element the text as HTML.
        const bool external = dynamic_cast<SkinElementExternal*>(found) != nullptr;
        const QString text = external ? v1 : htmlConv(action->value());
        m << fill(QStringLiteral("%1.twText=%2;"), {ref, text});
        m << (external ? fill(QStringLiteral("%1__img.src=%1.twText;"), {ref}) : fill(QStringLiteral("%1.innerHTML=%1.twText;"), {ref}));
        // An element with placeholders has a twUpdateText that the timer code calls; left alone,
        // it would put the old text back. The replacement works out the new text on each call and
        // writes it when it differs.
        m << fill(QStringLiteral("if (%1.twUpdateText) {"), {ref}) << fill(QStringLiteral("\t%1.twUpdateText=function() {"), {ref})
          << fill(QStringLiteral("\t\tvar hs=%1;"), {text}) << fill(QStringLiteral("\t\tif (hs!=%1.twText) {"), {ref})
          << fill(QStringLiteral("\t\t\t%1.twText=hs;"), {ref})
          << (external ? fill(QStringLiteral("\t\t\t%1__img.src=hs;"), {ref}) : fill(QStringLiteral("\t\t\t%1.innerHTML=hs;"), {ref}))
          << QStringLiteral("\t\t}") << QStringLiteral("\t}") << QStringLiteral("}");
        break;
    }
    default: return {};
    }
    if (!list)
        return f + m;
    QStringList lines;
    lines << QStringLiteral("var list=me.findElements(\"%1\",%2);")
                 .arg(QString::fromLatin1(escapeJavaScript(name)), regex ? QStringLiteral("true") : QStringLiteral("false"));
    if (!f.isEmpty()) {
        // The state comes from the first member and holds for the whole group, so the members
        // switch the same way even if they differed before. It must be read ahead of the loop,
        // which empties the list.
        lines << QStringLiteral("if (list.length>0) {") << QStringLiteral("\tvar e=list[0];");
        lines += indentLines(f);
        lines << QStringLiteral("}");
    }
    lines << QStringLiteral("while(list.length>0) {") << QStringLiteral("\tvar e=list.pop();");
    lines += indentLines(m);
    lines << QStringLiteral("}");
    return lines;
}
