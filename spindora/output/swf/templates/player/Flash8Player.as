// The object movie player of the Flash 8 output, in the ActionScript 2 subset of As2Compiler.
// Three parts, one per frame of the template: "loading" runs first (the writer's own actions
// follow it and set the members of obj and the loading display), "start" shows the start view
// while the frame pictures still arrive, "end" runs once all of them are in.
//
// The writer exports every frame picture as "img_ROW_COLUMN" and every area hotspot picture as
// "hs_ROW_COLUMN" (the grey level of a pixel is the hotspot's id, a reused dimension is 0). The
// player fetches them with BitmapData.loadBitmap and asks again for those not yet arrived.
// It turns by drag (the three controller kinds), keys and auto-rotation, shows a hotspot's title
// as its label and opens its link when it is an http, https, mailto or relative address (a
// scheme-relative one only from a movie on the web). Titles arrive escaped for HTML text.
// Where the writer allows zooming it sets obj.zoom, obj.zoomMin and obj.zoomMax in per cent of
// the frame pictures' own size (zoomMin fills the window) and the view's centre: plus and minus
// and the wheel zoom, and a drag of the zoomed frame moves it.
//
// The writer's stage scaling (obj.scaleMode) decides where the movie lies in a player of another
// size: stretched to it ("exact"), scaled to cover it ("noborder") or to fit in it ("showall"), or
// unscaled ("no"), each centred; or with the window ("stage", also for a keyword the player does
// not know): the window is the player's area, and the frame lies in its middle, scaled as the
// image scaling (obj.imageScaling: 0 none, 1 fit, 2 fill, 3 width, 4 height) says.
//
// While the movie loads, the loading display shows the bar, the share loaded as text and the
// writer's loading picture ("preloadimage", placed by its anchor). Controller movies named by the
// writer are loaded beside the player and placed by their anchors (counted column by column) with
// their opacity; they drive the player through _level0.obj (turn, home, zoomIn, zoomOut,
// toggleAutorotate). The page may ask rotavueState() through the external interface.

// @frame loading
pre_text_fmt = {};
pre_text_rect = {left: 0, top: 0};
pre_bar_rect = {left: 0, top: 0, width: 0, height: 0};
pre_enabled = true;
pre_bar_bgcolor = 0x808080;
pre_bar_bgalpha = 50;
pre_bar_color = 0xffffff;
pre_bar_alpha = 90;
pre_image = 0;
pre_imagex = 0;
pre_imagey = 0;
pre_image_anchor = 0;

obj = {};
obj.imgMaxX = 1;
obj.imgMaxY = 1;
obj.imgStartX = 0;
obj.imgStartY = 0;
obj.windowWidth = 320;
obj.windowHeight = 240;
obj.autoplay = false;
obj.autodelay = 1;
obj.wrapX = true;
obj.wrapY = false;
obj.revX = false;
obj.revY = false;
obj.swapXY = false;
obj.control = 1;
obj.hotspotGroups = 0;
obj.zoom = 0;
obj.zoomMin = 0;
obj.zoomMax = 0;
obj.centerX = 0;
obj.centerY = 0;
obj.scaleMode = "showall";
obj.imageScaling = 1;
obj.stageSet = false;
obj.withWindow = false;
obj.hotspots = {};
obj.controllers = [];
obj.started = false;
obj.finished = false;
obj.loadingPictureShown = false;
obj.controllersShown = 0;

obj.addController = function (file, anchor, alpha) {
    this.controllers.push({file: file, anchor: anchor, alpha: alpha, placed: false});
};

// A file name relative to the movie's own folder, wherever the page that shows it lies.
obj.besideMovie = function (file) {
    if (file.indexOf(":") >= 0 || file.charAt(0) == "/") {
        return file;
    }
    var url = _root._url;
    var query = url.indexOf("?");
    if (query >= 0) {
        url = url.substr(0, query);
    }
    return url.substr(0, url.lastIndexOf("/") + 1) + file;
};

// Each controller movie in a clip of its own above the view.
obj.loadControllers = function () {
    var i = 0;
    while (i < this.controllers.length) {
        var clip = _root.createEmptyMovieClip("controller" + i, 40 + i);
        clip.loadMovie(this.besideMovie(this.controllers[i].file));
        i += 1;
    }
};

// A controller is placed once its movie has a size, and again when the window changes: its
// anchor's corner, edge or centre of the window (the anchor counted column by column).
obj.placeControllers = function () {
    var i = 0;
    var size = this.windowWidth + "x" + this.windowHeight;
    while (i < this.controllers.length) {
        var c = this.controllers[i];
        var clip = _root["controller" + i];
        if (c.placedFor != size && clip != undefined && clip._width > 0) {
            clip._x = Math.floor(c.anchor / 3) * (this.windowWidth - clip._width) / 2;
            clip._y = (c.anchor % 3) * (this.windowHeight - clip._height) / 2;
            clip._alpha = c.alpha;
            if (!c.placed) {
                this.controllersShown += 1;
            }
            c.placed = true;
            c.placedFor = size;
        }
        i += 1;
    }
};

obj.addQtHotspot = function (id, title, url, target) {
    this.hotspots["h" + id] = {title: title, url: url, target: target};
};

obj.rect = function (clip, x, y, w, h, colour, alpha) {
    clip.beginFill(colour, alpha);
    clip.moveTo(x, y);
    clip.lineTo(x + w, y);
    clip.lineTo(x + w, y + h);
    clip.lineTo(x, y + h);
    clip.lineTo(x, y);
    clip.endFill();
};

// The stage as the writer's scaling says, once its actions have set it (they follow the code of
// this frame): the loading display then lies where the frames will.
obj.setStage = function () {
    if (this.stageSet) {
        return;
    }
    this.stageSet = true;
    // The window the movie was made for, which the frame fills at the smallest zoom.
    this.designWidth = this.windowWidth;
    this.designHeight = this.windowHeight;
    var mode = this.scaleMode;
    if (mode == "exact") {
        Stage.scaleMode = "exactFit";
    } else if (mode == "noborder") {
        Stage.scaleMode = "noBorder";
    } else if (mode == "showall") {
        Stage.scaleMode = "showAll";
    } else if (mode == "no") {
        Stage.scaleMode = "noScale";
    } else {
        Stage.scaleMode = "noScale";
        Stage.align = "TL";
        this.withWindow = true;
        Stage.addListener(this);
        this.onResize();
        return;
    }
    Stage.align = "";
};

// With the window: the window is the player's area (while the player has not told its size, the
// window the movie was made for).
obj.onResize = function () {
    if (!this.withWindow || Stage.width <= 0 || Stage.height <= 0) {
        return;
    }
    if (Stage.width == this.windowWidth && Stage.height == this.windowHeight) {
        return;
    }
    this.windowWidth = Stage.width;
    this.windowHeight = Stage.height;
    if (!this.started) {
        return;
    }
    this.windowMask.clear();
    this.rect(this.windowMask, 0, 0, this.windowWidth, this.windowHeight, 0, 100);
    this.draw();
};

// The loading bar: the share of the movie's bytes that arrived.
obj.loading = function () {
    this.setStage();
    var bar = _root.pre_bar;
    bar.clear();
    if (!pre_enabled) {
        return;
    }
    var total = _root.getBytesTotal();
    var share = 0;
    if (total > 0) {
        share = _root.getBytesLoaded() / total;
    }
    var w = pre_bar_rect.width;
    var h = pre_bar_rect.height;
    var x = pre_bar_rect.left;
    var y = pre_bar_rect.top;
    if (w <= 0 || h <= 0) {
        w = this.windowWidth * 6 / 10;
        h = 6;
        x = (this.windowWidth - w) / 2;
        y = this.windowHeight - 14;
    }
    this.rect(bar, x, y, w, h, pre_bar_bgcolor & 0xffffff, pre_bar_bgalpha);
    this.rect(bar, x, y, w * share, h, pre_bar_color & 0xffffff, pre_bar_alpha);
    var text = _root.pre_text;
    text._x = pre_text_rect.left;
    text._y = pre_text_rect.top;
    text.textColor = pre_text_fmt.color & 0xffffff;
    text.text = Math.floor(share * 100) + " %";
    this.loadingPicture();
};

// The writer's loading picture, placed by its anchor (row by row) and offset.
obj.loadingPicture = function () {
    if (pre_image != 1 || this.loadingPictureShown) {
        return;
    }
    var p = flash.display.BitmapData.loadBitmap("preloadimage");
    if (p == undefined || p == null || p.width <= 0) {
        return;
    }
    var clip = _root.createEmptyMovieClip("pre_picture", 19);
    clip.attachBitmap(p, 1, "auto", true);
    clip._x = (pre_image_anchor % 3) * (this.windowWidth - p.width) / 2 + pre_imagex;
    clip._y = Math.floor(pre_image_anchor / 3) * (this.windowHeight - p.height) / 2 + pre_imagey;
    this.loadingPictureShown = true;
};

obj.endLoading = function () {
    pre_enabled = false;
    this.finished = true;
    _root.pre_bar.clear();
    _root.pre_text.removeTextField();
    _root.pre_picture.removeMovieClip();
};

// What the movie shows, for the page: the view, the zoom, the loading picture and the controllers.
obj.state = function () {
    return {column: obj.column, row: obj.row, zoom: obj.scale(), loadingPicture: obj.loadingPictureShown, controllers: obj.controllersShown};
};

obj.home = function () {
    this.userActed();
    this.subColumn = this.imgStartX;
    this.subRow = this.imgStartY;
    this.zoomNow = this.zoom;
    this.viewX = 0 - this.centerX;
    this.viewY = 0 - this.centerY;
    this.applyPosition();
    this.draw();
};

obj.zoomIn = function () {
    this.userActed();
    this.setZoom(this.zoomNow * 6 / 5, this.windowWidth / 2, this.windowHeight / 2);
};

obj.zoomOut = function () {
    this.userActed();
    this.setZoom(this.zoomNow * 5 / 6, this.windowWidth / 2, this.windowHeight / 2);
};

obj.toggleAutorotate = function () {
    this.autoActive = !this.autoActive;
};

obj.mod = function (a, n) {
    return ((a % n) + n) % n;
};

obj.clamp = function (v, lo, hi) {
    if (v < lo) {
        return lo;
    }
    if (v > hi) {
        return hi;
    }
    return v;
};

// A picture of the movie by its export name, or null while it has not arrived.
obj.picture = function (name) {
    var p = this.cache[name];
    if (p != undefined) {
        return p;
    }
    p = flash.display.BitmapData.loadBitmap(name);
    if (p == undefined || p == null || p.width <= 0) {
        return null;
    }
    this.cache[name] = p;
    return p;
};

// The zoom relative to the window-filling size, 1 without zooming.
obj.scale = function () {
    if (this.zoomMin <= 0 || this.zoomMax <= this.zoomMin) {
        return 1;
    }
    return this.zoomNow / this.zoomMin;
};

// Window pixels per pixel of the window the movie was made for, at the smallest zoom: 1, or with
// the window as the image scaling says.
obj.baseScale = function () {
    if (!this.withWindow) {
        return 1;
    }
    var sx = this.windowWidth / this.designWidth;
    var sy = this.windowHeight / this.designHeight;
    if (this.imageScaling == 0) {
        return 1;
    }
    if (this.imageScaling == 2) {
        return Math.max(sx, sy);
    }
    if (this.imageScaling == 3) {
        return sx;
    }
    if (this.imageScaling == 4) {
        return sy;
    }
    return Math.min(sx, sy);
};

// The frame's place in the window: width, height, left and top. The view's centre moves only as
// far as the enlarged frame reaches.
obj.geometry = function () {
    var z = this.scale() * this.baseScale();
    var w = this.designWidth * z;
    var h = this.designHeight * z;
    var maxX = Math.max(0, (w - this.windowWidth) / 2) / w;
    var maxY = Math.max(0, (h - this.windowHeight) / 2) / h;
    this.viewX = this.clamp(this.viewX, 0 - maxX, maxX);
    this.viewY = this.clamp(this.viewY, 0 - maxY, maxY);
    return {width: w, height: h, left: this.windowWidth / 2 - w / 2 - this.viewX * w, top: this.windowHeight / 2 - h / 2 - this.viewY * h};
};

obj.draw = function () {
    var p = this.picture("img_" + this.row + "_" + this.column);
    if (p == null) {
        this.wanted = true;
        return;
    }
    this.wanted = false;
    var g = this.geometry();
    var f = this.view.createEmptyMovieClip("frame", 1);
    f.attachBitmap(p, 1, "auto", true);
    f._x = g.left;
    f._y = g.top;
    f._xscale = 100 * g.width / p.width;
    f._yscale = 100 * g.height / p.height;
};

// Keeps the frame point under the window point (x, y) where it is.
obj.setZoom = function (z, x, y) {
    if (this.zoomMin <= 0 || this.zoomMax <= this.zoomMin) {
        return;
    }
    z = this.clamp(z, this.zoomMin, this.zoomMax);
    if (z == this.zoomNow) {
        return;
    }
    var g = this.geometry();
    var fx = (x - g.left) / g.width;
    var fy = (y - g.top) / g.height;
    this.zoomNow = z;
    var g2 = this.geometry();
    this.viewX += (g2.left + fx * g2.width - x) / g2.width;
    this.viewY += (g2.top + fy * g2.height - y) / g2.height;
    this.draw();
};

obj.pan = function (dx, dy) {
    var g = this.geometry();
    this.viewX -= dx / g.width;
    this.viewY -= dy / g.height;
    this.draw();
};

obj.applyPosition = function () {
    if (this.wrapX) {
        this.subColumn = this.mod(this.subColumn, this.imgMaxX);
    } else {
        this.subColumn = this.clamp(this.subColumn, 0, this.imgMaxX - 1);
    }
    if (this.wrapY) {
        this.subRow = this.mod(this.subRow, this.imgMaxY);
    } else {
        this.subRow = this.clamp(this.subRow, 0, this.imgMaxY - 1);
    }
    var c = this.mod(Math.round(this.subColumn), this.imgMaxX);
    var r = this.mod(Math.round(this.subRow), this.imgMaxY);
    if (c != this.column || r != this.row) {
        this.column = c;
        this.row = r;
        this.draw();
    }
};

obj.turn = function (dx, dy) {
    if (this.swapXY) {
        var t = dx;
        dx = dy;
        dy = t;
    }
    if (this.revX) {
        dx = -dx;
    }
    if (this.revY) {
        dy = -dy;
    }
    this.subColumn += dx;
    this.subRow += dy;
    this.applyPosition();
};

obj.userActed = function () {
    this.autoActive = false;
    this.inertia = 0;
};

// The address a link may open, or null, read as a browser reads it: leading and trailing control
// characters and blanks go, and tabs and line breaks go wherever they are. The scheme is the
// text before a ":" that comes before any "/", "?" or "#", in any letter case; only http, https
// and mailto open, and addresses without a scheme (relative to the page). A text before the ":"
// that cannot be a scheme (a letter, then letters, digits, "+", "-" or ".") makes no scheme, so a
// %-escape is never read as part of one.
// An address that starts with two slashes ("\\" counts as "/", as browsers read it after an
// http, https or file: address) is scheme-relative: it leaves for another host with the scheme of
// the movie's own address, and opens only when that is http or https, handed over with the scheme
// written out, so that the browser opens what was judged; from a movie opened from disk it would
// be another host's file:.
obj.linkAddress = function (url, movieUrl) {
    if (url == undefined || url == null) {
        return null;
    }
    url = "" + url;
    var start = 0;
    var end = url.length;
    while (start < end && url.charCodeAt(start) <= 32) {
        start += 1;
    }
    while (end > start && url.charCodeAt(end - 1) <= 32) {
        end -= 1;
    }
    var address = "";
    var i = start;
    while (i < end) {
        var c = url.charCodeAt(i);
        if (c != 9 && c != 10 && c != 13) {
            address += url.charAt(i);
        }
        i += 1;
    }
    if (address == "") {
        return null;
    }
    if (address.length >= 2 && this.isSlash(address.charCodeAt(0)) && this.isSlash(address.charCodeAt(1))) {
        var movieScheme = this.schemeOf(movieUrl);
        if (movieScheme == "http" || movieScheme == "https") {
            return movieScheme + ":" + address;
        }
        return null;
    }
    var scheme = this.schemeOf(address);
    if (scheme == null || scheme == "http" || scheme == "https" || scheme == "mailto") {
        return address;
    }
    return null;
};

// A "/" or a "\", which browsers read alike in http, https and file: addresses.
obj.isSlash = function (code) {
    return code == 47 || code == 92;
};

// The scheme of an address in lower case, or null when it has none.
obj.schemeOf = function (address) {
    if (address == undefined || address == null) {
        return null;
    }
    address = "" + address;
    var i = 0;
    while (i < address.length) {
        var k = address.charCodeAt(i);
        if (k == 47 || k == 63 || k == 35) {
            return null;
        }
        if (k == 58) {
            var scheme = address.substr(0, i).toLowerCase();
            if (this.isScheme(scheme)) {
                return scheme;
            }
            return null;
        }
        i += 1;
    }
    return null;
};

// A letter, then letters, digits, "+", "-" or "." (lower case).
obj.isScheme = function (text) {
    if (text.length == 0) {
        return false;
    }
    var i = 0;
    while (i < text.length) {
        var c = text.charCodeAt(i);
        var letter = c >= 97 && c <= 122;
        var other = (c >= 48 && c <= 57) || c == 43 || c == 45 || c == 46;
        if (!letter && !(i > 0 && other)) {
            return false;
        }
        i += 1;
    }
    return true;
};

obj.hotspotAt = function (x, y) {
    if (x < 0 || y < 0 || x >= this.windowWidth || y >= this.windowHeight) {
        return null;
    }
    var c = this.column;
    var r = this.row;
    if (this.hotspotGroups & 16) {
        c = 0;
    }
    if (this.hotspotGroups & 32) {
        r = 0;
    }
    var p = this.picture("hs_" + r + "_" + c);
    if (p == null) {
        return null;
    }
    var g = this.geometry();
    var fx = (x - g.left) / g.width;
    var fy = (y - g.top) / g.height;
    if (fx < 0 || fy < 0 || fx >= 1 || fy >= 1) {
        return null;
    }
    var id = (p.getPixel(Math.floor(fx * p.width), Math.floor(fy * p.height)) >> 16) & 255;
    if (id == 0) {
        return null;
    }
    var h = this.hotspots["h" + id];
    if (h == undefined) {
        return null;
    }
    return h;
};

obj.hover = function (x, y) {
    var h = this.hotspotAt(x, y);
    var label = _root.hslabel;
    if (h == null || h.title == "") {
        label._visible = false;
        return;
    }
    label.htmlText = h.title;
    label._x = Math.min(x + 12, Math.max(0, this.windowWidth - label._width));
    label._y = Math.min(y + 12, Math.max(0, this.windowHeight - label._height));
    label._visible = true;
};

// Whether the pointer is on a controller's drawing: a press there is the controller's.
obj.overController = function () {
    var i = 0;
    while (i < this.controllers.length) {
        var clip = _root["controller" + i];
        if (clip != undefined && clip.hitTest(_root._xmouse, _root._ymouse, true)) {
            return true;
        }
        i += 1;
    }
    return false;
};

obj.onMouseDown = function () {
    var x = _root._xmouse;
    var y = _root._ymouse;
    if (x < 0 || y < 0 || x >= this.windowWidth || y >= this.windowHeight || this.overController()) {
        return;
    }
    this.userActed();
    this.dragging = true;
    this.dragMoved = false;
    this.originX = x;
    this.originY = y;
    this.lastX = x;
    this.lastY = y;
    this.joyX = 0;
    this.joyY = 0;
    this.samples = [];
    this.dragPan = this.scale() > 1000001 / 1000000;
};

obj.onMouseMove = function () {
    var x = _root._xmouse;
    var y = _root._ymouse;
    if (!this.dragging) {
        this.hover(x, y);
        return;
    }
    var dx = x - this.lastX;
    var dy = y - this.lastY;
    this.lastX = x;
    this.lastY = y;
    if (Math.abs(x - this.originX) > 4 || Math.abs(y - this.originY) > 4) {
        this.dragMoved = true;
    }
    var perStep = 10;
    if (this.dragPan) {
        this.pan(dx, dy);
        return;
    }
    if (this.control == 3) {
        this.subColumn = x / this.windowWidth * this.imgMaxX;
        this.subRow = y / this.windowHeight * this.imgMaxY;
        this.applyPosition();
        return;
    }
    if (this.control == 2) {
        this.joyX = (x - this.originX) / perStep;
        this.joyY = (y - this.originY) / perStep;
        return;
    }
    this.turn(-dx / perStep, -dy / perStep);
    var now = getTimer();
    this.samples.push({t: now, d: -dx / perStep});
    while (this.samples.length > 0 && now - this.samples[0].t > 100) {
        this.samples.shift();
    }
};

obj.onMouseUp = function () {
    if (!this.dragging) {
        return;
    }
    this.dragging = false;
    this.joyX = 0;
    this.joyY = 0;
    if (!this.dragMoved) {
        var h = this.hotspotAt(_root._xmouse, _root._ymouse);
        var address = null;
        if (h != null) {
            address = this.linkAddress(h.url, _root._url);
        }
        if (address != null) {
            var target = h.target;
            if (target == undefined || target == null || target == "") {
                target = "_self";
            }
            _root.getURL(address, target);
        }
        return;
    }
    if (this.control == 1 && !this.dragPan && this.samples.length > 0 && getTimer() - this.samples[this.samples.length - 1].t < 100) {
        var distance = 0;
        var i = 0;
        while (i < this.samples.length) {
            distance += this.samples[i].d;
            i += 1;
        }
        this.inertia = this.clamp(distance * 10, 0 - 2 * this.imgMaxX, 2 * this.imgMaxX);
    }
};

obj.onKeyDown = function () {
    var code = Key.getCode();
    if (code == 37) {
        this.userActed();
        this.turn(-1, 0);
    } else if (code == 39) {
        this.userActed();
        this.turn(1, 0);
    } else if (code == 38) {
        this.userActed();
        this.turn(0, -1);
    } else if (code == 40) {
        this.userActed();
        this.turn(0, 1);
    } else if (code == 36) {
        this.home();
    } else if (code == 32) {
        this.toggleAutorotate();
    } else {
        var ascii = Key.getAscii();
        if (ascii == 43 || ascii == 61 || code == 107) {
            this.zoomIn();
        } else if (ascii == 45 || ascii == 95 || code == 109) {
            this.zoomOut();
        }
    }
};

// Where the pointer is over the window, the wheel zooms about it.
obj.onMouseWheel = function (delta) {
    var x = _root._xmouse;
    var y = _root._ymouse;
    if (x < 0 || y < 0 || x >= this.windowWidth || y >= this.windowHeight) {
        return;
    }
    this.userActed();
    this.setZoom(this.zoomNow * Math.pow(2003 / 2000, delta * 40), x, y);
};

obj.tick = function () {
    if (!this.finished) {
        this.loading();
    }
    if (!this.started) {
        return;
    }
    this.placeControllers();
    var now = getTimer();
    var dt = (now - this.lastTick) / 1000;
    this.lastTick = now;
    if (dt > 1 / 10) {
        dt = 1 / 10;
    }
    if (this.wanted) {
        this.draw();
    }
    if (this.autoActive) {
        this.autoCount += 1;
        if (this.autoCount >= this.autodelay) {
            this.autoCount = 0;
            this.turn(1, 0);
        }
    }
    if (this.inertia != 0 && !this.dragging) {
        this.turn(this.inertia * dt, 0);
        this.inertia = this.inertia * Math.pow(5 / 100, dt);
        if (Math.abs(this.inertia) < 1 / 2) {
            this.inertia = 0;
        }
    }
    if (this.dragging && this.control == 2) {
        this.turn(0 - this.joyX * dt * 2, 0 - this.joyY * dt * 2);
    }
};

obj.start = function () {
    if (this.started) {
        return;
    }
    this.setStage();
    this.started = true;
    this.cache = {};
    this.column = -1;
    this.row = -1;
    this.subColumn = this.imgStartX;
    this.subRow = this.imgStartY;
    this.inertia = 0;
    this.autoCount = 0;
    this.autoActive = this.autoplay;
    this.lastTick = getTimer();
    this.zoomNow = this.clamp(this.zoom, this.zoomMin, this.zoomMax);
    this.viewX = 0 - this.centerX;
    this.viewY = 0 - this.centerY;
    this.view = _root.createEmptyMovieClip("view", 10);
    // The zoomed frame shows only within the window.
    this.windowMask = _root.createEmptyMovieClip("viewmask", 11);
    this.rect(this.windowMask, 0, 0, this.windowWidth, this.windowHeight, 0, 100);
    this.view.setMask(this.windowMask);
    _root.createTextField("hslabel", 30, 0, 0, 20, 20);
    var label = _root.hslabel;
    label.html = true;
    label.autoSize = "left";
    label.background = true;
    label.border = true;
    label.selectable = false;
    label._visible = false;
    Mouse.addListener(this);
    Key.addListener(this);
    this.loadControllers();
    this.applyPosition();
};

_root.createEmptyMovieClip("pre_bar", 20);
_root.createTextField("pre_text", 21, 0, 0, 120, 20);
_root.pre_text.selectable = false;
flash.external.ExternalInterface.addCallback("rotavueState", obj, obj.state);
_root.onEnterFrame = function () {
    obj.tick();
};

// @frame start
// The loading display once at least, with what the writer's actions of the first frame set.
obj.loading();
obj.start();

// @frame end
obj.endLoading();
_root.stop();
