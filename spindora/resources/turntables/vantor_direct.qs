// VANTOR turntable, driven directly over a serial port on the device bus of the modular heads.
//
// Bus id 1 is the table's drive (steps per turn, speed, moves, position); bus id 0 is the control
// module that releases the camera and takes part in the quick shoot. Every command is one frame:
// the header byte 0xC0 | bus id, the payload as Latin-1 text, a carriage return. The module
// answers with its echo (header 0xA0 | bus id, the same payload) and, for requests, a second
// frame with the value; after a reset ("R") and a new zero point ("N") that second frame is the
// module's status ("b0" idle, "b1" busy, "b9" error).

var port;                 // the serial port of the connection, none before the first connect
var stepsPerRound = 24000;
var maxSpeed = 3220;
var maxAcceleration = 5;
var totalColumns = 1;
var totalRows = 1;
var moveToOffset = 0;     // angle of column 0 in steps (half a cell during a quick shoot)
var inQuickShoot = false;
var abort = false;
var updating = false;     // guards updatePosition against its own re-entry
var errorCount = 0;       // failed position polls in a row
var tableConnected = false;  // from a successful exConnect to exDisconnect
var cbSerial, sbSpeed, sbAccel, lbPos, timer;

// ---- number formatting ----

// |round(v)| in decimal, padded on the left with zeros to len digits.
function n2Str(v, len)
{
    var s = "" + Math.abs(Math.round(v));
    while (s.length < len)
        s = "0" + s;
    return s;
}

// "+" for v > 0, else "-", then n2Str(v, len - 1).
function sn2Str(v, len)
{
    return (v > 0 ? "+" : "-") + n2Str(v, len - 1);
}

// ---- bus framing ----

function isPortOpen()
{
    return port ? port.isOpen : false;
}

function readReply(mstimeout)
{
    return String(port.readLine(mstimeout, "\r", false));
}

// Sends one command and checks its echo; true when the module echoed it.
function sendVantorCommand(addr, data)
{
    if (!port)
        return false;
    if (port.bytesAvailable() > 0) {
        // Left over from an earlier exchange (a late answer, a status line): drain it.
        for (;;) {
            var stray = readReply(1);
            if (stray.length == 0)
                break;
            if (stray.charAt(1) == "b")
                host.debugLog("busy status: " + stray);
            else
                host.debugLog("unknown port data:" + stray);
        }
    }
    port.sendString(String.fromCharCode(0xC0 | (addr & 0x1f)) + data + "\r");
    var reply = readReply(500);
    while (reply.charAt(1) == "b" && data != "b") {
        host.debugLog("Ignoring busy status: " + reply);
        reply = readReply(500);
    }
    if (reply.length == 0) {
        host.debugLog("no reply");
        return false;
    }
    if (reply.charCodeAt(0) != (0xA0 | (addr & 0x1f))) {
        host.debugLog("wrong response address");
        return false;
    }
    var rest = reply.substr(1);
    if (rest == data)
        return true;
    if (rest == "b1")
        host.debugLog("busy " + rest);
    else
        host.debugLog("wrong response data '" + data + "'!='" + rest + "'");
    return false;
}

// The next answer of a module without its header, or false.
function receiveVantorReply(addr)
{
    var reply = readReply(500);
    while (reply.charAt(1) == "b" && port.bytesAvailable() > 0) {
        host.debugLog("Ignoring busy status: " + reply);
        reply = readReply(500);
    }
    if (reply.length == 0) {
        host.debugLog("no reply " + addr);
        return false;
    }
    var code = reply.charCodeAt(0);
    if (code != (0xA0 | (addr & 0x1f))) {
        host.debugLog("wrong response address " + code + ";" + (code & 0x1f));
        return false;
    }
    return reply.substr(1);
}

function cmdWithoutReply(addr, data)
{
    return sendVantorCommand(addr, data);
}

// The answer to a request without its command letter, or false.
function cmdWithReply(addr, data)
{
    if (!sendVantorCommand(addr, data))
        return false;
    var reply = receiveVantorReply(addr);
    if (reply === false)
        return false;
    return reply.substr(1);
}

function cmdWithReplyRetry(addr, data, attempts)
{
    if (!(attempts > 0))
        attempts = 5;
    for (var i = 0; i < attempts; ++i) {
        var reply = cmdWithReply(addr, data);
        if (reply !== false)
            return reply;
    }
    return false;
}

function isBusy()
{
    return cmdWithReply(1, "b") !== "0";
}

function getInfo(addr)
{
    host.debugLog("--- Device " + addr);
    host.debugLog("Manufacture: " + cmdWithReply(addr, "m"));
    host.debugLog("Model      : " + cmdWithReply(addr, "w"));
    host.debugLog("Version    : " + cmdWithReply(addr, "v"));
}

// The table's position in steps (the drive counts the other way), or false.
function getPosition()
{
    var reply = cmdWithReply(1, "p");
    if (reply === false)
        return false;
    var value = Number(reply);
    if (isNaN(value))
        return false;
    return -value;
}

// Positive numbers only: a garbled answer keeps the value we have.
function readDriveValue(data, current, label)
{
    var reply = cmdWithReplyRetry(1, data, 5);
    var value = Number(reply);
    if (reply !== false && value > 0)
        current = value;
    host.debugLog(label + current);
    return current;
}

// ---- moves ----

// Distance, step frequency, hold and drive current, acceleration time.
function prepareMove(v, s)
{
    var speed = Number(sbSpeed.value);
    var frequency = s === undefined ? maxSpeed * speed / 100 : Math.round(maxSpeed * s * speed / 100);
    var acceleration = Math.round(100 / Math.max(0.1, Number(sbAccel.value)) * maxAcceleration);
    return cmdWithoutReply(1, "S" + sn2Str(-v, 8))
        && cmdWithoutReply(1, "F" + n2Str(frequency, 5))
        && cmdWithoutReply(1, "I2")
        && cmdWithoutReply(1, "J9")
        && cmdWithoutReply(1, "A" + n2Str(acceleration, 5));
}

function move(v, s, command)
{
    if (isBusy()) {
        host.errorLog("Busy!");
        return false;
    }
    if (!prepareMove(v, s) || !cmdWithoutReply(1, command))
        return false;
    host.debugLog("--> move");
    while (isBusy() && !abort && isPortOpen()) {
        host.processEvents();
        if (inQuickShoot && command == "G1") {
            var position = getPosition();
            if (position !== false) {
                var col = Math.floor(position * totalColumns / stepsPerRound);
                host.updateTablePosition(col % totalColumns, Math.floor(col / totalColumns), 0);
            }
        }
    }
    host.debugLog("--> done");
    return !abort && isPortOpen();
}

function moveRelative(v, s)
{
    abort = false;
    host.debugLog("start relative move" + v);
    return move(v, s, "G1");
}

function moveAbsolute(v, s)
{
    abort = false;
    host.debugLog("start absolute move " + v);
    return move(v, s, "G0");
}

// Jogging: turns until stopped, at |s| of the set speed.
function rotate(s)
{
    host.debugLog("start move");
    if (isBusy()) {
        host.errorLog("Busy!");
        return false;
    }
    if (!prepareMove(s > 0 ? 1000000 : -1000000, Math.abs(s)) || !cmdWithoutReply(1, "G1"))
        return false;
    host.debugLog("--> move");
    return true;
}

function stop()
{
    return cmdWithoutReply(1, "O2");
}

function stopHere()
{
    return cmdWithoutReply(1, "O3");
}

// ---- the host's calls ----

// The port of the last connection when the port list no longer has it (the adapter unplugged, its
// mapping gone), so that the list shows another port instead; else "". Choosing it in the list
// tells whether the list has it; the choice is put back.
function missingStoredPort(chosen)
{
    var stored = host.loadSetting("port");
    if (!stored || String(stored) == String(chosen))
        return "";
    cbSerial.currentValue = stored;
    var listed = String(cbSerial.currentValue) == String(stored);
    cbSerial.currentValue = chosen;
    return listed ? "" : String(stored);
}

function exConnect()
{
    // A port of an earlier connect is closed first, so that it can be opened again.
    tableConnected = false;
    if (port)
        port.close();
    var chosen = cbSerial.currentValue;
    var portName = chosen ? chosen : "-";
    // Said with the outcome: an error when the port tried instead has no table either.
    var missing = missingStoredPort(chosen);
    var replacedNote = !missing ? ""
        : german ? "Die zuletzt benutzte serielle Schnittstelle " + missing + " ist nicht vorhanden; stattdessen wurde "
                   + portName + " versucht."
                 : "The serial port " + missing + " used last is not available; " + portName + " was tried instead.";
    port = createSerialPort(chosen, 19200, "8n1");
    if (!port.open()) {
        if (replacedNote)
            host.errorLog(replacedNote);
        host.errorLog(german ? "Die serielle Schnittstelle " + portName + " kann nicht geöffnet werden."
                             : "The serial port " + portName + " cannot be opened.");
        control.setEnabled(false);
        host.connected(false);
        return false;
    }
    host.messageLog("connected");
    host.saveSetting("port", chosen);
    var found = 0;
    for (var device = 0; device < 2; ++device) {
        if (cmdWithReplyRetry(device, "R", 3) !== false) {
            getInfo(device);
            ++found;
        } else {
            host.messageLog("No device " + device);
        }
    }
    if (found > 0) {
        if (replacedNote)
            host.messageLog(replacedNote);
        stepsPerRound = readDriveValue("u", stepsPerRound, "Steps per rotation: ");
        maxAcceleration = readDriveValue("a", maxAcceleration, "Max acceleration  : ");
        maxSpeed = readDriveValue("f", maxSpeed, "Max speed         : ");
        host.debugLog("ready!");
        errorCount = 0;
        tableConnected = true;
        control.setEnabled(true);
        host.connected(true);
        return true;
    }
    if (replacedNote)
        host.errorLog(replacedNote);
    host.errorLog("No table found.");
    port.close();
    control.setEnabled(false);
    host.connected(false);
    host.messageLog("port closed.");
    return false;
}

function exDisconnect()
{
    tableConnected = false;
    host.messageLog("disconnect");
    if (port) {
        host.messageLog("closing port...");
        port.close();
    }
    control.setEnabled(false);
    host.connected(false);
    return true;
}

function exIsConnected()
{
    return isPortOpen();
}

function exAbort()
{
    if (isPortOpen())
        stop();
    abort = true;
}

function exStep()
{
    return moveRelative(stepsPerRound / totalColumns);
}

function exMoveTo(c, r)
{
    var p = getPosition();
    if (p === false)
        return false;
    var t = moveToOffset + c * stepsPerRound / totalColumns;
    // The shorter way: within half a turn of where the table stands.
    while (t - p > stepsPerRound / 2)
        t -= stepsPerRound;
    while (p - t > stepsPerRound / 2)
        t += stepsPerRound;
    host.debugLog("target: " + t + " pos " + p);
    return moveAbsolute(t);
}

function exStart(cols, rows)
{
    totalColumns = cols;
    totalRows = rows;
    cmdWithReply(1, "N");
    moveToOffset = 0;
    return true;
}

// The table turns once per row while the control module, bound to the drive's step pulses,
// releases the camera once per cell.
function exQuickShoot(cols, rows)
{
    var b = stepsPerRound / cols;
    totalColumns = cols;
    totalRows = rows;
    cmdWithReply(1, "N");
    moveToOffset = b / 2;
    host.debugLog("Move offset " + moveToOffset);
    var drive = ["P01", "P11", "Q010", "Q110"];
    var control0 = ["P00", "P10", "Q090," + n2Str(1, 2) + "/" + n2Str(b, 5), "Q095,00/00000",
                    "Q191," + n2Str(1, 2) + "/" + n2Str(b, 5), "Q195,00/" + n2Str(b / 2, 5)];
    var i;
    for (i = 0; i < drive.length; ++i)
        cmdWithoutReply(1, drive[i]);
    for (i = 0; i < control0.length; ++i)
        cmdWithoutReply(0, control0[i]);
    inQuickShoot = true;
    moveRelative(stepsPerRound * rows);
    inQuickShoot = false;
    var release = ["P00", "P10", "Q000", "Q100"];
    for (i = 0; i < release.length; ++i)
        cmdWithoutReply(0, release[i]);
    for (i = 0; i < release.length; ++i)
        cmdWithoutReply(1, release[i]);
    return true;
}

function exTriggerCamera()
{
    cmdWithoutReply(0, "L01");
    sleep(20);
    cmdWithoutReply(0, "L11");
    sleep(200);
    cmdWithoutReply(0, "L10");
    cmdWithoutReply(0, "L00");
    return true;
}

// ---- position display ----

// Polls the position while the table is connected. A port that closed under the connection (the
// line hung up) counts as a failed poll, so the connection is given up after a few seconds.
function updatePosition()
{
    if (updating || !tableConnected)
        return;
    updating = true;
    try {
        var position = isPortOpen() ? getPosition() : false;
        if (position !== false) {
            lbPos.text = (360 * position / stepsPerRound).toFixed(1);
            errorCount = 0;
        } else if (++errorCount > 10) {
            errorCount = 0;
            host.errorLog("table connection lost");
            exDisconnect();
        }
    } finally {
        updating = false;
    }
}

function detectPort()
{
    for (var i = 0; i < cbSerial.count(); ++i) {
        cbSerial.setCurrentIndex(i);
        host.processEvents();
        if (exConnect())
            return true;
    }
    return false;
}

// ---- panels ----

var german = host.language() == "de";

setup.addLabel("Serial Port:");
cbSerial = setup.addPortCombobox();
cbSerial.currentValue = host.loadSetting("port");
setup.addButton(german ? "verbinden" : "Connect").onclick = function() { exConnect(); };
setup.addButton(german ? "automatisch verbinden" : "Auto Detect").onclick = function() { detectPort(); };
setup.addNewLine();
setup.addLabel("Speed:");
sbSpeed = setup.addDoubleSpinBox(0.1, 125);
sbSpeed.suffix = " %";
sbSpeed.onchange = function(value) {
    host.debugLog("save speed.");
    host.saveSetting("speed", sbSpeed.value / 100);
};
sbSpeed.value = host.loadSetting("speed", 1.0) * 100;
setup.addNewLine();
setup.addLabel("Acceleration:");
sbAccel = setup.addDoubleSpinBox(1, 100.0);
sbAccel.suffix = " %";
sbAccel.onchange = function(value) { host.saveSetting("acceleration", sbAccel.value); };
sbAccel.value = host.loadSetting("acceleration", 20);

timer = createTimer(500, false);
timer.ontimeout = updatePosition;
timer.start();

// The table turns the other way round in Spindora.
var direction = host.isSpindora() ? -1 : 1;

control.addLabel("Position:");
lbPos = control.addLabel("position");
control.addButton("Reset").onclick = function() { cmdWithReply(1, "N"); };
control.addButton("Move to 0").onclick = function() { moveAbsolute(0); };
control.addNewLine();
control.addButton("<<").onclick = function() { rotate(1 * direction); };
control.addButton("<").onclick = function() { rotate(0.2 * direction); };
control.addButton("Stop").onclick = function() { stop(); };
control.addButton("Stop Here").onclick = function() { stopHere(); };
control.addButton(">").onclick = function() { rotate(-0.2 * direction); };
control.addButton(">>").onclick = function() { rotate(-1 * direction); };
control.addButton("Trigger").onclick = function() { exTriggerCamera(); };
control.setEnabled(false);
