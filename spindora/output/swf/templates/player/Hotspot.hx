// One hotspot of the configuration: its id, label and link, and where it is shown. A point
// hotspot's place is [column, row, state, x, y], a polygon's [column, row, state, x0, y0, x1, ...],
// positions as fractions of the frame.
class Hotspot {
	public var id = 0;
	public var title = "";
	public var url = "";
	public var target = "";
	public var places:Array<Array<Float>> = [];

	public function new() {}

	public static function fromXml(e:Xml):Hotspot {
		var h = new Hotspot();
		var id = Std.parseInt(e.exists("id") ? e.get("id") : "");
		h.id = id == null ? 0 : id;
		h.title = e.exists("title") ? e.get("title") : "";
		h.url = e.exists("url") ? e.get("url") : "";
		h.target = e.exists("target") ? e.get("target") : "";
		return h;
	}

	// False for addresses that would run script: "javascript:" and "vbscript:" in any case, also
	// behind the blanks and control characters that browsers skip.
	public static function safeUrl(url:String):Bool {
		var scheme = "";
		for (i in 0...url.length) {
			var c = url.charCodeAt(i);
			if (c <= 32)
				continue;
			if (c == ":".code)
				break;
			scheme += String.fromCharCode(c);
			if (scheme.length > 16)
				break;
		}
		scheme = scheme.toLowerCase();
		return scheme != "javascript" && scheme != "vbscript";
	}
}
