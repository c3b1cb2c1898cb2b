// The object movie player of the Flash 9/10 output. The writer fills three texts of this class
// (the player configuration, the skin and the sound list) and embeds every picture as an asset
// that ImageRepository hands out by name: "__img_S_R_C" (state, row, column), "__pimg_S_R_C"
// (previews), "__hsimg_S_R_C" (area hotspot pictures, the grey level of a pixel is the hotspot's
// id) and the skin's pictures by their own names. The assets stream in over the movie's frames,
// the start view first: the player shows what has arrived and asks again for the rest.
//
// The skin's sounds are assets "media_ID" described by the sound list; the skin's buttons play,
// pause and stop them and set their volume. The page may ask the movie, through the external
// interface, what it shows: rotavueState() answers the column, row, state, zoom and the sounds
// playing with their positions, and each skin marker's node and whether it is active; and
// changeActiveNode(id) makes the markers of that tour node active.
//
// With level tiles the frames come as square tiles of several levels instead: embedded levels as
// assets "mres_FRAME_LEVEL_X_Y" (the frame's grid index, the level counted from the smallest),
// the others as files named by the configuration's tile pattern, loaded beside the movie. The
// player draws the smaller levels first and the level that suits the zoom over them.
//
// It behaves as the HTML5 player does where Flash can: the three controller kinds (drag, absolute,
// joystick), the mass simulation after a drag, the arrow keys, Page Up/Down for the states, Home,
// the space bar for the auto-rotation, which pauses while the user acts and starts again after its
// delay; the hotspots of the three kinds with their labels and links; the skin's texts, rectangles,
// pictures, buttons and tour-node markers. Every project text is shown as plain text, never read
// as markup, and a link opens only an http, https, mailto or relative address, a scheme-relative
// one only from a movie on the web (Hotspot.linkAddress).
import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.DisplayObject;
import flash.display.Shape;
import flash.display.Sprite;
import flash.display.StageAlign;
import flash.display.StageScaleMode;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.IOErrorEvent;
import flash.events.MouseEvent;
import flash.events.SecurityErrorEvent;
import flash.geom.Matrix;
import flash.net.URLRequest;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;

class RotavuePlayer extends Sprite {
	// Replaced by the writer, each as a whole string constant.
	@:keep var configXml:String = "<vrobject></vrobject>";
	@:keep var skinXml:String = "<skin></skin>";
	@:keep var soundsXml:String = "<sounds></sounds>";

	static inline var DRAG_PIXELS_PER_STEP = 100.0;
	static inline var AUTOROTATE_STEPS_PER_SECOND = 5.0;
	static inline var CLICK_SLOP = 4.0;

	var repository:ImageRepository;

	// Configuration.
	var columns = 1;
	var rows = 1;
	var states = 1;
	var windowWidth = 320; // the window the frame shows in, without the skin's margins
	var windowHeight = 240;
	var frameWidth = 320; // the frame's size at zoom 1: the window the movie was made for
	var frameHeight = 240;
	var withWindow = false; // the stage scaling "stage": the window follows the player's size
	var imageScaling = 1; // in such a window: 0 none, 1 fit, 2 fill, 3 width, 4 height
	var startColumn = 0;
	var startRow = 0;
	var startState = 0;
	var wrapX = true;
	var wrapY = false;
	var revX = false;
	var revY = false;
	var swapXY = false;
	var controller = 1;
	var sensitivity = 10.0;
	var simulateMass = true;
	var lockedMouse = false;
	var lockedKeyboard = false;
	var autoMoveMode = false;
	var autoStart = false;
	var autoSpeed = 1.0;
	var autoDelay = 5.0;
	var autoPingpong = false;
	var autoOnlyOnce = false;
	var smoothing = true;
	var hotspotReuse = 0;
	var marginLeft = 0;
	var marginTop = 0;
	var marginRight = 0;
	var marginBottom = 0;
	var zoomMin = 1.0;
	var zoomMax = 1.0;
	var zoomDefault = 1.0;
	var startCenterX = 0.0;
	var startCenterY = 0.0;
	var lockedWheel = false;
	var invertWheel = false;
	var speedWheel = 1.0;

	// Level tiles, largest level first.
	var levels:Array<Level> = [];
	var levelTileSize = 512;
	var levelBias = 0.4;
	var levelOverlap = 1;
	var levelTileUrl = "tiles/c%c_l%r_%y_%x.jpg";
	var levelMemory = 300;
	var movieFolder = ""; // the address of the movie's folder, which tile names are relative to

	// View.
	var subColumn = 0.0;
	var subRow = 0.0;
	var column = -1;
	var row = -1;
	var state = 0;
	var shown = "";
	var zoom = 1.0;
	var centerX = 0.0; // the view's centre as an offset from the frame's centre, in frame fractions
	var centerY = 0.0;

	// Interaction.
	var dragging = false;
	var dragMoved = false;
	var dragOriginX = 0.0;
	var dragOriginY = 0.0;
	var dragLastX = 0.0;
	var dragLastY = 0.0;
	var dragTime = 0;
	var dragSamples:Array<Array<Float>> = [];
	var dragPan = false;
	var joystickX = 0.0;
	var joystickY = 0.0;
	var inertia = 0.0;
	var lastTick = 0;
	var lastInteraction = 0;
	var autoActive = false;
	var autoPaused = false;
	var autoDirection = 1.0;
	var autoStepsLeft = -1.0;

	// Display.
	var view:Sprite;
	var frame:Bitmap;
	var tileLayer:Shape;
	var tiles:Map<String, Tile> = new Map();
	var tileCount = 0;
	var tileLoads = 0;
	var tileQueue:Array<Tile> = [];
	var hotspotLayer:Sprite;
	var skinLayer:Sprite;
	var label:TextField;
	var loadingBar:Shape;
	var pictures:Map<String, BitmapData> = new Map();
	var missing:Map<String, Bool> = new Map();
	var finished = false;
	var skinView:SkinView = null;
	var skinPending = true; // pictures or movies of the skin have not arrived yet
	var sounds:Array<SkinSound> = [];

	// Hotspots.
	var areaHotspots:Map<Int, Hotspot> = new Map();
	var pointHotspots:Array<Hotspot> = [];
	var polyHotspots:Array<Hotspot> = [];
	var polyFill = 0x0000ff;
	var polyBorder = 0x000000;
	var polyFillAlpha = 0.0;
	var polyBorderAlpha = 0.0;
	var polyMode = 1;
	var labelStyle:Xml = null;
	var hovered:Hotspot = null;
	var hoverX = 0.0;
	var hoverY = 0.0;

	public function new() {
		super();
		repository = new ImageRepository();
		if (stage != null)
			start(null);
		else
			addEventListener(Event.ADDED_TO_STAGE, start);
	}

	public static function main() {
		flash.Lib.current.addChild(new RotavuePlayer());
	}

	// --- Reading the configuration -----------------------------------------------------------

	static function child(parent:Xml, name:String):Xml {
		if (parent == null)
			return null;
		for (e in parent.elementsNamed(name))
			return e;
		return null;
	}

	static function text(e:Xml, name:String, fallback:String):String {
		if (e == null || !e.exists(name))
			return fallback;
		return e.get(name);
	}

	static function num(e:Xml, name:String, fallback:Float):Float {
		var v = Std.parseFloat(text(e, name, ""));
		return Math.isNaN(v) ? fallback : v;
	}

	static function int(e:Xml, name:String, fallback:Int):Int {
		var v = Std.parseInt(text(e, name, ""));
		return v == null ? fallback : v;
	}

	static function flag(e:Xml, name:String, fallback:Bool):Bool {
		if (e == null || !e.exists(name))
			return fallback;
		return int(e, name, 0) != 0;
	}

	static function colour(e:Xml, name:String, fallback:Int):Int {
		var t = text(e, name, "");
		if (t.charAt(0) == "#")
			t = "0x" + t.substr(1);
		var v = Std.parseInt(t);
		return v == null ? fallback : (v & 0xffffff);
	}

	// A document that cannot be read leaves its defaults: a text of the project never stops the
	// movie.
	static function parse(t:String):Xml {
		try {
			return Xml.parse(t).firstElement();
		} catch (e:Dynamic) {
			return null;
		}
	}

	function readConfiguration() {
		var root = parse(configXml);
		if (root == null)
			return;
		var input = child(root, "input");
		columns = Std.int(Math.max(1, int(input, "columns", 1)));
		rows = Std.int(Math.max(1, int(input, "rows", 1)));
		states = Std.int(Math.max(1, int(input, "states", 1)));
		frameWidth = windowWidth = Std.int(Math.max(1, int(input, "windowwidth", int(input, "width", 320))));
		frameHeight = windowHeight = Std.int(Math.max(1, int(input, "windowheight", int(input, "height", 240))));
		var view = child(root, "view");
		var startElement = child(view, "start");
		startColumn = clampInt(int(startElement, "column", 0), 0, columns - 1);
		startRow = clampInt(int(startElement, "row", 0), 0, rows - 1);
		startState = clampInt(int(startElement, "state", 0), 0, states - 1);
		readLevels(input);
		var control = child(root, "control");
		wrapX = flag(control, "wrapx", true);
		wrapY = flag(control, "wrapy", false);
		revX = flag(control, "revx", false);
		revY = flag(control, "revy", false);
		swapXY = flag(control, "swapxy", false);
		controller = int(control, "controller", 1);
		sensitivity = Math.max(0.1, num(control, "sensitivity", 10));
		simulateMass = flag(control, "simulatemass", true);
		lockedMouse = flag(control, "lockedmouse", false);
		lockedKeyboard = flag(control, "lockedkeyboard", false);
		autoMoveMode = flag(control, "automovemode", false);
		lockedWheel = flag(control, "lockedwheel", false);
		invertWheel = flag(control, "invertwheel", false);
		speedWheel = num(control, "speedwheel", 1);
		var zoomElement = child(view, "zoom");
		zoomMin = Math.max(0.01, num(zoomElement, "min", 1));
		zoomMax = Math.max(zoomMin, num(zoomElement, "max", 1));
		zoomDefault = clamp(num(zoomElement, "default", 1), zoomMin, zoomMax);
		startCenterX = num(zoomElement, "centerx", 0);
		startCenterY = num(zoomElement, "centery", 0);
		imageScaling = int(child(view, "viewer"), "imagescaling", 1);
		var auto = child(root, "autorotate");
		autoSpeed = num(auto, "speed", 1);
		autoStart = flag(auto, "start", false);
		autoDelay = num(auto, "delay", 5);
		autoPingpong = flag(auto, "pingpong", false);
		autoOnlyOnce = flag(auto, "onlyonce", false);
		var display = child(root, "display");
		smoothing = flag(display, "smoothing", true);
		// The stage scaling: the movie stretched to the player, scaled to cover it or to fit in it,
		// or unscaled, each centred; or with the window ("stage", also for a keyword the player
		// does not know): the stage is the player's area and the window fills it beside the
		// skin's margins, the frame in it scaled by the image scaling (fitWindow).
		var centred:StageAlign = cast "";
		switch (text(display, "scalemode", "stage")) {
			case "exact":
				stage.scaleMode = StageScaleMode.EXACT_FIT;
				stage.align = centred;
			case "noborder":
				stage.scaleMode = StageScaleMode.NO_BORDER;
				stage.align = centred;
			case "showall":
				stage.scaleMode = StageScaleMode.SHOW_ALL;
				stage.align = centred;
			case "no":
				stage.scaleMode = StageScaleMode.NO_SCALE;
				stage.align = centred;
			default:
				stage.scaleMode = StageScaleMode.NO_SCALE;
				stage.align = StageAlign.TOP_LEFT;
				withWindow = true;
		}
		readHotspots(root);
	}

	function readLevels(input:Xml) {
		if (input == null)
			return;
		for (e in input.elementsNamed("level")) {
			var l = new Level(int(e, "width", 0), int(e, "height", 0), flag(e, "embed", false));
			if (l.width > 0 && l.height > 0)
				levels.push(l);
		}
		levels.sort(function(a, b) return b.width - a.width);
		for (i in 0...levels.length) {
			levels[i].index = i;
			levels[i].fromSmallest = levels.length - 1 - i;
		}
		levelTileSize = Std.int(Math.max(1, int(input, "leveltilesize", 512)));
		levelBias = num(input, "levelbias", 0.4);
		levelOverlap = flag(input, "overlap", true) ? 1 : 0;
		var url = text(input, "leveltileurl", "");
		if (url != "")
			levelTileUrl = url;
		levelMemory = Std.int(Math.max(16, int(input, "levelmemraw", 300)));
	}

	function readSounds() {
		var list = parse(soundsXml);
		if (list == null)
			return;
		for (e in list.elementsNamed("sound")) {
			var id = text(e, "id", "");
			if (id != "")
				sounds.push(new SkinSound(id, num(e, "level", 1), int(e, "loop", 0)));
		}
	}

	// The sounds an action names: one by its id, all of them for an empty id, "_all" or "_main".
	public function soundsNamed(id:String):Array<SkinSound> {
		if (id == null || id == "" || id == "_all" || id == "_main")
			return sounds;
		return sounds.filter(function(s) return s.id == id);
	}

	// A data block of the movie (an embedded SWF element), or null while it has not arrived.
	public function data(name:String):flash.utils.ByteArray {
		try {
			return repository.getByteArray(name);
		} catch (e:Dynamic) {
			return null;
		}
	}

	// A file name relative to the movie's own folder.
	public function besideMovie(url:String):String {
		return isRelative(url) ? movieFolder + url : url;
	}

	public function soundRepository():ImageRepository {
		return repository;
	}

	// Where the page can script the movie; a page that cannot changes nothing.
	function exposeState() {
		try {
			if (!flash.external.ExternalInterface.available)
				return;
			flash.external.ExternalInterface.addCallback("rotavueState", function() {
				var playing = {};
				for (s in sounds)
					if (s.position() >= 0)
						Reflect.setField(playing, s.id, s.position());
				return {column: column, row: row, state: state, zoom: zoom, sounds: playing,
					markers: skinView != null ? skinView.markerStates() : []};
			});
			// As the HTML5 skin's changeActiveNode: the markers of that tour node show as active.
			flash.external.ExternalInterface.addCallback("changeActiveNode", function(id:Dynamic) {
				if (skinView != null)
					skinView.changeActiveNode(id == null ? "" : Std.string(id));
			});
		} catch (e:Dynamic) {}
	}

	function readHotspots(root:Xml) {
		var qt = child(root, "qthotspots");
		hotspotReuse = int(qt, "reuse", 0);
		if (flag(qt, "enabled", false)) {
			for (e in qt.elementsNamed("hotspot")) {
				var h = Hotspot.fromXml(e);
				areaHotspots.set(h.id, h);
			}
		}
		labelStyle = child(qt, "label");
		var list = child(root, "hotspots");
		if (list == null)
			return;
		if (labelStyle == null)
			labelStyle = child(list, "label");
		var style = child(list, "polystyle");
		polyMode = int(style, "mode", 1);
		polyFill = colour(style, "backgroundcolor", 0x0000ff);
		polyBorder = colour(style, "bordercolor", 0x000000);
		polyFillAlpha = num(style, "backgroundalpha", 0.3);
		polyBorderAlpha = num(style, "borderalpha", 1);
		for (e in list.elementsNamed("hotspot")) {
			var h = Hotspot.fromXml(e);
			for (l in e.elementsNamed("location"))
				h.places.push([int(l, "column", 0), int(l, "row", 0), int(l, "state", 0), num(l, "x", 0), num(l, "y", 0)]);
			pointHotspots.push(h);
		}
		for (e in list.elementsNamed("polyhotspot")) {
			var h = Hotspot.fromXml(e);
			for (p in e.elementsNamed("polygon")) {
				for (polygon in text(p, "vertices", "").split("|")) {
					var place:Array<Float> = [int(p, "column", 0), int(p, "row", 0), int(p, "state", 0)];
					for (vertex in polygon.split(";")) {
						var xy = vertex.split(",");
						if (xy.length == 2) {
							place.push(Std.parseFloat(xy[0]));
							place.push(Std.parseFloat(xy[1]));
						}
					}
					if (place.length >= 9)
						h.places.push(place);
				}
			}
			polyHotspots.push(h);
		}
	}

	// --- Start --------------------------------------------------------------------------------

	function start(e:Event) {
		removeEventListener(Event.ADDED_TO_STAGE, start);
		stage.scaleMode = StageScaleMode.NO_SCALE;
		stage.align = StageAlign.TOP_LEFT;
		readConfiguration();
		readSounds();
		exposeState();
		movieFolder = folderOf(flash.Lib.current.loaderInfo.url);
		var skin = parse(skinXml);
		marginLeft = int(skin, "marginleft", 0);
		marginTop = int(skin, "margintop", 0);
		marginRight = int(skin, "marginright", 0);
		marginBottom = int(skin, "marginbottom", 0);

		view = new Sprite();
		view.x = marginLeft;
		view.y = marginTop;
		shapeView();
		addChild(view);
		frame = new Bitmap();
		view.addChild(frame);
		tileLayer = new Shape();
		view.addChild(tileLayer);
		hotspotLayer = new Sprite();
		view.addChild(hotspotLayer);
		skinLayer = new Sprite();
		addChild(skinLayer);
		loadingBar = new Shape();
		addChild(loadingBar);
		label = new TextField();
		label.visible = false;
		label.selectable = false;
		label.mouseEnabled = false;
		addChild(label);

		if (skin != null)
			skinView = new SkinView(this, skinLayer, skin, stageWidth(), stageHeight());

		subColumn = startColumn;
		subRow = startRow;
		state = startState;
		zoom = zoomDefault;
		centerX = startCenterX;
		centerY = startCenterY;
		autoActive = autoStart || autoOnlyOnce;
		autoStepsLeft = autoOnlyOnce ? columns : -1;
		applyPosition();
		if (withWindow) {
			stage.addEventListener(Event.RESIZE, function(e:Event) fitWindow());
			fitWindow();
		}

		view.addEventListener(MouseEvent.MOUSE_DOWN, onMouseDown);
		stage.addEventListener(MouseEvent.MOUSE_MOVE, onMouseMove);
		stage.addEventListener(MouseEvent.MOUSE_UP, onMouseUp);
		stage.addEventListener(KeyboardEvent.KEY_DOWN, onKeyDown);
		view.addEventListener(MouseEvent.MOUSE_WHEEL, onWheel);
		view.addEventListener(MouseEvent.CLICK, onClick);
		addEventListener(Event.ENTER_FRAME, onTick);
		lastTick = flash.Lib.getTimer();
		lastInteraction = lastTick;
		stage.focus = stage;
		draw();
	}

	// The window's area: it takes the mouse everywhere and shows nothing beyond its edges.
	function shapeView() {
		view.graphics.clear();
		view.graphics.beginFill(0, 0);
		view.graphics.drawRect(0, 0, windowWidth, windowHeight);
		view.graphics.endFill();
		view.scrollRect = new flash.geom.Rectangle(0, 0, windowWidth, windowHeight);
	}

	// The stage's size: the player's area with the window, else (and while the player has not
	// told it yet) the movie's own size.
	function stageWidth():Float {
		return withWindow && stage.stageWidth > 0 ? stage.stageWidth : frameWidth + marginLeft + marginRight;
	}

	function stageHeight():Float {
		return withWindow && stage.stageHeight > 0 ? stage.stageHeight : frameHeight + marginTop + marginBottom;
	}

	// With the window: the window fills the stage beside the skin's margins, and the skin's
	// elements keep their places by their anchors.
	function fitWindow() {
		var w = Std.int(Math.max(1, stageWidth() - marginLeft - marginRight));
		var h = Std.int(Math.max(1, stageHeight() - marginTop - marginBottom));
		if (skinView != null)
			skinView.resize(stageWidth(), stageHeight());
		if (w == windowWidth && h == windowHeight)
			return;
		windowWidth = w;
		windowHeight = h;
		shapeView();
		shown = "";
		draw();
	}

	// --- Pictures -----------------------------------------------------------------------------

	// The picture of that name once its frame of the movie has arrived, else null.
	public function picture(name:String):BitmapData {
		var p = pictures.get(name);
		if (p != null)
			return p;
		try {
			p = repository.getImage(name);
		} catch (e:Dynamic) {
			p = null;
		}
		// The default of the repository is a picture of 16 x 16 pixels: the asset has not arrived.
		if (p == null || (p.width == 16 && p.height == 16 && !finished)) {
			missing.set(name, true);
			return null;
		}
		pictures.set(name, p);
		missing.remove(name);
		return p;
	}

	function frameName(prefix:String, s:Int, r:Int, c:Int):String {
		return prefix + "_" + s + "_" + r + "_" + c;
	}

	function draw() {
		var g = geometry();
		if (levels.length > 0) {
			if (drawTiles(g))
				drawHotspots();
			return;
		}
		var name = frameName("__img", state, row, column);
		var p = picture(name);
		var wanted = name;
		if (p == null) {
			wanted = frameName("__pimg", state, row, column);
			p = picture(wanted);
		}
		if (p != null && shown != wanted) {
			frame.bitmapData = p;
			frame.smoothing = smoothing;
			shown = wanted;
		}
		frame.x = g.left;
		frame.y = g.top;
		frame.width = g.width;
		frame.height = g.height;
		if (p != null)
			drawHotspots();
	}

	// --- Zoom ---------------------------------------------------------------------------------

	// Window pixels per frame pixel at zoom 1: 1 in the window the movie was made for; in a window
	// that follows the player, by the image scaling as the HTML5 player has it (fit by default).
	function baseScale():Float {
		var sx = windowWidth / frameWidth;
		var sy = windowHeight / frameHeight;
		return switch (imageScaling) {
			case 0: 1.0;
			case 2: Math.max(sx, sy);
			case 3: sx;
			case 4: sy;
			default: Math.min(sx, sy);
		}
	}

	// The frame's place in the window: at zoom 1 it fills the window the movie was made for (and
	// in a window that follows the player, lies in its middle as the image scaling says); zoomed
	// in, the view's centre moves only as far as the enlarged frame reaches.
	function geometry():Geometry {
		var s = baseScale() * zoom;
		var w = frameWidth * s;
		var h = frameHeight * s;
		var maxX = Math.max(0, (w - windowWidth) / 2) / Math.max(w, 1);
		var maxY = Math.max(0, (h - windowHeight) / 2) / Math.max(h, 1);
		centerX = clamp(centerX, -maxX, maxX);
		centerY = clamp(centerY, -maxY, maxY);
		return new Geometry(windowWidth / 2 - w / 2 - centerX * w, windowHeight / 2 - h / 2 - centerY * h, w, h);
	}

	// Window point (x, y) keeps the frame point under it when it is given.
	public function setZoom(z:Float, ?x:Float, ?y:Float) {
		z = clamp(z, zoomMin, zoomMax);
		if (z == zoom)
			return;
		if (x != null && y != null) {
			var g = geometry();
			var fx = (x - g.left) / g.width;
			var fy = (y - g.top) / g.height;
			zoom = z;
			var g2 = geometry();
			centerX += (g2.left + fx * g2.width - x) / g2.width;
			centerY += (g2.top + fy * g2.height - y) / g2.height;
		} else {
			zoom = z;
		}
		shown = "";
		draw();
	}

	public function zoomBy(factor:Float) {
		userActed();
		setZoom(zoom * factor);
	}

	function pan(dx:Float, dy:Float) {
		var g = geometry();
		centerX -= dx / Math.max(1, g.width);
		centerY -= dy / Math.max(1, g.height);
		draw();
	}

	// Frame point of a window point, in fractions of the frame (hotspots are placed in those).
	function frameX(x:Float):Float {
		var g = geometry();
		return (x - g.left) / g.width;
	}

	function frameY(y:Float):Float {
		var g = geometry();
		return (y - g.top) / g.height;
	}

	// --- Level tiles --------------------------------------------------------------------------

	// The smallest level whose width, with the bias, reaches the screen pixels the frame covers.
	function wantedLevel(g:Geometry):Int {
		var i = levels.length - 1;
		while (i >= 0) {
			if (levels[i].width * (1 + levelBias) >= g.width)
				return i;
			i--;
		}
		return 0;
	}

	// Draws the visible tiles of the smallest level up to the wanted one, so that coarser tiles
	// fill in where finer ones have not arrived. True when anything was drawn.
	function drawTiles(g:Geometry):Bool {
		var index = column + columns * (row + rows * state);
		var gr = tileLayer.graphics;
		gr.clear();
		var drawn = false;
		var ts = levelTileSize;
		var o = levelOverlap;
		var li = levels.length - 1;
		var wanted = wantedLevel(g);
		while (li >= wanted) {
			var level = levels[li];
			var k = g.width / level.width;
			var x0 = Std.int(Math.max(0, Math.floor(-g.left / k / ts)));
			var y0 = Std.int(Math.max(0, Math.floor(-g.top / k / ts)));
			var x1 = Std.int(Math.min(Math.ceil(level.width / ts) - 1, Math.floor((windowWidth - g.left) / k / ts)));
			var y1 = Std.int(Math.min(Math.ceil(level.height / ts) - 1, Math.floor((windowHeight - g.top) / k / ts)));
			// The smallest level always, the wanted one when the view needs it; those between only
			// as far as they are already here.
			var need = li == wanted || li == levels.length - 1;
			for (ty in y0...y1 + 1) {
				for (tx in x0...x1 + 1) {
					var tile = need ? requestTile(index, level, tx, ty) : tiles.get(tileKey(index, level, tx, ty));
					if (tile == null || tile.picture == null)
						continue;
					tile.used = flash.Lib.getTimer();
					var w = Math.min(ts, level.width - tx * ts);
					var h = Math.min(ts, level.height - ty * ts);
					var x = g.left + tx * ts * k;
					var y = g.top + ty * ts * k;
					var sx = w * k / (tile.picture.width - 2 * o);
					var sy = h * k / (tile.picture.height - 2 * o);
					gr.beginBitmapFill(tile.picture, new Matrix(sx, 0, 0, sy, x - o * sx, y - o * sy), false, smoothing);
					// A quarter pixel more at each side hides the seams between tiles.
					gr.drawRect(x - 0.25, y - 0.25, w * k + 0.5, h * k + 0.5);
					gr.endFill();
					drawn = true;
				}
			}
			li--;
		}
		return drawn;
	}

	static function tileKey(index:Int, level:Level, tx:Int, ty:Int):String {
		return index + "/" + level.index + "/" + tx + "/" + ty;
	}

	function requestTile(index:Int, level:Level, tx:Int, ty:Int):Tile {
		var key = tileKey(index, level, tx, ty);
		var tile = tiles.get(key);
		if (tile != null) {
			if (tile.picture == null && level.embed)
				tile.picture = picture(tile.name);
			return tile;
		}
		tile = new Tile(key);
		tiles.set(key, tile);
		tileCount++;
		if (level.embed) {
			tile.name = "mres_" + index + "_" + level.fromSmallest + "_" + tx + "_" + ty;
			tile.picture = picture(tile.name);
		} else {
			tile.name = expandTileName(levelTileUrl, index, level, tx, ty);
			tileQueue.push(tile);
			loadTiles();
		}
		trimTiles();
		return tile;
	}

	// %c frame, %r level from the largest, %l from the smallest, %x and %y the tile; any number of
	// zeros pads the number to one digit more, an upper-case letter counts from 1.
	function expandTileName(pattern:String, index:Int, level:Level, tx:Int, ty:Int):String {
		var out = new StringBuf();
		var i = 0;
		while (i < pattern.length) {
			var ch = pattern.charAt(i);
			if (ch != "%") {
				out.add(ch);
				i++;
				continue;
			}
			i++;
			var zeros = 0;
			while (pattern.charAt(i) == "0") {
				zeros++;
				i++;
			}
			var letter = pattern.charAt(i);
			i++;
			var lower = letter.toLowerCase();
			var v = switch (lower) {
				case "c": index;
				case "r": level.index;
				case "l": level.fromSmallest;
				case "x": tx;
				case "y": ty;
				default: 0;
			}
			if (letter != lower)
				v++;
			var digits = Std.string(v);
			while (digits.length < zeros + 1)
				digits = "0" + digits;
			out.add(digits);
		}
		return out.toString();
	}

	// The movie's folder with its "/": tile names are relative to the movie, wherever the page
	// that shows it lies.
	static function folderOf(url:String):String {
		if (url == null)
			return "";
		var end = url.indexOf("?");
		if (end >= 0)
			url = url.substr(0, end);
		return url.substr(0, url.lastIndexOf("/") + 1);
	}

	static function isRelative(url:String):Bool {
		return url.indexOf(":") < 0 && url.charAt(0) != "/";
	}

	// Tile files load a few at a time; one that cannot be loaded is not asked for again.
	function loadTiles() {
		while (tileLoads < 4 && tileQueue.length > 0) {
			var tile = tileQueue.shift();
			var loader = new flash.display.Loader();
			tileLoads++;
			tile.loading = true;
			var done = function(ok:Bool) {
				tileLoads--;
				tile.loading = false;
				if (ok) {
					try {
						tile.picture = cast(loader.content, Bitmap).bitmapData;
					} catch (e:Dynamic) {
						tile.picture = null;
					}
					draw();
				}
				loadTiles();
			};
			loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event) done(true));
			loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:Event) done(false));
			loader.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:Event) done(false));
			try {
				loader.load(new URLRequest(besideMovie(tile.name)));
			} catch (e:Dynamic) {
				done(false);
			}
		}
	}

	// Keeps at most levelMemory tiles: those drawn longest ago go first, except those loading.
	function trimTiles() {
		if (tileCount <= levelMemory)
			return;
		var all = [for (t in tiles) if (!t.loading) t];
		all.sort(function(a, b) return a.used - b.used);
		for (i in 0...Std.int(Math.min(all.length, tileCount - levelMemory))) {
			tileQueue.remove(all[i]);
			tiles.remove(all[i].key);
			tileCount--;
		}
	}

	// --- Position -----------------------------------------------------------------------------

	static function clampInt(v:Int, lo:Int, hi:Int):Int {
		return v < lo ? lo : v > hi ? hi : v;
	}

	static function clamp(v:Float, lo:Float, hi:Float):Float {
		return v < lo ? lo : v > hi ? hi : v;
	}

	static function mod(a:Float, n:Float):Float {
		return ((a % n) + n) % n;
	}

	function applyPosition() {
		subColumn = wrapX ? mod(subColumn, columns) : clamp(subColumn, 0, columns - 1);
		subRow = wrapY ? mod(subRow, rows) : clamp(subRow, 0, rows - 1);
		var c = Std.int(mod(Math.round(subColumn), columns));
		var r = Std.int(mod(Math.round(subRow), rows));
		if (c != column || r != row) {
			column = c;
			row = r;
			draw();
		}
	}

	public function turn(dx:Float, dy:Float) {
		if (swapXY) {
			var t = dx;
			dx = dy;
			dy = t;
		}
		if (revX)
			dx = -dx;
		if (revY)
			dy = -dy;
		subColumn += dx;
		subRow += dy;
		applyPosition();
	}

	public function changeState(delta:Int) {
		var s = clampInt(state + delta, 0, states - 1);
		if (s != state) {
			state = s;
			shown = "";
			draw();
		}
	}

	public function home() {
		userActed();
		subColumn = startColumn;
		subRow = startRow;
		state = startState;
		zoom = zoomDefault;
		centerX = startCenterX;
		centerY = startCenterY;
		shown = "";
		applyPosition();
		draw();
	}

	public function toggleAutorotate() {
		autoActive = !autoActive;
		autoPaused = false;
	}

	function userActed() {
		lastInteraction = flash.Lib.getTimer();
		if (autoActive) {
			autoActive = false;
			autoPaused = true;
		}
	}

	// --- Input --------------------------------------------------------------------------------

	function onMouseDown(e:MouseEvent) {
		userActed();
		inertia = 0;
		dragging = true;
		dragMoved = false;
		dragOriginX = dragLastX = stage.mouseX;
		dragOriginY = dragLastY = stage.mouseY;
		dragTime = flash.Lib.getTimer();
		dragSamples = [];
		joystickX = joystickY = 0;
		dragPan = zoom > zoomMin + 1e-6 && !lockedMouse;
	}

	function onMouseMove(e:MouseEvent) {
		var x = stage.mouseX;
		var y = stage.mouseY;
		if (!dragging) {
			hover(x - marginLeft, y - marginTop);
			return;
		}
		var dx = x - dragLastX;
		var dy = y - dragLastY;
		if (Math.abs(x - dragOriginX) > CLICK_SLOP || Math.abs(y - dragOriginY) > CLICK_SLOP)
			dragMoved = true;
		var now = flash.Lib.getTimer();
		dragLastX = x;
		dragLastY = y;
		lastInteraction = now;
		if (lockedMouse)
			return;
		if (dragPan) {
			pan(dx, dy);
			return;
		}
		var perStep = DRAG_PIXELS_PER_STEP / sensitivity;
		if (controller == 3) {
			subColumn = (x - marginLeft) / Math.max(1, windowWidth) * columns;
			subRow = (y - marginTop) / Math.max(1, windowHeight) * rows;
			applyPosition();
			return;
		}
		if (controller == 2) {
			joystickX = (x - dragOriginX) / perStep;
			joystickY = (y - dragOriginY) / perStep;
			return;
		}
		turn(-dx / perStep, -dy / perStep);
		dragSamples.push([now, -dx / perStep]);
		while (dragSamples.length > 0 && now - dragSamples[0][0] > 100)
			dragSamples.shift();
		dragTime = now;
	}

	function onMouseUp(e:MouseEvent) {
		if (!dragging)
			return;
		dragging = false;
		joystickX = joystickY = 0;
		var now = flash.Lib.getTimer();
		lastInteraction = now;
		if (simulateMass && controller == 1 && !dragPan && now - dragTime < 100) {
			var distance = 0.0;
			for (s in dragSamples)
				distance += s[1];
			var limit = 2.0 * columns;
			inertia = clamp(distance / 0.1, -limit, limit);
		}
	}

	function onClick(e:MouseEvent) {
		if (dragMoved) {
			dragMoved = false;
			return;
		}
		var h = hotspotAt(stage.mouseX - marginLeft, stage.mouseY - marginTop);
		if (h != null)
			openLink(h.url, h.target);
	}

	function onKeyDown(e:KeyboardEvent) {
		if (lockedKeyboard || e.ctrlKey || e.altKey)
			return;
		switch (e.keyCode) {
			case 37:
				userActed();
				turn(-1, 0);
			case 39:
				userActed();
				turn(1, 0);
			case 38:
				userActed();
				turn(0, -1);
			case 40:
				userActed();
				turn(0, 1);
			case 33:
				userActed();
				changeState(-1);
			case 34:
				userActed();
				changeState(1);
			case 36:
				home();
			case 32:
				toggleAutorotate();
			default:
				if (e.charCode == "+".code || e.charCode == "=".code || e.keyCode == 107) {
					zoomBy(1.2);
				} else if (e.charCode == "-".code || e.charCode == "_".code || e.keyCode == 109) {
					zoomBy(1 / 1.2);
				}
		}
	}

	// Where the wheel cannot zoom, it is left to the page.
	function onWheel(e:MouseEvent) {
		if (lockedWheel || zoomMax <= zoomMin)
			return;
		var delta = e.delta * 40.0; // Flash counts wheel notches as lines
		if (invertWheel)
			delta = -delta;
		userActed();
		setZoom(zoom * Math.pow(1.0015, delta * speedWheel), stage.mouseX - marginLeft, stage.mouseY - marginTop);
	}

	// Opens a link of the project, never one that would run script in the page nor one that
	// leaves a movie opened from disk for another host's files.
	public static function openLink(url:String, target:String) {
		var address = Hotspot.linkAddress(url, flash.Lib.current.loaderInfo.url);
		if (address == null)
			return;
		try {
			flash.Lib.getURL(new URLRequest(address), target == null || target == "" ? "_self" : target);
		} catch (e:Dynamic) {}
	}

	// Opens the next object of a tour or a link. Another movie's configuration (an .xml address),
	// which the HTML5 player reads in place of its own, is not followed: a Flash movie carries
	// its own frames.
	public function openNext(url:String, target:String) {
		if (url == null || ~/\.xml(\?.*)?$/i.match(url))
			return;
		openLink(url, target);
	}

	// --- Hotspots -----------------------------------------------------------------------------

	function reusedIndex(v:Int, bit:Int):Int {
		return (hotspotReuse & bit) != 0 ? 0 : v;
	}

	function areaAt(x:Float, y:Float):Hotspot {
		if (!areaHotspots.keys().hasNext() || x < 0 || y < 0 || x >= windowWidth || y >= windowHeight)
			return null;
		var fx = frameX(x);
		var fy = frameY(y);
		if (fx < 0 || fy < 0 || fx >= 1 || fy >= 1)
			return null;
		var p = picture(frameName("__hsimg", reusedIndex(state, 0x40), reusedIndex(row, 0x20), reusedIndex(column, 0x10)));
		if (p == null)
			return null;
		var id = (p.getPixel(Std.int(fx * p.width), Std.int(fy * p.height)) >> 16) & 0xff;
		return id == 0 ? null : areaHotspots.get(id);
	}

	function matches(place:Array<Float>):Bool {
		return Std.int(place[0]) == column && Std.int(place[1]) == row && Std.int(place[2]) == state;
	}

	function hotspotAt(x:Float, y:Float):Hotspot {
		var g = geometry();
		for (h in pointHotspots) {
			for (place in h.places) {
				if (matches(place) && Math.abs(g.left + place[3] * g.width - x) <= 8 && Math.abs(g.top + place[4] * g.height - y) <= 8)
					return h;
			}
		}
		for (h in polyHotspots) {
			for (place in h.places) {
				if (matches(place) && insidePolygon(place, frameX(x), frameY(y)))
					return h;
			}
		}
		return areaAt(x, y);
	}

	static function insidePolygon(place:Array<Float>, x:Float, y:Float):Bool {
		var inside = false;
		var n = Std.int((place.length - 3) / 2);
		var j = n - 1;
		for (i in 0...n) {
			var xi = place[3 + 2 * i], yi = place[4 + 2 * i];
			var xj = place[3 + 2 * j], yj = place[4 + 2 * j];
			if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
				inside = !inside;
			j = i;
		}
		return inside;
	}

	function drawHotspots() {
		var f = geometry();
		var g = hotspotLayer.graphics;
		g.clear();
		for (h in polyHotspots) {
			for (place in h.places) {
				if (!matches(place) || polyMode == 0 && h != hovered)
					continue;
				g.lineStyle(1, polyBorder, polyBorderAlpha);
				g.beginFill(polyFill, h == hovered ? Math.max(polyFillAlpha, 0.3) : polyFillAlpha);
				g.moveTo(f.left + place[3] * f.width, f.top + place[4] * f.height);
				var i = 5;
				while (i + 1 < place.length) {
					g.lineTo(f.left + place[i] * f.width, f.top + place[i + 1] * f.height);
					i += 2;
				}
				g.endFill();
			}
		}
		for (h in pointHotspots) {
			for (place in h.places) {
				if (!matches(place))
					continue;
				g.lineStyle(2, 0xffffff, 1);
				g.beginFill(0xff4000, 1);
				g.drawCircle(f.left + place[3] * f.width, f.top + place[4] * f.height, 6);
				g.endFill();
			}
		}
		g.lineStyle();
	}

	function hover(x:Float, y:Float) {
		var h = hotspotAt(x, y);
		if (h != hovered) {
			hovered = h;
			drawHotspots();
		}
		view.buttonMode = view.useHandCursor = h != null && h.url != "";
		if (h == null || h.title == "" || !flag(labelStyle, "enabled", true)) {
			label.visible = false;
			return;
		}
		showLabel(h.title, marginLeft + x + 12, marginTop + y + 12);
	}

	public function showLabel(title:String, x:Float, y:Float) {
		var format = new TextFormat("_sans", 12, colour(labelStyle, "textcolor", 0x000000));
		label.defaultTextFormat = format;
		label.text = title;
		label.setTextFormat(format);
		label.background = flag(labelStyle, "background", true);
		label.backgroundColor = colour(labelStyle, "backgroundcolor", 0xffffff);
		label.border = flag(labelStyle, "border", true);
		label.borderColor = colour(labelStyle, "bordercolor", 0x000000);
		var width = int(labelStyle, "width", 0);
		label.wordWrap = width > 0 && flag(labelStyle, "wordwrap", false);
		label.autoSize = TextFieldAutoSize.LEFT;
		if (width > 0 && label.wordWrap)
			label.width = width;
		label.x = Math.min(x, Math.max(0, stage.stageWidth - label.width));
		label.y = Math.min(y, Math.max(0, stage.stageHeight - label.height));
		label.visible = true;
	}

	// --- Time ---------------------------------------------------------------------------------

	function onTick(e:Event) {
		var now = flash.Lib.getTimer();
		var dt = Math.min(0.1, (now - lastTick) / 1000);
		lastTick = now;
		if (autoPaused && !dragging && autoMoveMode && autoDelay >= 0 && now - lastInteraction > autoDelay * 1000) {
			autoPaused = false;
			autoActive = true;
		}
		if (autoActive && dt > 0)
			autorotateStep(dt);
		if (inertia != 0 && !dragging) {
			turn(inertia * dt, 0);
			inertia *= Math.pow(0.05, dt);
			if (Math.abs(inertia) < 0.5)
				inertia = 0;
		}
		if (dragging && controller == 2 && (joystickX != 0 || joystickY != 0))
			turn(-joystickX * dt * 2, -joystickY * dt * 2);
		loading();
		if (skinView != null) {
			var root = flash.Lib.current;
			skinView.applyModifiers(column * 360.0 / columns, row, zoom, stage.mouseX - marginLeft, stage.mouseY - marginTop,
				root.framesLoaded / Math.max(1, root.totalFrames));
		}
	}

	function autorotateStep(dt:Float) {
		var step = autoSpeed * AUTOROTATE_STEPS_PER_SECOND * dt * autoDirection;
		var before = subColumn;
		var next = subColumn + step;
		if (autoPingpong) {
			if (next > columns - 1) {
				next = columns - 1;
				autoDirection = -autoDirection;
			} else if (next < 0) {
				next = 0;
				autoDirection = -autoDirection;
			}
		}
		subColumn = next;
		applyPosition();
		if (!wrapX && !autoPingpong && subColumn == before)
			autoActive = false;
		if (autoOnlyOnce) {
			autoStepsLeft -= Math.abs(step);
			if (autoStepsLeft <= 0) {
				autoActive = false;
				autoOnlyOnce = false;
			}
		}
	}

	// The movie's frames arrive one after another: the loading bar shows how many have, the
	// pictures still missing are asked for again, and at the end the timeline stops.
	function loading() {
		var root = flash.Lib.current;
		var loaded = root.framesLoaded;
		var total = Std.int(Math.max(1, root.totalFrames));
		if (!finished && loaded >= total) {
			finished = true;
			root.gotoAndStop(total);
		}
		if (missing.keys().hasNext()) {
			missing = new Map();
			shown = "";
			draw();
		}
		if (skinView != null && skinPending)
			skinPending = skinView.update();
		var g = loadingBar.graphics;
		g.clear();
		if (finished)
			return;
		var w = windowWidth * 0.6;
		var x = marginLeft + (windowWidth - w) / 2;
		var y = marginTop + windowHeight - 14;
		g.beginFill(0x000000, 0.4);
		g.drawRect(x, y, w, 6);
		g.beginFill(0xffffff, 0.9);
		g.drawRect(x, y, w * loaded / total, 6);
		g.endFill();
	}
}
