// The skin as the Flash writer describes it: containers, texts, rectangles, pictures and buttons
// placed by their anchors, and the button actions that turn the object, zoom, change the state,
// start or stop the auto-rotation, play the skin's sounds and open links. SWF elements play the
// movie embedded for them (or beside the movie), external elements the movie at their address.
// Modifiers move, turn and scale an element with the view: the turntable angle of the column
// ("pan"), the row ("tilt"), the zoom ("fov"), the pointer or the share loaded. Texts are shown as plain text.
//
// Markers stand for a tour node: each shows a copy of its normal element and, while its node is
// the active one (changeActiveNode), a copy of its active element instead, as the HTML5 skin does.
// The copies are pictures only: they run no actions and follow no modifiers. A click on a marker
// without click actions of its own opens its node.
import flash.display.Bitmap;
import flash.display.DisplayObjectContainer;
import flash.display.Loader;
import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.net.URLRequest;
import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.text.TextField;
import flash.text.TextFormat;
import flash.text.TextFormatAlign;

class SkinView {
	var player:RotavuePlayer;
	// Pictures whose frame of the movie has not arrived yet: [sprite, name, width, height].
	var pending:Array<Array<Dynamic>> = [];
	// SWF elements whose movie has not arrived yet: [loader, name].
	var pendingMovies:Array<Array<Dynamic>> = [];
	// Elements with modifiers: [sprite, x, y, modifiers].
	var modified:Array<Array<Dynamic>> = [];
	// The skin's own elements, placed by their anchors on the stage: [sprite, element, entry of
	// modified or null].
	var anchored:Array<Array<Dynamic>> = [];
	var layer:Sprite;
	// The markers in the order of the skin, and those whose node is the active one.
	var markers:Array<Marker> = [];
	var activeMarkers:Array<Marker> = [];

	public function new(player:RotavuePlayer, layer:Sprite, skin:Xml, width:Float, height:Float) {
		this.player = player;
		this.layer = layer;
		addChildren(layer, skin, width, height);
	}

	// Places the skin's own elements again by their anchors on a stage of that size (the player's
	// area, when the window follows it).
	public function resize(width:Float, height:Float) {
		for (a in anchored) {
			var item:Sprite = a[0];
			anchor(item, a[1], width, height);
			var entry:Array<Dynamic> = a[2];
			if (entry != null) {
				entry[1] = item.x;
				entry[2] = item.y;
			}
		}
	}

	static function num(e:Xml, name:String, fallback:Float):Float {
		var v = Std.parseFloat(e.exists(name) ? e.get(name) : "");
		return Math.isNaN(v) ? fallback : v;
	}

	static function colour(e:Xml, name:String, fallback:Int):Int {
		var v = Std.parseInt(e.exists(name) ? e.get(name) : "");
		return v == null ? fallback : (v & 0xffffff);
	}

	static function attr(e:Xml, name:String):String {
		return e.exists(name) ? e.get(name) : "";
	}

	// The window "gotourl" opens its address in: its second value ("Target:"), as the HTML5 skin
	// passes it; an action without one takes its target, as older skins hold it. Empty: the movie's
	// own page. ("gotonext" keeps its second value for the view of the next movie.)
	static function linkWindow(action:Xml):String {
		var window = attr(action, "value2");
		return window != "" ? window : attr(action, "target");
	}

	function addChildren(parent:DisplayObjectContainer, xml:Xml, width:Float, height:Float, asCopy:Bool = false) {
		for (e in xml.elementsNamed("element"))
			place(parent, e, width, height, asCopy);
	}

	// Makes the element with its children, places it by its anchor in the parent and answers it;
	// null for kinds the player does not draw. A marker's copy takes no actions and no modifiers.
	function place(parent:DisplayObjectContainer, e:Xml, width:Float, height:Float, asCopy:Bool):Sprite {
		var item = make(e, asCopy);
		if (item == null)
			return null;
		var w = num(e, "width", 0);
		var h = num(e, "height", 0);
		anchor(item, e, width, height);
		item.alpha = num(e, "alpha", 1);
		item.visible = attr(e, "visible") != "0";
		var modifiers = [for (m in e.elementsNamed("modifier")) m];
		var entry:Array<Dynamic> = null;
		if (modifiers.length > 0 && !asCopy) {
			entry = [item, item.x, item.y, modifiers];
			modified.push(entry);
		}
		if (parent == layer && !asCopy)
			anchored.push([item, e, entry]);
		parent.addChild(item);
		addChildren(item, e, w, h, asCopy);
		return item;
	}

	// Places the element at its offset from its anchor's point of a parent of that size: 0, the
	// half or the whole of its width and height.
	static function anchor(item:Sprite, e:Xml, width:Float, height:Float) {
		var anchor = Std.int(num(e, "anchor", 0));
		item.x = num(e, "x", 0) + (anchor % 3) * width / 2;
		item.y = num(e, "y", 0) + Std.int(anchor / 3) * height / 2;
	}

	// The copy of a marker's normal or active element (the child "normal" or "active"), at the
	// marker's corner; null when the marker has none.
	function markerCopy(marker:Sprite, e:Xml, part:String, visible:Bool):Sprite {
		for (p in e.elementsNamed(part)) {
			for (c in p.elementsNamed("element")) {
				var copy = place(marker, c, 0, 0, true);
				if (copy != null) {
					copy.x = 0;
					copy.y = 0;
					copy.visible = visible;
				}
				return copy;
			}
		}
		return null;
	}

	function make(e:Xml, asCopy:Bool):Sprite {
		var s = new Sprite();
		var w = num(e, "width", 0);
		var h = num(e, "height", 0);
		switch (attr(e, "type")) {
			case "text", "rectangle":
				var border = num(e, "borderwidth", 0);
				var radius = num(e, "borderradius", 0);
				var g = s.graphics;
				if (border > 0)
					g.lineStyle(border, colour(e, "bordercolor", 0), num(e, "borderalpha", 1));
				if (attr(e, "backgroundvisible") != "0")
					g.beginFill(colour(e, "backgroundcolor", 0xffffff), num(e, "backgroundalpha", 1));
				else
					g.beginFill(0, 0);
				if (radius > 0)
					g.drawRoundRect(0, 0, w, h, radius, radius);
				else
					g.drawRect(0, 0, w, h);
				g.endFill();
				if (attr(e, "type") == "text") {
					var t = new TextField();
					var format = new TextFormat("_sans", 12, colour(e, "color", 0));
					var align = Std.int(num(e, "align", 0));
					format.align = align == 1 ? TextFormatAlign.CENTER : align == 2 ? TextFormatAlign.RIGHT : TextFormatAlign.LEFT;
					t.defaultTextFormat = format;
					t.selectable = false;
					t.mouseEnabled = false;
					t.wordWrap = attr(e, "wordwrap") == "1";
					t.width = w;
					t.height = h;
					t.text = attr(e, "text");
					s.addChild(t);
				}
			case "image", "button":
				var name = attr(e, attr(e, "type") == "image" ? "img" : "btn");
				if (!showPicture(s, name, w, h))
					pending.push([s, name, w, h]);
			case "swf", "external":
				var loader = new Loader();
				// A movie that cannot be loaded leaves its element empty.
				loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(ev:Event) {});
				if (w > 0 && h > 0) {
					loader.contentLoaderInfo.addEventListener(Event.INIT, function(ev:Event) {
						try {
							loader.width = w;
							loader.height = h;
						} catch (error:Dynamic) {}
					});
				}
				s.addChild(loader);
				var url = attr(e, "swfurl");
				if (url != "")
					load(loader, player.besideMovie(url));
				else if (!loadEmbedded(loader, attr(e, "swf")))
					pendingMovies.push([loader, attr(e, "swf")]);
			case "container":
			case "marker":
				// The normal copy lies under the active one, both under the marker's children.
				var normal = markerCopy(s, e, "normal", true);
				var active = markerCopy(s, e, "active", false);
				if (!asCopy) {
					var marker = new Marker(attr(e, "nodeid"), normal, active,
						[for (a in e.elementsNamed("action")) a]);
					markers.push(marker);
					if (marker.opensNode()) {
						s.buttonMode = s.useHandCursor = attr(e, "handcursor") != "0";
						s.mouseChildren = false;
						s.addEventListener(MouseEvent.CLICK, function(ev:MouseEvent) {
							ev.stopPropagation();
							player.openNext(marker.node, "");
						});
					}
				}
			default:
				return null;
		}
		var actions = [for (a in e.elementsNamed("action")) a];
		if (actions.length > 0 && !asCopy) {
			s.buttonMode = s.useHandCursor = attr(e, "handcursor") != "0";
			s.mouseChildren = false;
			s.addEventListener(MouseEvent.MOUSE_DOWN, function(ev:MouseEvent) {
				ev.stopPropagation();
				run(actions, "mousedown");
				run(actions, "pressed");
			});
			s.addEventListener(MouseEvent.CLICK, function(ev:MouseEvent) {
				ev.stopPropagation();
				run(actions, "click");
			});
		}
		return s;
	}

	function showPicture(s:Sprite, name:String, w:Float, h:Float):Bool {
		var picture = player.picture(name);
		if (picture == null)
			return false;
		var b = new Bitmap(picture);
		b.smoothing = true;
		if (w > 0 && h > 0) {
			b.width = w;
			b.height = h;
		}
		s.addChild(b);
		return true;
	}

	static function load(loader:Loader, url:String) {
		try {
			loader.load(new URLRequest(url));
		} catch (error:Dynamic) {}
	}

	function loadEmbedded(loader:Loader, name:String):Bool {
		var bytes = player.data(name);
		if (bytes == null || bytes.length == 0)
			return false;
		try {
			loader.loadBytes(bytes);
		} catch (error:Dynamic) {}
		return true;
	}

	// Shows the pictures and movies that have arrived since; true while some are still missing.
	public function update():Bool {
		pending = pending.filter(function(p) return !showPicture(p[0], p[1], p[2], p[3]));
		pendingMovies = pendingMovies.filter(function(m) return !loadEmbedded(m[0], m[1]));
		return pending.length > 0 || pendingMovies.length > 0;
	}

	// The modifiers' values for the view in hand: factor x source + offset, or for the cosine
	// and tangent sources the functions the HTML5 skin uses.
	public function applyModifiers(pan:Float, tilt:Float, fov:Float, mouseX:Float, mouseY:Float, loaded:Float) {
		for (entry in modified) {
			var item:Sprite = entry[0];
			var x:Float = entry[1];
			var y:Float = entry[2];
			var rotation = 0.0;
			var scaleX = 1.0;
			var scaleY = 1.0;
			var modifiers:Array<Xml> = entry[3];
			for (m in modifiers) {
				var f = num(m, "factor", 1);
				var o = num(m, "offset", 0);
				var v = switch (attr(m, "src")) {
					case "pan", "pannorth": f * pan + o;
					case "cospan": Math.cos(f * pan * Math.PI / 180 + o);
					case "tilt": f * tilt + o;
					case "costilt": Math.cos(f * tilt * Math.PI / 180 + o);
					case "fov": f * fov + o;
					case "tanfov": Math.tan(fov / 2 * Math.PI / 180) * f + o;
					case "invtanfov": 1 / Math.tan(fov / 2 * Math.PI / 180) * f + o;
					case "mousex": f * mouseX + o;
					case "mousey": f * mouseY + o;
					case "loading": f * loaded + o;
					default: Math.NaN;
				}
				if (Math.isNaN(v))
					continue;
				switch (attr(m, "type")) {
					case "rotate":
						rotation -= v;
					case "scale":
						scaleX *= v;
						scaleY *= v;
					case "scalex":
						scaleX *= v;
					case "scaley":
						scaleY *= v;
					case "movex":
						x += v;
					case "movey":
						y += v;
					default:
				}
			}
			item.x = x;
			item.y = y;
			item.rotation = rotation;
			item.scaleX = scaleX;
			item.scaleY = scaleY;
		}
	}

	// Makes the markers of the node id active (none for an empty id) and the others normal, as
	// the HTML5 skin's changeActiveNode does; markers that change run their activate or
	// deactivate actions.
	public function changeActiveNode(id:String) {
		var now = [for (m in markers) if (id != "" && m.node == id) m];
		for (m in activeMarkers) {
			if (now.indexOf(m) < 0) {
				m.show(false);
				run(m.actions, "deactivate");
			}
		}
		for (m in now) {
			if (activeMarkers.indexOf(m) < 0) {
				m.show(true);
				run(m.actions, "activate");
			}
		}
		activeMarkers = now;
	}

	// What the page may ask: each marker's node and whether it is active, in the skin's order.
	public function markerStates():Array<Dynamic> {
		return [for (m in markers) {node: m.node, active: activeMarkers.indexOf(m) >= 0}];
	}

	function run(actions:Array<Xml>, source:String) {
		for (a in actions) {
			if (attr(a, "src") != source)
				continue;
			switch (attr(a, "type")) {
				case "panleft":
					player.turn(-1, 0);
				case "panright":
					player.turn(1, 0);
				case "tiltup":
					player.turn(0, -1);
				case "tiltdown":
					player.turn(0, 1);
				case "home", "movehome":
					player.home();
				case "zoomin":
					player.zoomBy(1.2);
				case "zoomout":
					player.zoomBy(1 / 1.2);
				case "toogleautorotate", "toggleautorotate":
					player.toggleAutorotate();
				case "playsound":
					for (s in player.soundsNamed(attr(a, "target")))
						s.play(player.soundRepository(), attr(a, "value"));
				case "stopsound":
					for (s in player.soundsNamed(attr(a, "target")))
						s.stop();
				case "pausesound":
					for (s in player.soundsNamed(attr(a, "target")))
						s.pause();
				case "playpausesound":
					for (s in player.soundsNamed(attr(a, "target")))
						s.playPause(player.soundRepository(), attr(a, "value"));
				case "activatesound":
					for (s in player.soundsNamed(attr(a, "target")))
						s.activate(attr(a, "value") != "0");
				case "setvolume":
					for (s in player.soundsNamed(attr(a, "target")))
						s.setVolume(num(a, "value", 1));
				case "changevolume":
					for (s in player.soundsNamed(attr(a, "target")))
						s.changeVolume(num(a, "value", 0));
				case "gotourl":
					RotavuePlayer.openLink(attr(a, "value"), linkWindow(a));
				case "gotonext":
					player.openNext(attr(a, "value"), attr(a, "target"));
				default:
			}
		}
	}
}
