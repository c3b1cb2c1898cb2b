// VANTOR turntable, driven through the head-control object of the VANTORcontrol library, held in
// the global vantor. The object comes from createVantorControl(), which a host may offer; without
// it the script stops where it asks for it, and nothing of it runs.

var vantor;               // the open head-control object; none before the end of this script and
                          // none when it could not be opened
var totalColumns = 1;
var totalRows = 1;
var abort = false;
var updating = false;     // guards updatePosition against its own re-entry
var errorCount = 0;       // failed position polls in a row
var sbSpeed, lbPos, timer;

// Bus devices 1 or 2 busy.
function isBusy()
{
    return (vantor.deviceBusyState() & 0x6) != 0;
}

function moveTo(angle)
{
    vantor.setGlobalSpeed(Number(sbSpeed.value) * 0.01);
    if (isBusy()) {
        host.errorLog("Busy! " + vantor.deviceBusyState());
        return false;
    }
    vantor.opGoto(angle, 0);
    while (isBusy() && !abort)
        host.processEvents();
    host.debugLog("--> done");
    return !abort;
}

function moveRelative(v)
{
    abort = false;
    host.debugLog("start relative move");
    if (!vantor)
        return false;
    return moveTo(vantor.hPos() + v);
}

function moveAbsolute(v)
{
    abort = false;
    host.debugLog("start absolute move " + v);
    if (!vantor)
        return false;
    return moveTo(v);
}

// Jogging at a share of the set speed; the table turns the other way round in Spindora.
function jog(factor, left)
{
    if (!vantor)
        return;
    vantor.setGlobalSpeed(Number(sbSpeed.value) * factor);
    if (left == host.isSpindora())
        vantor.rcGoleft();
    else
        vantor.rcGoright();
}

// ---- the host's calls ----

function exConnect()
{
    return vantor;
}

function exDisconnect()
{
    control.setEnabled(false);
    host.connected(false);
    return true;
}

// Only with a head-control object: without one nothing is connected.
function exIsConnected()
{
    return vantor ? true : false;
}

function exAbort()
{
    if (vantor)
        vantor.rcAbort();
    abort = true;
}

function exStep()
{
    return moveRelative(360 / totalColumns);
}

function exMoveTo(c, r)
{
    if (!vantor)
        return false;
    var current = vantor.hPos();
    var target = c * 360 / totalColumns;
    while (target - current > 180)
        target -= 360;
    while (current - target > 180)
        target += 360;
    return moveAbsolute(target);
}

function exStart(cols, rows)
{
    totalColumns = cols;
    totalRows = rows;
    host.debugLog("Table - Columns: " + cols);
    if (!vantor)
        return;
    vantor.rcSetZero();
    vantor.opWait(-1);
}

function exTriggerCamera()
{
    if (!vantor)
        return false;
    vantor.acquire();
    return true;
}

// ---- position display ----

function updatePosition()
{
    if (updating || !vantor)
        return;
    updating = true;
    try {
        var angle = Number(vantor.hPos());
        if (isNaN(angle)) {
            if (++errorCount > 10) {
                errorCount = 0;
                host.errorLog("table connection lost");
                exDisconnect();
            }
        } else {
            lbPos.text = angle.toFixed(1);
            errorCount = 0;
        }
    } finally {
        updating = false;
    }
}

// ---- panels ----

setup.addLabel("Speed:");
sbSpeed = setup.addDoubleSpinBox(0.1, 125);
sbSpeed.suffix = " %";
sbSpeed.onchange = function(value) {
    host.debugLog("save speed.");
    host.saveSetting("speed", sbSpeed.value / 100);
};
sbSpeed.value = host.loadSetting("speed", 1.0) * 100;

timer = createTimer(500, false);
timer.ontimeout = updatePosition;
timer.start();

control.addLabel("Position:");
lbPos = control.addLabel("position");
control.addButton("Reset").onclick = function() { if (vantor) vantor.rcSetZero(); };
control.addButton("Move to 0").onclick = function() { moveAbsolute(0); };
control.addNewLine();
control.addButton("<<").onclick = function() { jog(0.01, true); };
control.addButton("<").onclick = function() { jog(0.002, true); };
control.addButton(">").onclick = function() { jog(0.002, false); };
control.addButton(">>").onclick = function() { jog(0.01, false); };
control.addButton("Stop").onclick = function() { if (vantor) vantor.rcHalt(); };
control.addButton("trigger").onclick = function() { exTriggerCamera(); };

host.debugLog(host.isSpindora() ? "Opening VANTORcontrol" : "Opening VANTORcontrol DLL");
vantor = createVantorControl();
if (vantor) {
    if (vantor.init("-p", "-n", "-o") != 0) {
        // An object that could not open its head is no connection.
        vantor = null;
        host.errorLog("Error opening VANTORcontrol");
        host.connected(false);
        control.setEnabled(false);
    } else {
        host.debugLog("Ok: Version " + vantor.version());
        host.connected(true);
        control.setEnabled(true);
    }
} else {
    host.errorLog("VANTORcontrol not available");
    host.connected(false);
    control.setEnabled(false);
}
