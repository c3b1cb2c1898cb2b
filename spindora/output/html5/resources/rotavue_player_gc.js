// Rotavue HTML5 object-movie player.
//
// Shows an object movie (a grid of photos: columns are turntable steps, rows camera heights,
// states alternative looks) described by the player configuration XML (root element "vrobject"),
// either as one picture per frame or as multiresolution level tiles, with area, point and polygon
// hotspots, and hosts the skin of skin.js (class rotavueSkin), which calls the public members below.
//
// Use on a page:
//   obj = new rotavuePlayer("container");   // id of the element the player fills
//   skin = new rotavueSkin(obj);             // optional, from skin.js
//   obj.readConfigUrl("object.xml");         // over http(s)
// A page opened from a folder (file://) cannot read object.xml with a request in most browsers.
// There the page hands the XML text in: obj.readConfigString(text[, baseUrl]), or keeps it in
// <script type="text/xml" data-src="object.xml">...</script>, which readConfigUrl("object.xml")
// finds before it asks the network. Pictures load as <img> sources, which file:// allows.
// Area hotspots read the pixels of their index pictures; browsers refuse that for file:// pictures
// unless they allow file access, so over file:// only point and polygon hotspots are sure to work.
//
// Plain JavaScript without dependencies; no network access beyond the movie's own files.

var rotavuePlayer = (function () {
	'use strict';

	var LEVEL_TILE_DEFAULT = 'tiles/c%c_l%r_%y_%x.jpg';
	var MAX_PARALLEL_LOADS = 6;
	var CLICK_SLOP = 4; // pixels a press may move and still count as a click
	var DRAG_PIXELS_PER_STEP = 100; // divided by the sensitivity: pixels of drag per frame step
	var AUTOROTATE_STEPS_PER_SECOND = 5; // at speed 1

	function num(element, name, fallback) {
		if (!element || !element.hasAttribute(name))
			return fallback;
		var v = parseFloat(element.getAttribute(name));
		return isNaN(v) ? fallback : v;
	}
	function int(element, name, fallback) {
		return Math.round(num(element, name, fallback));
	}
	function flag(element, name, fallback) {
		return num(element, name, fallback ? 1 : 0) !== 0;
	}
	function text(element, name) {
		return element && element.hasAttribute(name) ? element.getAttribute(name) : '';
	}
	function child(element, name) {
		if (!element)
			return null;
		for (var n = element.firstChild; n; n = n.nextSibling)
			if (n.nodeType === 1 && n.nodeName === name)
				return n;
		return null;
	}
	function children(element, name) {
		var r = [];
		if (!element)
			return r;
		for (var n = element.firstChild; n; n = n.nextSibling)
			if (n.nodeType === 1 && n.nodeName === name)
				r.push(n);
		return r;
	}
	// "0xrrggbb" and an alpha from 0 to 1 as a CSS colour.
	function cssColour(value, alpha, fallback) {
		var m = /^(?:0x|#)([0-9a-fA-F]{6})$/.exec(value || '');
		var hex = m ? m[1] : fallback;
		var r = parseInt(hex.substr(0, 2), 16), g = parseInt(hex.substr(2, 2), 16), b = parseInt(hex.substr(4, 2), 16);
		if (alpha === undefined || isNaN(alpha))
			alpha = 1;
		return 'rgba(' + r + ',' + g + ',' + b + ',' + alpha + ')';
	}
	function clamp(v, lo, hi) {
		return v < lo ? lo : (v > hi ? hi : v);
	}
	function mod(a, n) {
		return ((a % n) + n) % n;
	}
	// Expands the %-placeholders of a tile name: %c frame, %r level from the largest, %l level from
	// the smallest, %x and %y the tile; zeros after "%" pad, an upper-case letter counts from 1.
	function expandTileName(pattern, values) {
		var out = '';
		var i = 0;
		while (i < pattern.length) {
			var ch = pattern.charAt(i);
			if (ch !== '%') {
				out += ch;
				i++;
				continue;
			}
			i++;
			var zeros = 0;
			while (i < pattern.length && pattern.charAt(i) === '0') {
				zeros++;
				i++;
			}
			if (i >= pattern.length) {
				out += '0';
				break;
			}
			var letter = pattern.charAt(i++);
			var lower = letter.toLowerCase();
			var v = values.hasOwnProperty(lower) ? values[lower] : 0;
			if (letter !== lower)
				v += 1;
			var s = String(v);
			while (s.length < zeros + 1)
				s = '0' + s;
			out += s;
		}
		return out;
	}
	function joinUrl(base, path) {
		if (!base || /^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(path) || path.charAt(0) === '/')
			return path;
		return base + path;
	}
	// The address a link may open, or null. The text is resolved as the browser resolves a link
	// (its URL parser drops leading and trailing control characters and blanks and every tab and
	// line break, so "java&#9;script:" is a script address to it), and the address it resolves to
	// decides: http, https and mailto addresses open, and addresses relative to the page that
	// stay on the page's own scheme and host. javascript:, vbscript:, data: and every other
	// scheme do not, however they are written; nor does a scheme-relative address that leaves
	// the page's host on a page of another scheme ("//host/x", "\\host\x" or "/\host" on a
	// file: page is file://host/x). A %-escape is never read as part of a scheme: "%6Aavascript:x"
	// is a relative address.
	function linkAddress(text) {
		var page, resolved;
		try {
			page = new URL(document.baseURI);
			resolved = new URL(text, page);
		} catch (e) {
			return null;
		}
		if (/^(https?|mailto):$/.test(resolved.protocol))
			return resolved.href;
		try {
			new URL(text); // throws for an address without a scheme of its own
			return null;
		} catch (e) {}
		if (resolved.protocol !== page.protocol || resolved.host !== page.host)
			return null;
		return resolved.href;
	}
	function folderOf(url) {
		var p = url.lastIndexOf('/');
		return p >= 0 ? url.substr(0, p + 1) : '';
	}

	function installStyleSheet() {
		if (document.getElementById('rotavue_player_style'))
			return;
		var style = document.createElement('style');
		style.id = 'rotavue_player_style';
		style.textContent = '.rotavue_skin { pointer-events: none; } .rotavue_skin > * { pointer-events: auto; }';
		(document.head || document.documentElement).appendChild(style);
	}

	var playerCount = 0; // players on the page, for the ids of their elements

	function Player(containerId) {
		var me = this;
		this.container = typeof containerId === 'string' ? document.getElementById(containerId) : containerId;
		if (!this.container)
			throw new Error('rotavuePlayer: no element with the id "' + containerId + '"');

		// Members skin.js reads.
		this.skinObj = null;
		this.checkLoaded = [];
		this.transitionsDisabled = false;
		this.mouse = { x: 0, y: 0 };
		this.emptyHotspot = { id: '', title: '', url: '', target: '', skinid: '' };
		this.hotspot = this.emptyHotspot;
		this.userdata = {
			title: '', description: '', author: '', datetime: '', copyright: '', source: '',
			information: '', comment: '', latitude: '', longitude: '', tags: []
		};

		// The player's own state, readable for pages and tests.
		this.column = 0;
		this.row = 0;
		this.state = 0;
		this.zoom = 1;
		this.displayedFrame = null; // {column,row,state} last drawn, null before the first
		this.displayedLevel = -1; // level index (from the largest) whose tiles were drawn last
		this.configLoaded = false;
		this.isFullscreen = false;

		this.margins = [0, 0, 0, 0];
		this.config = null;
		this.baseUrl = '';
		this.frames = {}; // frame index -> {img, loaded, failed}
		this.tiles = {}; // tile key -> {img, loaded, failed}
		this.areaPictures = {}; // hotspot picture key -> {img, loaded, data}
		this.queue = [];
		this.loading = 0;
		this.preloadTotal = 0;
		this.preloadDone = 0;
		this.loadedSignalled = false;
		this.subColumn = 0; // fractional frame position while dragging or rotating
		this.subRow = 0;
		this.centerX = 0; // view centre as an offset from the frame's centre, in frame fractions
		this.centerY = 0;
		this.polygonMode = 0;
		this.autorotate = { active: false, speed: 1, delay: 5, pingpong: false, onlyonce: false, direction: 1, stepsLeft: -1 };
		this.lastInteraction = 0;
		this.inertia = 0;
		this.animation = null;
		this.hoverHotspot = null;
		this.dirty = true;
		this.generation = 0;

		this.container.innerHTML = '';
		var player = document.createElement('div');
		player.setAttribute('style', 'position:relative;left:0px;top:0px;width:100%;height:100%;overflow:hidden;' +
			'-webkit-user-select:none;user-select:none;outline:none;');
		player.tabIndex = 0;
		player.className = 'rotavue_player';
		// For assistive technology: an application that takes the keys, named after the movie's
		// title, with its keys as the description.
		player.setAttribute('role', 'application');
		player.setAttribute('aria-roledescription', 'object movie');
		this.container.appendChild(player);
		this.divPlayer = player;
		this.divHelp = document.createElement('div');
		this.divHelp.id = 'rotavue_player_help_' + (++playerCount);
		this.divHelp.hidden = true;
		player.appendChild(this.divHelp);
		player.setAttribute('aria-describedby', this.divHelp.id);
		this.updateAccessibleText();

		var viewport = document.createElement('div');
		viewport.setAttribute('style', 'position:absolute;overflow:hidden;left:0px;top:0px;width:100%;height:100%;');
		player.appendChild(viewport);
		this.divViewport = viewport;

		this.canvas = document.createElement('canvas');
		this.canvas.setAttribute('style', 'position:absolute;left:0px;top:0px;width:100%;height:100%;');
		viewport.appendChild(this.canvas);

		this.divHotspots = document.createElement('div');
		this.divHotspots.setAttribute('style', 'position:absolute;left:0px;top:0px;width:100%;height:100%;');
		viewport.appendChild(this.divHotspots);
		this.svgPolygons = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
		this.svgPolygons.setAttribute('style', 'position:absolute;left:0px;top:0px;width:100%;height:100%;overflow:visible;');
		this.divHotspots.appendChild(this.svgPolygons);
		this.divMarkers = document.createElement('div');
		this.divMarkers.setAttribute('style', 'position:absolute;left:0px;top:0px;width:0px;height:0px;');
		this.divHotspots.appendChild(this.divMarkers);

		this.divLabel = document.createElement('div');
		this.divLabel.className = 'rotavue_hotspot_label';
		this.divLabel.setAttribute('style', 'position:absolute;visibility:hidden;pointer-events:none;z-index:10;' +
			'font-family:Verdana,Arial,Helvetica,sans-serif;font-size:12px;padding:2px 4px;box-sizing:border-box;');
		viewport.appendChild(this.divLabel);

		this.divProgress = document.createElement('div');
		this.divProgress.className = 'rotavue_progress';
		this.divProgress.setAttribute('style', 'position:absolute;left:20%;width:60%;top:50%;height:6px;margin-top:-3px;' +
			'border:1px solid rgba(0,0,0,0.6);background:rgba(255,255,255,0.6);visibility:hidden;z-index:5;pointer-events:none;');
		this.divProgressBar = document.createElement('div');
		this.divProgressBar.setAttribute('style', 'width:0%;height:100%;background:rgba(0,0,0,0.6);');
		this.divProgress.appendChild(this.divProgressBar);
		viewport.appendChild(this.divProgress);

		this.divMessage = document.createElement('div');
		this.divMessage.setAttribute('style', 'position:absolute;left:10px;top:10px;right:10px;visibility:hidden;' +
			'font-family:Verdana,Arial,Helvetica,sans-serif;font-size:12px;color:#a00;z-index:6;');
		viewport.appendChild(this.divMessage);

		// The skin's layer above the movie; skin.js builds its elements in here.
		// It covers the movie but lets the pointer through except on the skin's own elements.
		installStyleSheet();
		this.divSkin = document.createElement('div');
		this.divSkin.className = 'rotavue_skin';
		this.divSkin.setAttribute('style', 'position:absolute;left:0px;top:0px;width:100%;height:100%;z-index:20;');
		player.appendChild(this.divSkin);
		// Skin callbacks until skin.js puts its own in place.
		['twViewerInit', 'twLoaded', 'twReLoaded', 'twLoadedLevels', 'twReLoadedLevels', 'twEnterFullscreen',
			'twExitFullscreen', 'twUpdateSize'].forEach(function (name) {
			me.divSkin[name] = function () {};
		});

		this.installInput();
		this.lastSize = '';
		this.tick = function (time) {
			me.onTick(time);
			window.requestAnimationFrame(me.tick);
		};
		window.requestAnimationFrame(this.tick);
		window.addEventListener('resize', function () { me.updateSize(); });
		['fullscreenchange', 'webkitfullscreenchange'].forEach(function (name) {
			document.addEventListener(name, function () { me.onFullscreenChange(); });
		});
		this.updateSize();
	}

	var P = Player.prototype;

	// --- Configuration ---------------------------------------------------------------------

	// Reads the configuration from url. A <script type="text/xml" data-src="url"> of the page is
	// used in its place when there is one (pages opened from a folder).
	P.readConfigUrl = function (url) {
		var me = this;
		var scripts = document.getElementsByTagName('script');
		for (var i = 0; i < scripts.length; i++) {
			if (/xml/.test(scripts[i].type || '') && scripts[i].getAttribute('data-src') === url) {
				this.readConfigString(scripts[i].textContent, folderOf(url));
				return;
			}
		}
		var request = new XMLHttpRequest();
		request.onload = function () {
			if ((request.status >= 200 && request.status < 300) || (request.status === 0 && request.responseText)) {
				me.readConfigString(request.responseText, folderOf(url));
			} else {
				me.showMessage('Can not load ' + url + ' (HTTP ' + request.status + ')');
			}
		};
		request.onerror = function () {
			me.showMessage('Can not load ' + url + (location.protocol === 'file:' ?
				': pages opened from a folder must hand the configuration in (readConfigString)' : ''));
		};
		request.open('GET', url, true);
		try {
			request.send();
		} catch (e) {
			request.onerror();
		}
	};

	// Reads the configuration from XML text; picture paths are relative to baseUrl (default: the page).
	P.readConfigString = function (xmlText, baseUrl) {
		var doc = new DOMParser().parseFromString(xmlText, 'text/xml');
		var root = doc.documentElement;
		if (!root || root.nodeName !== 'vrobject' || doc.getElementsByTagName('parsererror').length > 0) {
			this.showMessage('The player configuration is no vrobject document.');
			return false;
		}
		this.baseUrl = baseUrl === undefined || baseUrl === null ? '' : String(baseUrl);
		if (this.baseUrl && this.baseUrl.charAt(this.baseUrl.length - 1) !== '/')
			this.baseUrl += '/';
		var reload = this.configLoaded;
		this.parseConfig(root);
		this.startMovie(reload);
		return true;
	};

	P.parseConfig = function (root) {
		var input = child(root, 'input');
		var control = child(root, 'control');
		var view = child(root, 'view');
		var c = {};
		c.columns = Math.max(1, int(input, 'columns', 1));
		c.rows = Math.max(1, int(input, 'rows', 1));
		c.states = Math.max(1, int(input, 'states', 1));
		c.windowWidth = int(input, 'windowwidth', 640);
		c.windowHeight = int(input, 'windowheight', 480);
		c.width = int(input, 'width', 0);
		c.height = int(input, 'height', 0);
		if (c.width > 0 && c.height <= 0)
			c.height = Math.round(c.width * c.windowHeight / Math.max(1, c.windowWidth));
		c.fileExtension = text(input, 'fileextension') || 'jpg';
		c.imagePath = input && input.hasAttribute('imagepath') ? input.getAttribute('imagepath') : 'images';
		c.preload = flag(input, 'preload', true);
		c.levels = [];
		children(input, 'level').forEach(function (l) {
			c.levels.push({
				width: int(l, 'width', 0), height: int(l, 'height', 0), embed: flag(l, 'embed', false),
				preload: flag(l, 'preload', false)
			});
		});
		c.levels = c.levels.filter(function (l) { return l.width > 0 && !l.embed; });
		c.levels.sort(function (a, b) { return b.width - a.width; });
		c.levels.forEach(function (l, i) {
			if (l.height <= 0)
				l.height = c.width > 0 ? Math.round(l.width * c.height / c.width) : l.width;
			l.index = i;
		});
		c.tiled = c.levels.length > 0;
		c.levelTileSize = Math.max(1, int(input, 'leveltilesize', 512));
		c.levelBias = num(input, 'levelbias', 0.4);
		c.overlap = flag(input, 'overlap', true) ? 1 : 0;
		c.levelTileUrl = text(input, 'leveltileurl') || LEVEL_TILE_DEFAULT;
		c.levelMemory = Math.max(16, int(input, 'levelmemraw', 300));
		c.aliases = {};
		children(child(input, 'aliases'), 'alias').forEach(function (a) {
			c.aliases[text(a, 'id')] = text(a, 'replace');
		});

		c.wrapX = flag(control, 'wrapx', true);
		c.wrapY = flag(control, 'wrapy', false);
		c.revX = flag(control, 'revx', false);
		c.revY = flag(control, 'revy', false);
		c.swapXY = flag(control, 'swapxy', false);
		c.controller = int(control, 'controller', 1);
		c.sensitivity = Math.max(0.1, num(control, 'sensitivity', 10));
		c.simulateMass = flag(control, 'simulatemass', true);
		c.lockedMouse = flag(control, 'lockedmouse', false);
		c.lockedKeyboard = flag(control, 'lockedkeyboard', false);
		c.lockedWheel = flag(control, 'lockedwheel', false);
		c.invertWheel = flag(control, 'invertwheel', false);
		c.trapWheel = flag(control, 'trapwheel', true);
		c.speedWheel = num(control, 'speedwheel', 1);
		c.autoMoveMode = flag(control, 'automovemode', true);
		c.dblClickFullscreen = flag(control, 'dblclickfullscreen', false);

		var start = child(view, 'start');
		c.startColumn = int(start, 'column', 0);
		c.startRow = int(start, 'row', 0);
		c.startState = int(start, 'state', 0);
		var zoom = child(view, 'zoom');
		c.zoomMin = Math.max(0.01, num(zoom, 'min', 1));
		c.zoomMax = Math.max(c.zoomMin, num(zoom, 'max', 1));
		c.zoomDefault = clamp(num(zoom, 'default', 1), c.zoomMin, c.zoomMax);
		c.centerX = num(zoom, 'centerx', 0);
		c.centerY = num(zoom, 'centery', 0);
		var viewer = child(view, 'viewer');
		c.background = flag(viewer, 'background', true);
		c.backgroundColour = cssColour(text(viewer, 'backgroundcolor'), 1, 'ffffff');
		c.imageScaling = int(viewer, 'imagescaling', 1);

		var auto = child(root, 'autorotate');
		c.autoSpeed = num(auto, 'speed', 1);
		c.autoStart = flag(auto, 'start', false);
		c.autoDelay = num(auto, 'delay', 5);
		c.autoPingpong = flag(auto, 'pingpong', false);
		c.autoOnlyOnce = flag(auto, 'onlyonce', false);

		var ud = child(root, 'userdata');
		this.userdata = {
			title: text(ud, 'title'), description: text(ud, 'description'), author: text(ud, 'author'),
			datetime: text(ud, 'datetime'), copyright: text(ud, 'copyright'), source: text(ud, 'source'),
			information: text(ud, 'info'), comment: text(ud, 'comment'), latitude: text(ud, 'latitude'),
			longitude: text(ud, 'longitude'), tags: []
		};

		this.parseHotspots(root, c);
		this.config = c;
	};

	function parseLabel(label) {
		return {
			enabled: flag(label, 'enabled', true),
			width: int(label, 'width', 180),
			height: int(label, 'height', 20),
			textColour: cssColour(text(label, 'textcolor'), num(label, 'textalpha', 1), '000000'),
			background: flag(label, 'background', true),
			backgroundColour: cssColour(text(label, 'backgroundcolor'), num(label, 'backgroundalpha', 1), 'ffffff'),
			border: flag(label, 'border', true),
			borderColour: cssColour(text(label, 'bordercolor'), num(label, 'borderalpha', 1), '000000'),
			borderRadius: int(label, 'borderradius', 1),
			wordWrap: flag(label, 'wordwrap', true)
		};
	}

	function hotspotObject(element) {
		return {
			id: text(element, 'id'), title: text(element, 'title'), url: text(element, 'url'),
			target: text(element, 'target'), skinid: text(element, 'skinid')
		};
	}

	P.parseHotspots = function (root, c) {
		var qt = child(root, 'qthotspots');
		var hs = child(root, 'hotspots');
		c.areaEnabled = flag(qt, 'enabled', false);
		c.areaReuse = int(qt, 'reuse', 8);
		c.areas = children(qt, 'hotspot').map(hotspotObject);
		c.label = parseLabel(child(qt, 'label') || child(hs, 'label'));
		var style = child(hs, 'polystyle');
		c.polyStyle = {
			mode: int(style, 'mode', 1),
			fill: cssColour(text(style, 'backgroundcolor'), num(style, 'backgroundalpha', 64 / 255), '0000ff'),
			stroke: cssColour(text(style, 'bordercolor'), num(style, 'borderalpha', 1), '0000ff')
		};
		this.polygonMode = c.polyStyle.mode;
		c.points = children(hs, 'hotspot').map(function (h) {
			var o = hotspotObject(h);
			o.kind = 'point';
			o.reuse = int(h, 'reuse', 0);
			o.locations = children(h, 'location').map(function (l) {
				return { column: int(l, 'column', 0), row: int(l, 'row', 0), state: int(l, 'state', 0), x: num(l, 'x', 0), y: num(l, 'y', 0) };
			});
			return o;
		});
		c.polygons = children(hs, 'polyhotspot').map(function (h) {
			var o = hotspotObject(h);
			o.kind = 'polygon';
			o.reuse = int(h, 'reuse', 0);
			o.shapes = children(h, 'polygon').map(function (p) {
				var vertices = text(p, 'vertices');
				var polys = vertices === '' ? [] : vertices.split('|').map(function (run) {
					return run.split(';').filter(function (s) { return s !== ''; }).map(function (pair) {
						var xy = pair.split(',');
						return [parseFloat(xy[0]) || 0, parseFloat(xy[1]) || 0];
					});
				});
				return { column: int(p, 'column', 0), row: int(p, 'row', 0), state: int(p, 'state', 0), polygons: polys };
			});
			return o;
		});
	};

	// --- Loading ---------------------------------------------------------------------------

	P.frameIndex = function (column, row, state) {
		var c = this.config;
		return column + c.columns * (row + c.rows * state);
	};

	P.frameUrl = function (column, row, state) {
		var c = this.config;
		var replace = c.aliases[column + '.' + row + '.' + state + '.0'];
		if (replace) {
			var p = replace.split('.');
			column = parseInt(p[0], 10) || 0;
			row = parseInt(p[1], 10) || 0;
			state = parseInt(p[2], 10) || 0;
		}
		var folder = c.imagePath ? c.imagePath + '/' : '';
		return joinUrl(this.baseUrl, folder + 'img_' + state + '_' + row + '_' + column + '.' + c.fileExtension);
	};

	P.tileUrl = function (frame, level, tx, ty) {
		var c = this.config;
		return joinUrl(this.baseUrl, expandTileName(c.levelTileUrl,
			{ c: frame, r: level, l: c.levels.length - 1 - level, x: tx, y: ty }));
	};

	// Queues a picture; urgent ones go first. entry gets img, loaded, failed; done runs once.
	P.request = function (entry, url, urgent, preload) {
		if (entry.img)
			return;
		var me = this;
		var generation = this.generation;
		entry.img = new Image();
		entry.url = url;
		entry.preload = preload;
		var job = function () {
			entry.img.onload = function () {
				if (generation !== me.generation)
					return;
				entry.loaded = true;
				me.finished(entry);
			};
			entry.img.onerror = function () {
				if (generation !== me.generation)
					return;
				entry.failed = true;
				me.finished(entry);
			};
			entry.img.src = url;
		};
		job.entry = entry;
		if (urgent)
			this.queue.unshift(job);
		else
			this.queue.push(job);
		this.pump();
	};

	P.promote = function (entry) {
		for (var i = 0; i < this.queue.length; i++) {
			if (this.queue[i].entry === entry) {
				this.queue.unshift(this.queue.splice(i, 1)[0]);
				return;
			}
		}
	};

	P.pump = function () {
		while (this.loading < MAX_PARALLEL_LOADS && this.queue.length > 0) {
			this.loading++;
			this.queue.shift()();
		}
	};

	P.finished = function (entry) {
		this.loading--;
		if (entry.preload)
			this.preloadDone++;
		this.dirty = true;
		this.pump();
		this.updateProgress();
	};

	P.updateProgress = function () {
		var fraction = this.getPercentLoaded();
		this.divProgressBar.style.width = (fraction * 100).toFixed(1) + '%';
		this.divProgress.style.visibility = fraction < 1 ? 'inherit' : 'hidden';
		if (fraction >= 1 && !this.loadedSignalled && this.configLoaded) {
			this.loadedSignalled = true;
			var skin = this.divSkin;
			if (this.config.tiled) {
				if (this.reloaded) skin.twReLoadedLevels(); else skin.twLoadedLevels();
			}
			if (this.reloaded) skin.twReLoaded(); else skin.twLoaded();
		}
	};

	P.startMovie = function (reload) {
		var c = this.config;
		var me = this;
		this.generation++;
		this.queue = [];
		this.loading = 0;
		this.frames = {};
		this.tiles = {};
		this.areaPictures = {};
		this.preloadTotal = 0;
		this.preloadDone = 0;
		this.loadedSignalled = false;
		this.reloaded = reload;
		this.displayedFrame = null;
		this.displayedLevel = -1;
		this.hoverHotspot = null;
		this.hotspot = this.emptyHotspot;
		this.divMessage.style.visibility = 'hidden';
		this.setView(clamp(c.startColumn, 0, c.columns - 1), clamp(c.startRow, 0, c.rows - 1),
			clamp(c.startState, 0, c.states - 1), c.zoomDefault);
		this.centerX = c.centerX;
		this.centerY = c.centerY;
		this.autorotate = {
			active: c.autoStart || c.autoOnlyOnce, speed: c.autoSpeed, delay: c.autoDelay, pingpong: c.autoPingpong,
			onlyonce: c.autoOnlyOnce, direction: 1, stepsLeft: c.autoOnlyOnce ? c.columns : -1, wanted: c.autoStart || c.autoOnlyOnce
		};
		this.canvas.style.background = c.background ? c.backgroundColour : 'transparent';
		this.buildHotspots();
		this.configLoaded = true;
		this.updateAccessibleText();

		if (c.width > 0) {
			// The start frame first, then the rest of the movie nearest the start first.
			var order = [];
			for (var s = 0; s < c.states; s++)
				for (var r = 0; r < c.rows; r++)
					for (var col = 0; col < c.columns; col++)
						order.push([col, r, s]);
			var start = [this.column, this.row, this.state];
			order.sort(function (a, b) { return me.distance(a, start) - me.distance(b, start); });
			var preloadAll = c.preload;
			order.forEach(function (f, n) {
				if (n > 0 && !preloadAll)
					return;
				// Level tiles count tile by tile (requestTile), plain frames here.
				if (!c.tiled)
					me.preloadTotal++;
				me.requestFrame(f[0], f[1], f[2], n === 0, true);
			});
		}
		this.updateSize(true);
		this.divSkin.twViewerInit();
		this.updateProgress();
		this.dirty = true;
	};

	P.distance = function (a, b) {
		var c = this.config;
		var dc = Math.abs(a[0] - b[0]);
		if (c.wrapX)
			dc = Math.min(dc, c.columns - dc);
		return dc + 4 * Math.abs(a[1] - b[1]) + 16 * Math.abs(a[2] - b[2]);
	};

	// Plain frames: the picture; level tiles: the preloaded levels' tiles of the frame.
	P.requestFrame = function (column, row, state, urgent, preload) {
		var c = this.config;
		var index = this.frameIndex(column, row, state);
		if (!c.tiled) {
			var entry = this.frames[index];
			if (!entry)
				entry = this.frames[index] = {};
			if (entry.img) {
				if (urgent)
					this.promote(entry);
				return;
			}
			this.request(entry, this.frameUrl(column, row, state), urgent, preload);
			return;
		}
		var levels = this.preloadLevels();
		for (var i = levels.length - 1; i >= 0; i--) {
			var level = c.levels[levels[i]];
			var cols = Math.ceil(level.width / c.levelTileSize), rows = Math.ceil(level.height / c.levelTileSize);
			for (var ty = 0; ty < rows; ty++)
				for (var tx = 0; tx < cols; tx++)
					this.requestTile(index, level.index, tx, ty, urgent, preload);
		}
	};

	// Levels loaded for every frame: those marked for preloading, else the smallest.
	P.preloadLevels = function () {
		var c = this.config;
		var r = [];
		c.levels.forEach(function (l) {
			if (l.preload)
				r.push(l.index);
		});
		if (r.length === 0)
			r.push(c.levels.length - 1);
		return r;
	};

	P.requestTile = function (frame, level, tx, ty, urgent, preload) {
		var key = frame + '/' + level + '/' + tx + '/' + ty;
		var entry = this.tiles[key];
		if (!entry) {
			entry = this.tiles[key] = { keep: preload };
			if (preload)
				this.preloadTotal++;
		} else if (entry.img) {
			entry.used = Date.now();
			if (urgent)
				this.promote(entry);
			return entry;
		}
		entry.used = Date.now();
		this.request(entry, this.tileUrl(frame, level, tx, ty), urgent, preload);
		return entry;
	};

	// Drops the least recently shown tiles beyond the memory limit (preloaded tiles stay).
	P.trimTiles = function () {
		var c = this.config;
		var keys = Object.keys(this.tiles).filter(function (k) { return !this.tiles[k].keep && this.tiles[k].loaded; }, this);
		if (keys.length <= c.levelMemory)
			return;
		var tiles = this.tiles;
		keys.sort(function (a, b) { return tiles[a].used - tiles[b].used; });
		for (var i = 0; i < keys.length - c.levelMemory; i++)
			delete tiles[keys[i]];
	};

	// The accessible name (the movie's title) and the description of the keys the movie takes.
	P.updateAccessibleText = function () {
		var c = this.config;
		this.divPlayer.setAttribute('aria-label', this.userdata.title || 'Object movie');
		var mouse = !c || !c.lockedMouse, keys = c && !c.lockedKeyboard;
		var help = [];
		if (mouse || keys)
			help.push((mouse && keys ? 'Drag or use the arrow keys' : mouse ? 'Drag' : 'Use the arrow keys') + ' to turn the object.');
		if (keys) {
			if (c.zoomMax > c.zoomMin)
				help.push('Plus and minus zoom in and out.');
			if (c.states > 1)
				help.push('Page Up and Page Down change the view.');
			help.push('Home goes back to the start, Space starts or stops the rotation.');
		}
		this.divHelp.textContent = help.join(' ');
	};

	P.showMessage = function (message) {
		this.divMessage.textContent = message;
		this.divMessage.style.visibility = 'inherit';
		if (window.console && console.warn)
			console.warn('rotavuePlayer: ' + message);
	};

	P.getPercentLoaded = function () {
		if (!this.configLoaded)
			return 0;
		return this.preloadTotal > 0 ? Math.min(1, this.preloadDone / this.preloadTotal) : 1;
	};

	// --- Geometry and drawing ----------------------------------------------------------------

	P.setMargins = function (left, top, right, bottom) {
		this.margins = [left || 0, top || 0, right || 0, bottom || 0];
		var s = this.divViewport.style;
		s.left = this.margins[0] + 'px';
		s.top = this.margins[1] + 'px';
		s.width = 'calc(100% - ' + (this.margins[0] + this.margins[2]) + 'px)';
		s.height = 'calc(100% - ' + (this.margins[1] + this.margins[3]) + 'px)';
		this.updateSize(true);
	};

	P.updateSize = function (force) {
		var w = this.divViewport.clientWidth, h = this.divViewport.clientHeight;
		var ratio = window.devicePixelRatio || 1;
		var size = w + 'x' + h + '@' + ratio;
		if (size === this.lastSize && !force)
			return;
		this.lastSize = size;
		this.viewWidth = w;
		this.viewHeight = h;
		this.canvas.width = Math.max(1, Math.round(w * ratio));
		this.canvas.height = Math.max(1, Math.round(h * ratio));
		this.pixelRatio = ratio;
		this.updateTouchAction();
		if (this.divSkin.twUpdateSize)
			this.divSkin.twUpdateSize(this.divPlayer.clientWidth, this.divPlayer.clientHeight);
		this.dirty = true;
	};

	// Screen pixels per frame pixel at zoom 1, by the configured image scaling.
	P.baseScale = function () {
		var c = this.config;
		var fw = c.width, fh = c.height, vw = this.viewWidth, vh = this.viewHeight;
		if (fw <= 0 || fh <= 0)
			return 1;
		switch (c.imageScaling) {
		case 0: return c.windowWidth > 0 ? c.windowWidth / fw : 1;
		case 2: return Math.max(vw / fw, vh / fh);
		case 3: return vw / fw;
		case 4: return vh / fh;
		default: return Math.min(vw / fw, vh / fh);
		}
	};

	// The frame's placement on screen: scale and the screen position of the frame's top-left.
	P.geometry = function () {
		var c = this.config;
		var s = this.baseScale() * this.zoom;
		var dw = c.width * s, dh = c.height * s;
		// Keep the view on the picture: the centre moves only as far as the zoomed picture reaches.
		var maxX = Math.max(0, (dw - this.viewWidth) / 2) / Math.max(dw, 1);
		var maxY = Math.max(0, (dh - this.viewHeight) / 2) / Math.max(dh, 1);
		this.centerX = clamp(this.centerX, -maxX, maxX);
		this.centerY = clamp(this.centerY, -maxY, maxY);
		return {
			scale: s, width: dw, height: dh,
			left: this.viewWidth / 2 - dw / 2 - this.centerX * dw,
			top: this.viewHeight / 2 - dh / 2 - this.centerY * dh
		};
	};

	P.draw = function () {
		var c = this.config;
		var ctx = this.canvas.getContext('2d');
		var ratio = this.pixelRatio;
		ctx.setTransform(1, 0, 0, 1, 0, 0);
		ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
		if (!c || c.width <= 0)
			return;
		ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
		ctx.imageSmoothingEnabled = true;
		var g = this.geometry();
		if (c.tiled) {
			this.drawTiles(ctx, g);
		} else {
			var index = this.frameIndex(this.column, this.row, this.state);
			var entry = this.frames[index];
			if (!entry || !entry.img)
				this.requestFrame(this.column, this.row, this.state, true, false);
			else if (!entry.loaded)
				this.promote(entry);
			if (entry && entry.loaded) {
				this.shownEntry = entry;
				this.displayedFrame = { column: this.column, row: this.row, state: this.state };
			}
			// Until the current frame arrives the last one shown stays.
			if (this.shownEntry && this.shownEntry.loaded)
				ctx.drawImage(this.shownEntry.img, g.left, g.top, g.width, g.height);
		}
		this.placeHotspots(g);
	};

	// The level that suits the current magnification: the smallest whose width, with the bias,
	// reaches the screen pixels the frame covers.
	P.wantedLevel = function (g) {
		var c = this.config;
		var needed = g.width * this.pixelRatio;
		for (var i = c.levels.length - 1; i >= 0; i--)
			if (c.levels[i].width * (1 + c.levelBias) >= needed)
				return i;
		return 0;
	};

	P.drawTiles = function (ctx, g) {
		var c = this.config;
		var frame = this.frameIndex(this.column, this.row, this.state);
		var wanted = this.wantedLevel(g);
		var ts = c.levelTileSize, o = c.overlap;
		var drawnAny = false, best = -1;
		var preload = this.preloadLevels();
		// From the smallest level up to the wanted one: coarser tiles fill in where finer are missing.
		for (var li = c.levels.length - 1; li >= wanted; li--) {
			var level = c.levels[li];
			var k = g.width / level.width; // screen pixels per level pixel
			var x0 = Math.max(0, Math.floor(-g.left / k / ts)), y0 = Math.max(0, Math.floor(-g.top / k / ts));
			var x1 = Math.min(Math.ceil(level.width / ts) - 1, Math.floor((this.viewWidth - g.left) / k / ts));
			var y1 = Math.min(Math.ceil(level.height / ts) - 1, Math.floor((this.viewHeight - g.top) / k / ts));
			var need = li === wanted || preload.indexOf(li) >= 0;
			var complete = true;
			for (var ty = y0; ty <= y1; ty++) {
				for (var tx = x0; tx <= x1; tx++) {
					var entry = need ? this.requestTile(frame, li, tx, ty, true, false) : this.tiles[frame + '/' + li + '/' + tx + '/' + ty];
					if (!entry || !entry.loaded) {
						complete = false;
						continue;
					}
					entry.used = Date.now();
					var w = Math.min(ts, level.width - tx * ts), h = Math.min(ts, level.height - ty * ts);
					// Half a screen pixel more at each side hides the seams between tiles.
					ctx.drawImage(entry.img, o, o, w, h, g.left + tx * ts * k - 0.25, g.top + ty * ts * k - 0.25, w * k + 0.5, h * k + 0.5);
					drawnAny = true;
				}
			}
			if (complete && x1 >= x0)
				best = li;
		}
		if (drawnAny) {
			this.displayedFrame = { column: this.column, row: this.row, state: this.state };
			this.displayedLevel = best;
		}
		this.trimTiles();
	};

	// --- Hotspots ----------------------------------------------------------------------------

	function reuseMatches(reuse, location, column, row, state) {
		return ((reuse & 1) || location.column === column) && ((reuse & 2) || location.row === row) &&
			((reuse & 4) || location.state === state);
	}

	P.buildHotspots = function () {
		var me = this;
		var c = this.config;
		this.divMarkers.innerHTML = '';
		while (this.svgPolygons.firstChild)
			this.svgPolygons.removeChild(this.svgPolygons.firstChild);
		var label = c.label;
		var ls = this.divLabel.style;
		ls.width = label.width > 0 ? label.width + 'px' : 'auto';
		ls.height = label.height > 0 ? label.height + 'px' : 'auto';
		ls.color = label.textColour;
		ls.background = label.background ? label.backgroundColour : 'transparent';
		ls.border = label.border ? '1px solid ' + label.borderColour : 'none';
		ls.borderRadius = label.borderRadius + 'px';
		ls.whiteSpace = label.wordWrap ? 'normal' : 'nowrap';
		ls.overflow = 'hidden';
		ls.textAlign = 'center';

		c.points.forEach(function (h) {
			var div;
			if (me.skinObj && me.skinObj.addSkinHotspot) {
				h.skinObject = me.skinObj.addSkinHotspot(h);
				div = h.skinObject.__div;
			} else {
				div = document.createElement('div');
				div.setAttribute('style', 'position:absolute;width:16px;height:16px;margin:-9px 0 0 -9px;border-radius:9px;' +
					'border:1px solid #fff;background:rgba(0,0,0,0.55);cursor:pointer;');
				me.hookHotspot(div, h);
			}
			div.className = (div.className ? div.className + ' ' : '') + 'rotavue_hotspot';
			div.twHotspot = h;
			div.style.position = 'absolute';
			div.style.visibility = 'hidden';
			h.div = div;
			me.divMarkers.appendChild(div);
		});

	};

	// Pointer handling of a hotspot without a skin template: label, skin proxies and its link.
	P.hookHotspot = function (element, h) {
		var me = this;
		element.addEventListener('mouseenter', function () { me.enterHotspot(h); });
		element.addEventListener('mouseleave', function () { me.leaveHotspot(h); });
		element.addEventListener('click', function (e) {
			e.stopPropagation();
			if (!me.dragMoved)
				me.clickHotspot(h);
		});
	};

	P.enterHotspot = function (h) {
		if (this.hoverHotspot === h)
			return;
		if (this.hoverHotspot)
			this.leaveHotspot(this.hoverHotspot);
		this.hoverHotspot = h;
		this.hotspot = h;
		var label = this.config.label;
		if (label.enabled && h.title) {
			this.divLabel.textContent = h.title;
			this.divLabel.style.visibility = 'inherit';
			this.placeLabel();
		}
		this.divPlayer.style.cursor = h.url ? 'pointer' : '';
		if (this.skinObj && this.skinObj.hotspotProxyOver)
			this.skinObj.hotspotProxyOver(h.id);
		if (h.kind === 'polygon')
			this.dirty = true;
	};

	P.leaveHotspot = function (h) {
		if (this.hoverHotspot !== h)
			return;
		this.hoverHotspot = null;
		this.hotspot = this.emptyHotspot;
		this.divLabel.style.visibility = 'hidden';
		this.divPlayer.style.cursor = '';
		if (this.skinObj && this.skinObj.hotspotProxyOut)
			this.skinObj.hotspotProxyOut(h.id);
		if (h.kind === 'polygon')
			this.dirty = true;
	};

	P.clickHotspot = function (h) {
		if (this.skinObj && this.skinObj.hotspotProxyClick)
			this.skinObj.hotspotProxyClick(h.id);
		if (h.url)
			this.openUrl(h.url, h.target);
	};

	P.placeLabel = function () {
		var x = this.mouse.x - this.margins[0], y = this.mouse.y - this.margins[1];
		var w = this.divLabel.offsetWidth, h = this.divLabel.offsetHeight;
		this.divLabel.style.left = clamp(x - w / 2, 0, Math.max(0, this.viewWidth - w)) + 'px';
		this.divLabel.style.top = clamp(y + 20, 0, Math.max(0, this.viewHeight - h)) + 'px';
	};

	P.placeHotspots = function (g) {
		var me = this;
		var c = this.config;
		var col = this.column, row = this.row, state = this.state;
		c.points.forEach(function (h) {
			var at = null;
			for (var i = 0; i < h.locations.length; i++) {
				if (reuseMatches(h.reuse, h.locations[i], col, row, state)) {
					at = h.locations[i];
					break;
				}
			}
			if (at) {
				h.div.style.left = (g.left + at.x * g.width) + 'px';
				h.div.style.top = (g.top + at.y * g.height) + 'px';
				h.div.style.visibility = 'inherit';
			} else {
				h.div.style.visibility = 'hidden';
				if (me.hoverHotspot === h)
					me.leaveHotspot(h);
			}
		});
		// Polygons: one SVG path per polygon hotspot, kept while the movie lasts (the pointer's
		// enter and leave events need the same element), reshaped for the frame on show.
		var mode = this.polygonMode;
		var hovered = this.hoverHotspot && this.hoverHotspot.kind === 'polygon';
		c.polygons.forEach(function (h) {
			var d = '';
			if (mode >= 0) {
				h.shapes.forEach(function (s) {
					if (!reuseMatches(h.reuse, s, col, row, state))
						return;
					s.polygons.forEach(function (poly) {
						poly.forEach(function (p, n) {
							d += (n === 0 ? 'M' : 'L') + (g.left + p[0] * g.width).toFixed(1) + ',' + (g.top + p[1] * g.height).toFixed(1);
						});
						if (poly.length > 0)
							d += 'Z';
					});
				});
			}
			if (!h.path) {
				h.path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
				h.path.setAttribute('fill-rule', 'evenodd');
				h.path.setAttribute('class', 'rotavue_polygon');
				h.path.style.cursor = h.url ? 'pointer' : '';
				h.path.twHotspot = h;
				me.svgPolygons.appendChild(h.path);
			}
			if (d === '') {
				h.path.style.display = 'none';
				if (me.hoverHotspot === h)
					me.leaveHotspot(h);
				return;
			}
			var visible = mode === 1 || (mode === 2 && me.hoverHotspot === h) || (mode === 3 && hovered);
			h.path.style.display = '';
			h.path.setAttribute('d', d);
			h.path.setAttribute('fill', visible ? c.polyStyle.fill : 'rgba(0,0,0,0)');
			h.path.setAttribute('stroke', visible ? c.polyStyle.stroke : 'none');
		});
	};

	P.hookPolygons = function () {
		var me = this;
		var svg = this.svgPolygons;
		svg.addEventListener('mouseover', function (e) {
			if (e.target.twHotspot)
				me.enterHotspot(e.target.twHotspot);
		});
		svg.addEventListener('mouseout', function (e) {
			var to = e.relatedTarget;
			if (e.target.twHotspot && !(to && to.twHotspot === e.target.twHotspot))
				me.leaveHotspot(e.target.twHotspot);
		});
		svg.addEventListener('click', function (e) {
			if (e.target.twHotspot) {
				e.stopPropagation();
				if (!me.dragMoved)
					me.clickHotspot(e.target.twHotspot);
			}
		});
	};

	// Area hotspots: the colour index under the pointer in the frame's hotspot picture.
	P.areaAt = function (x, y) {
		var c = this.config;
		if (!c || !c.areaEnabled || c.areas.length === 0 || c.width <= 0)
			return null;
		var g = this.geometry();
		var fx = (x - g.left) / g.width, fy = (y - g.top) / g.height;
		if (fx < 0 || fy < 0 || fx >= 1 || fy >= 1)
			return null;
		var col = (c.areaReuse & 0x10) ? 0 : this.column;
		var row = (c.areaReuse & 0x20) ? 0 : this.row;
		var state = (c.areaReuse & 0x40) ? 0 : this.state;
		var key = state + '_' + row + '_' + col;
		var entry = this.areaPictures[key];
		if (!entry) {
			var me = this;
			entry = this.areaPictures[key] = { img: new Image() };
			entry.img.onload = function () {
				try {
					var canvas = document.createElement('canvas');
					canvas.width = entry.img.naturalWidth;
					canvas.height = entry.img.naturalHeight;
					var ctx = canvas.getContext('2d');
					ctx.drawImage(entry.img, 0, 0);
					entry.data = ctx.getImageData(0, 0, canvas.width, canvas.height);
				} catch (e) {
					// A picture the browser will not let us read (file:// pages): no area hotspots.
					entry.data = null;
				}
				if (me.lastPointer)
					me.pointerMoved(me.lastPointer.x, me.lastPointer.y);
			};
			var folder = c.imagePath ? c.imagePath + '/' : '';
			entry.img.src = joinUrl(this.baseUrl, folder + 'hs_' + key + '.png');
		}
		if (!entry.data)
			return null;
		var px = Math.floor(fx * entry.data.width), py = Math.floor(fy * entry.data.height);
		var k = entry.data.data[(py * entry.data.width + px) * 4];
		if (!k)
			return null;
		for (var i = 0; i < c.areas.length; i++)
			if (String(c.areas[i].id) === String(k))
				return c.areas[i];
		return c.areas[k - 1] || null;
	};

	P.pointerMoved = function (x, y) {
		var c = this.config;
		if (!c)
			return;
		if (this.hoverHotspot && this.hoverHotspot.kind !== 'area') {
			this.placeLabel();
			return;
		}
		var area = this.areaAt(x, y);
		if (area) {
			area.kind = 'area';
			this.enterHotspot(area);
			this.placeLabel();
		} else if (this.hoverHotspot && this.hoverHotspot.kind === 'area') {
			this.leaveHotspot(this.hoverHotspot);
		}
	};

	// --- View changes ------------------------------------------------------------------------

	P.setView = function (column, row, state, zoom) {
		var c = this.config;
		this.subColumn = column;
		this.subRow = row;
		this.applyPosition();
		if (state !== undefined && state !== null)
			this.state = clamp(Math.round(state), 0, c.states - 1);
		if (zoom !== undefined && zoom !== null)
			this.zoom = clamp(zoom, c.zoomMin, c.zoomMax);
		this.dirty = true;
	};

	// Turns the fractional position into a frame, wrapping or stopping at the edges.
	P.applyPosition = function () {
		var c = this.config;
		if (c.wrapX)
			this.subColumn = mod(this.subColumn, c.columns);
		else
			this.subColumn = clamp(this.subColumn, 0, c.columns - 1);
		if (c.wrapY)
			this.subRow = mod(this.subRow, c.rows);
		else
			this.subRow = clamp(this.subRow, 0, c.rows - 1);
		var column = mod(Math.round(this.subColumn), c.columns);
		var row = mod(Math.round(this.subRow), c.rows);
		if (column !== this.column || row !== this.row) {
			this.column = column;
			this.row = row;
			this.dirty = true;
		}
	};

	// Moves by steps of columns and rows as the controls say (reversal, swapped axes).
	P.turn = function (dx, dy) {
		var c = this.config;
		if (!c)
			return;
		if (c.swapXY) {
			var t = dx;
			dx = dy;
			dy = t;
		}
		if (c.revX)
			dx = -dx;
		if (c.revY)
			dy = -dy;
		this.subColumn += dx;
		this.subRow += dy;
		this.applyPosition();
	};

	P.setZoom = function (zoom, x, y) {
		var c = this.config;
		if (!c)
			return;
		zoom = clamp(zoom, c.zoomMin, c.zoomMax);
		if (zoom === this.zoom)
			return;
		if (x !== undefined && c.width > 0) {
			// Keep the frame point under (x, y) where it is.
			var g = this.geometry();
			var fx = (x - g.left) / g.width, fy = (y - g.top) / g.height;
			this.zoom = zoom;
			var g2 = this.geometry();
			this.centerX += (g2.left + fx * g2.width - x) / g2.width;
			this.centerY += (g2.top + fy * g2.height - y) / g2.height;
		} else {
			this.zoom = zoom;
		}
		this.dirty = true;
	};

	P.pan = function (dx, dy) {
		var g = this.geometry();
		this.centerX -= dx / Math.max(1, g.width);
		this.centerY -= dy / Math.max(1, g.height);
		this.dirty = true;
	};

	P.userActed = function () {
		this.lastInteraction = Date.now();
		this.animation = null;
		if (this.autorotate.active) {
			this.autorotate.active = false;
			this.autorotate.paused = true;
		}
	};

	P.onTick = function (time) {
		var c = this.config;
		var dt = this.lastTick ? Math.min(0.1, (time - this.lastTick) / 1000) : 0;
		this.lastTick = time;
		this.updateSize();
		if (c) {
			var a = this.autorotate;
			// After the pause of an interaction the auto rotation starts again.
			if (a.paused && !this.dragging && c.autoMoveMode && a.delay >= 0 && Date.now() - this.lastInteraction > a.delay * 1000) {
				a.paused = false;
				a.active = true;
			}
			if (a.active && dt > 0)
				this.autorotateStep(dt);
			if (this.inertia && !this.dragging) {
				this.turn(this.inertia * dt, 0);
				this.inertia *= Math.pow(0.05, dt);
				if (Math.abs(this.inertia) < 0.5)
					this.inertia = 0;
			}
			if (this.joystick && this.dragging)
				this.turn(-this.joystick.dx * dt * 2, -this.joystick.dy * dt * 2);
			if (this.animation)
				this.animationStep(dt);
		}
		if (this.dirty) {
			this.dirty = false;
			this.draw();
			if (this.config && !this.loadedSignalled)
				this.updateProgress();
		}
	};

	P.autorotateStep = function (dt) {
		var c = this.config;
		var a = this.autorotate;
		var step = a.speed * AUTOROTATE_STEPS_PER_SECOND * dt * a.direction;
		var before = this.subColumn;
		var next = this.subColumn + step;
		if (a.pingpong) {
			// Back and forth between the first and the last column, wrapping or not.
			if (next > c.columns - 1) {
				next = c.columns - 1;
				a.direction = -a.direction;
			} else if (next < 0) {
				next = 0;
				a.direction = -a.direction;
			}
		}
		this.subColumn = next;
		this.applyPosition();
		if (!c.wrapX && !a.pingpong && this.subColumn === before)
			a.active = false; // at the end of a movie that does not wrap
		if (a.onlyonce) {
			a.stepsLeft -= Math.abs(step);
			if (a.stepsLeft <= 0) {
				a.active = false;
				a.wanted = false;
				a.onlyonce = false;
			}
		}
	};

	P.animationStep = function (dt) {
		var c = this.config;
		var m = this.animation;
		var f = Math.min(1, dt * m.speed);
		var dc = m.column - this.subColumn;
		if (c.wrapX && Math.abs(dc) > c.columns / 2)
			dc -= Math.sign(dc) * c.columns;
		this.subColumn += dc * f;
		this.subRow += (m.row - this.subRow) * f;
		this.zoom += (m.zoom - this.zoom) * f;
		this.applyPosition();
		this.dirty = true;
		if (Math.abs(dc) < 0.05 && Math.abs(m.row - this.subRow) < 0.05 && Math.abs(m.zoom - this.zoom) < 0.005) {
			this.setView(m.column, m.row, null, m.zoom);
			this.animation = null;
		}
	};

	// --- Input ------------------------------------------------------------------------------

	P.installInput = function () {
		var me = this;
		var el = this.divPlayer;
		// Events on the skin's own elements belong to the skin; the movie takes the rest.
		function fromSkin(e) {
			return e.target !== me.divSkin && me.divSkin.contains(e.target);
		}
		function local(e) {
			var r = el.getBoundingClientRect();
			return { x: e.clientX - r.left, y: e.clientY - r.top };
		}
		el.addEventListener('mousemove', function (e) {
			var p = local(e);
			me.mouse.x = p.x;
			me.mouse.y = p.y;
			me.lastPointer = { x: p.x - me.margins[0], y: p.y - me.margins[1] };
			var h = me.hoverHotspot;
			if (h && h.kind === 'polygon' && e.target !== h.path)
				me.leaveHotspot(h);
			if (!me.dragging && !fromSkin(e))
				me.pointerMoved(me.lastPointer.x, me.lastPointer.y);
		});
		el.addEventListener('mouseleave', function () {
			me.lastPointer = null;
			if (me.hoverHotspot && me.hoverHotspot.kind === 'area')
				me.leaveHotspot(me.hoverHotspot);
		});
		el.addEventListener('mousedown', function (e) {
			if (e.button !== 0 || fromSkin(e) || !me.config)
				return;
			el.focus({ preventScroll: true });
			e.preventDefault();
			me.dragStart(local(e), false);
			var move = function (ev) {
				me.dragMove(local(ev));
			};
			var up = function () {
				window.removeEventListener('mousemove', move);
				window.removeEventListener('mouseup', up);
				me.dragEnd();
			};
			window.addEventListener('mousemove', move);
			window.addEventListener('mouseup', up);
		});
		el.addEventListener('click', function (e) {
			if (fromSkin(e) || me.dragMoved || !me.hoverHotspot || me.hoverHotspot.kind !== 'area')
				return;
			me.clickHotspot(me.hoverHotspot);
		});
		el.addEventListener('dblclick', function (e) {
			if (!fromSkin(e) && me.config && me.config.dblClickFullscreen)
				me.toggleFullscreen();
		});
		el.addEventListener('wheel', function (e) {
			var c = me.config;
			// Where the wheel cannot zoom, it scrolls the page as anywhere else.
			if (!c || c.lockedWheel || c.zoomMax <= c.zoomMin || fromSkin(e))
				return;
			if (c.trapWheel)
				e.preventDefault();
			var delta = e.deltaY;
			if (e.deltaMode === 1)
				delta *= 40;
			if (c.invertWheel)
				delta = -delta;
			var p = local(e);
			me.userActed();
			me.setZoom(me.zoom * Math.pow(1.0015, -delta * c.speedWheel), p.x - me.margins[0], p.y - me.margins[1]);
		}, { passive: false });
		el.addEventListener('keydown', function (e) {
			me.keyDown(e);
		});
		el.addEventListener('touchstart', function (e) { me.touchStart(e); }, { passive: false });
		el.addEventListener('touchmove', function (e) { me.touchMove(e); }, { passive: false });
		el.addEventListener('touchend', function (e) { me.touchEnd(e); });
		el.addEventListener('touchcancel', function (e) { me.touchEnd(e); });
		this.hookPolygons();
	};

	P.dragStart = function (p, touch) {
		var c = this.config;
		this.userActed();
		this.inertia = 0;
		this.dragging = true;
		this.dragMoved = false;
		this.dragTouch = touch;
		this.dragOrigin = p;
		this.dragLast = p;
		this.dragTime = Date.now();
		this.dragSamples = [];
		this.dragPan = this.zoom > c.zoomMin + 1e-6 && !c.lockedMouse;
		if (c.controller === 2)
			this.joystick = { dx: 0, dy: 0 };
	};

	P.dragMove = function (p) {
		var c = this.config;
		if (!this.dragging)
			return;
		var dx = p.x - this.dragLast.x, dy = p.y - this.dragLast.y;
		if (Math.abs(p.x - this.dragOrigin.x) > CLICK_SLOP || Math.abs(p.y - this.dragOrigin.y) > CLICK_SLOP)
			this.dragMoved = true;
		var now = Date.now();
		this.dragLast = p;
		this.lastInteraction = now;
		if (c.lockedMouse)
			return;
		if (this.dragPan) {
			this.pan(dx, dy);
			return;
		}
		var perStep = DRAG_PIXELS_PER_STEP / c.sensitivity;
		if (c.controller === 3) {
			// Absolute: the pointer's place in the window chooses the frame.
			this.subColumn = (p.x - this.margins[0]) / Math.max(1, this.viewWidth) * c.columns;
			this.subRow = (p.y - this.margins[1]) / Math.max(1, this.viewHeight) * c.rows;
			this.applyPosition();
			return;
		}
		if (c.controller === 2) {
			this.joystick = { dx: (p.x - this.dragOrigin.x) / perStep, dy: (p.y - this.dragOrigin.y) / perStep };
			return;
		}
		this.turn(-dx / perStep, -dy / perStep);
		// Speed over the last tenth of a second, for the mass simulation after release.
		this.dragSamples.push({ t: now, d: -dx / perStep });
		while (this.dragSamples.length > 0 && now - this.dragSamples[0].t > 100)
			this.dragSamples.shift();
		this.dragTime = now;
	};

	P.dragEnd = function () {
		var c = this.config;
		if (!this.dragging)
			return;
		this.dragging = false;
		this.joystick = null;
		this.lastInteraction = Date.now();
		if (c.simulateMass && c.controller === 1 && !this.dragPan && Date.now() - this.dragTime < 100) {
			var distance = 0;
			this.dragSamples.forEach(function (s) { distance += s.d; });
			var limit = 2 * c.columns; // steps per second: at most two turns
			this.inertia = clamp(distance / 0.1, -limit, limit);
		}
		var me = this;
		// The click that follows a drag must not open a hotspot.
		setTimeout(function () { me.dragMoved = false; }, 0);
	};

	P.keyDown = function (e) {
		var c = this.config;
		if (!c || c.lockedKeyboard || e.altKey || e.ctrlKey || e.metaKey)
			return;
		var handled = true;
		switch (e.key) {
		case 'ArrowLeft': this.turn(-1, 0); break;
		case 'ArrowRight': this.turn(1, 0); break;
		case 'ArrowUp': this.turn(0, -1); break;
		case 'ArrowDown': this.turn(0, 1); break;
		case '+': case '=': this.setZoom(this.zoom * 1.2); break;
		case '-': case '_': this.setZoom(this.zoom / 1.2); break;
		case 'PageUp': this.changeViewState(-1, 1); break;
		case 'PageDown': this.changeViewState(1, 1); break;
		case 'Home': this.setDefaultView(); break;
		case ' ': this.toggleAutorotate(); break;
		default: handled = false;
		}
		if (handled) {
			if (e.key !== ' ')
				this.userActed();
			e.preventDefault();
		}
	};

	// Whether the page can scroll, so a vertical swipe scrolls it instead of turning the movie.
	P.pageScrolls = function () {
		var d = document.documentElement;
		return Math.max(d.scrollHeight, document.body ? document.body.scrollHeight : 0) > window.innerHeight + 1;
	};

	P.updateTouchAction = function () {
		this.divPlayer.style.touchAction = this.pageScrolls() ? 'pan-y' : 'none';
	};

	P.touchStart = function (e) {
		if (!this.config || (e.target !== this.divSkin && this.divSkin.contains(e.target)))
			return;
		this.updateTouchAction();
		var t = e.touches;
		if (t.length === 1) {
			var r = this.divPlayer.getBoundingClientRect();
			this.touchDecided = false;
			this.touchScrolls = false;
			this.touchOrigin = { x: t[0].clientX, y: t[0].clientY };
			this.dragStart({ x: t[0].clientX - r.left, y: t[0].clientY - r.top }, true);
		} else if (t.length === 2) {
			this.dragEnd();
			this.pinch = { distance: this.touchDistance(t), zoom: this.zoom };
			e.preventDefault();
		}
	};

	P.touchDistance = function (t) {
		return Math.max(1, Math.hypot(t[0].clientX - t[1].clientX, t[0].clientY - t[1].clientY));
	};

	P.touchMove = function (e) {
		var t = e.touches;
		if (this.pinch && t.length === 2) {
			e.preventDefault();
			var r = this.divPlayer.getBoundingClientRect();
			this.setZoom(this.pinch.zoom * this.touchDistance(t) / this.pinch.distance,
				(t[0].clientX + t[1].clientX) / 2 - r.left - this.margins[0], (t[0].clientY + t[1].clientY) / 2 - r.top - this.margins[1]);
			this.userActed();
			return;
		}
		if (!this.dragging || t.length !== 1)
			return;
		var dx = t[0].clientX - this.touchOrigin.x, dy = t[0].clientY - this.touchOrigin.y;
		if (!this.touchDecided) {
			if (Math.abs(dx) < CLICK_SLOP && Math.abs(dy) < CLICK_SLOP)
				return;
			this.touchDecided = true;
			// A mostly vertical swipe on a page taller than the window scrolls the page.
			this.touchScrolls = Math.abs(dy) > Math.abs(dx) && this.pageScrolls() && !this.dragPan;
		}
		if (this.touchScrolls) {
			this.dragging = false;
			return;
		}
		e.preventDefault();
		var r = this.divPlayer.getBoundingClientRect();
		this.dragMove({ x: t[0].clientX - r.left, y: t[0].clientY - r.top });
	};

	P.touchEnd = function (e) {
		if (e.touches.length < 2)
			this.pinch = null;
		if (e.touches.length === 0) {
			var tapped = this.dragging && !this.dragMoved;
			this.dragEnd();
			if (tapped && e.changedTouches.length === 1) {
				// A tap on an area hotspot.
				var r = this.divPlayer.getBoundingClientRect();
				var x = e.changedTouches[0].clientX - r.left - this.margins[0], y = e.changedTouches[0].clientY - r.top - this.margins[1];
				var area = this.areaAt(x, y);
				if (area) {
					area.kind = 'area';
					this.clickHotspot(area);
				}
			}
		}
	};

	// --- Members skin.js calls -----------------------------------------------------------------

	// Called by skin buttons on every timer tick while they are pressed.
	P.changePanLog = function (speed) {
		this.userActed();
		this.turn(-0.05 * (parseFloat(speed) || 0), 0);
	};
	P.changeTiltLog = function (speed) {
		this.userActed();
		this.turn(0, -0.02 * (parseFloat(speed) || 0));
	};
	P.changeFovLog = function (speed) {
		this.userActed();
		this.setZoom(this.zoom * Math.exp(-0.01 * (parseFloat(speed) || 0)));
	};

	// Opens a link of the movie (a hotspot's, a skin action's). Skin actions carry their own
	// script; a link never runs one.
	P.openUrl = function (url, target) {
		if (url === undefined || url === null || url === '')
			return;
		var address = linkAddress(String(url));
		if (address === null)
			return;
		if (target && target !== '_self') {
			window.open(address, target);
		} else {
			window.location.href = address;
		}
	};

	// Another movie's configuration (an .xml address) replaces this one; other addresses open.
	P.openNext = function (url, target) {
		if (/\.xml(\?.*)?$/i.test(url || '')) {
			this.readConfigUrl(url);
		} else {
			this.openUrl(url, target);
		}
	};

	P.setDefaultView = function () {
		var c = this.config;
		if (!c)
			return;
		this.animation = null;
		this.setView(c.startColumn, c.startRow, c.startState, c.zoomDefault);
		this.centerX = c.centerX;
		this.centerY = c.centerY;
	};

	P.moveToDefaultView = function (speed) {
		var c = this.config;
		if (!c)
			return;
		this.state = clamp(c.startState, 0, c.states - 1);
		this.moveToView(c.startColumn, c.startRow, c.zoomDefault, speed);
	};

	P.moveToView = function (column, row, zoom, speed) {
		var c = this.config;
		speed = parseFloat(speed);
		if (!(speed > 0)) {
			this.setView(column, row, null, zoom);
			return;
		}
		this.animation = { column: clamp(column, 0, c.columns - 1), row: clamp(row, 0, c.rows - 1),
			zoom: clamp(zoom, c.zoomMin, c.zoomMax), speed: 2 * speed };
	};

	// moveTo(column[, row[, zoom]], speed): the last argument is the speed (0: at once).
	P.moveTo = function () {
		var c = this.config;
		if (!c)
			return;
		var args = Array.prototype.slice.call(arguments);
		var speed = args.length > 1 ? args.pop() : 0;
		var column = parseFloat(args[0]), row = parseFloat(args[1]), zoom = parseFloat(args[2]);
		this.moveToView(isNaN(column) ? this.column : column, isNaN(row) ? this.row : row, isNaN(zoom) ? this.zoom : zoom, speed);
	};

	P.isFullscreenNow = function () {
		return this.isFullscreen;
	};

	P.enterFullscreen = function () {
		if (this.isFullscreen)
			return;
		var me = this;
		var el = this.divPlayer;
		var request = el.requestFullscreen || el.webkitRequestFullscreen;
		var fallback = function () {
			// No fullscreen allowed: fill the browser window instead.
			me.fakeFullscreen = true;
			el.style.position = 'fixed';
			el.style.zIndex = '2147483000';
			el.style.left = '0px';
			el.style.top = '0px';
			el.style.width = '100%';
			el.style.height = '100%';
			me.onFullscreenChange();
		};
		if (!request) {
			fallback();
			return;
		}
		try {
			var result = request.call(el);
			if (result && result.catch)
				result.catch(fallback);
		} catch (e) {
			fallback();
		}
	};

	P.exitFullscreen = function () {
		if (!this.isFullscreen)
			return;
		if (this.fakeFullscreen) {
			this.fakeFullscreen = false;
			var s = this.divPlayer.style;
			s.position = 'relative';
			s.zIndex = '';
			s.width = '100%';
			s.height = '100%';
			this.onFullscreenChange();
			return;
		}
		var exit = document.exitFullscreen || document.webkitExitFullscreen;
		if (exit) {
			var result = exit.call(document);
			if (result && result.catch)
				result.catch(function () {});
		}
	};

	P.toggleFullscreen = function () {
		if (this.isFullscreen)
			this.exitFullscreen();
		else
			this.enterFullscreen();
	};

	P.onFullscreenChange = function () {
		var element = document.fullscreenElement || document.webkitFullscreenElement;
		var now = this.fakeFullscreen || element === this.divPlayer;
		if (now === this.isFullscreen)
			return;
		this.isFullscreen = now;
		this.updateSize(true);
		if (now)
			this.divSkin.twEnterFullscreen();
		else
			this.divSkin.twExitFullscreen();
	};

	// startAutorotate([speed[, delay[, onlyonce]]])
	P.startAutorotate = function (speed, delay, onlyonce) {
		var a = this.autorotate;
		var s = parseFloat(speed);
		if (!isNaN(s) && s !== 0)
			a.speed = s;
		var d = parseFloat(delay);
		if (!isNaN(d))
			a.delay = d;
		if (onlyonce !== undefined)
			a.onlyonce = parseFloat(onlyonce) !== 0;
		if (a.onlyonce && this.config)
			a.stepsLeft = this.config.columns;
		a.active = true;
		a.paused = false;
		a.wanted = true;
		this.animation = null;
	};
	P.stopAutorotate = function () {
		this.autorotate.active = false;
		this.autorotate.paused = false;
		this.autorotate.wanted = false;
	};
	P.toggleAutorotate = function () {
		if (this.autorotate.active || this.autorotate.paused)
			this.stopAutorotate();
		else
			this.startAutorotate();
	};
	P.getIsAutorotating = function () {
		return this.autorotate.active;
	};

	// Sounds: <audio> or <video> elements of the page by id; "_all" (or empty) means all of them.
	P.soundElements = function (id) {
		if (!id || id === '_all' || id === '_main')
			return Array.prototype.slice.call(document.querySelectorAll('audio,video'));
		var e = document.getElementById(id);
		return e && typeof e.play === 'function' ? [e] : [];
	};
	function playQuietly(e) {
		var r = e.play();
		if (r && r.catch)
			r.catch(function () {});
	}
	P.playSound = function (id, loop) {
		this.soundElements(id).forEach(function (e) {
			var n = parseInt(loop, 10);
			e.loop = n === 0;
			e.currentTime = 0;
			playQuietly(e);
		});
	};
	P.stopSound = function (id) {
		this.soundElements(id).forEach(function (e) {
			e.pause();
			e.currentTime = 0;
		});
	};
	P.pauseSound = function (id) {
		this.soundElements(id).forEach(function (e) { e.pause(); });
	};
	P.playPauseSound = function (id, loop) {
		var me = this;
		this.soundElements(id).forEach(function (e) {
			if (e.paused)
				me.playSound(e.id, loop);
			else
				e.pause();
		});
	};
	P.activateSound = function (id, active) {
		this.soundElements(id).forEach(function (e) { e.muted = parseInt(active, 10) === 0; });
	};
	P.setVolume = function (id, volume) {
		this.soundElements(id).forEach(function (e) { e.volume = clamp(parseFloat(volume) || 0, 0, 1); });
	};
	P.changeVolume = function (id, delta) {
		this.soundElements(id).forEach(function (e) { e.volume = clamp(e.volume + (parseFloat(delta) || 0), 0, 1); });
	};

	// changeViewState(state, relative): a state number, or with relative non-zero a step.
	P.changeViewState = function (state, relative) {
		var c = this.config;
		if (!c)
			return;
		var s = parseInt(state, 10) || 0;
		if (parseFloat(relative))
			s = mod(this.state + s, c.states);
		this.state = clamp(s, 0, c.states - 1);
		this.dirty = true;
	};

	// The viewer mode is the image scaling: 0 none, 1 fit, 2 fill, 3 width, 4 height.
	P.changeViewMode = function (mode) {
		if (!this.config)
			return;
		this.config.imageScaling = parseInt(mode, 10) || 0;
		this.dirty = true;
	};

	// changePolygonMode(mode) sets the mode; changePolygonMode(a, b) switches between a and b.
	P.changePolygonMode = function (a, b) {
		a = parseInt(a, 10) || 0;
		if (b !== undefined) {
			b = parseInt(b, 10) || 0;
			this.polygonMode = this.polygonMode === a ? b : a;
		} else {
			this.polygonMode = a;
		}
		this.dirty = true;
	};

	// Angles for skin texts: the turntable angle of the column, the row as a tilt, the zoom.
	P.getPan = function () {
		return this.config ? this.column * 360 / this.config.columns : 0;
	};
	P.getPanN = P.getPan;
	P.getPanNorth = P.getPan;
	P.getTilt = function () {
		return this.row;
	};
	P.getFov = function () {
		return this.zoom;
	};
	P.getZoom = P.getFov;
	P.getCurrentFrame = function () {
		return { column: this.column, row: this.row, state: this.state };
	};

	return Player;
})();
