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

	// The address a link may open, or null, read as a browser reads it: leading and trailing
	// control characters and blanks go, and tabs and line breaks go wherever they are (so
	// "java&#9;script:" is a script address to the browser and here). The scheme is the text before
	// a ":" that comes before any "/", "?" or "#", in any letter case; only http, https and mailto
	// open, and addresses without a scheme, which are relative to the page. A text before the ":"
	// that cannot be a scheme (it must start with a letter and hold only letters, digits, "+", "-"
	// and ".") makes no scheme, so a %-escape is never read as part of one.
	//
	// An address that starts with two slashes is scheme-relative (the browser reads "\" as "/"
	// after an http, https or file: address, so "\\host\x", "/\host" and "\/host" are such
	// addresses too): it leaves for another host with the scheme of the address it resolves
	// against, the movie's own (movieUrl). It opens only when that is http or https, and is handed
	// over with the scheme written out, so that the browser opens what was judged whatever page
	// shows the movie; from a movie opened from disk it would be another host's file:.
	public static function linkAddress(url:String, movieUrl:String):String {
		if (url == null)
			return null;
		var start = 0;
		var end = url.length;
		while (start < end && url.charCodeAt(start) <= 32)
			start++;
		while (end > start && url.charCodeAt(end - 1) <= 32)
			end--;
		var clean = new StringBuf();
		for (i in start...end) {
			var c = url.charCodeAt(i);
			if (c != 9 && c != 10 && c != 13)
				clean.addChar(c);
		}
		var address = clean.toString();
		if (address == "")
			return null;
		if (address.length >= 2 && isSlash(address.charCodeAt(0)) && isSlash(address.charCodeAt(1))) {
			var movieScheme = schemeOf(movieUrl);
			return movieScheme == "http" || movieScheme == "https" ? movieScheme + ":" + address : null;
		}
		var scheme = schemeOf(address);
		if (scheme == null)
			return address;
		return scheme == "http" || scheme == "https" || scheme == "mailto" ? address : null;
	}

	// A "/" or a "\", which browsers read alike in http, https and file: addresses.
	static function isSlash(c:Int):Bool {
		return c == "/".code || c == "\\".code;
	}

	// The scheme of an address in lower case, or null when it has none.
	static function schemeOf(address:String):String {
		if (address == null)
			return null;
		for (i in 0...address.length) {
			var c = address.charAt(i);
			if (c == "/" || c == "?" || c == "#")
				return null;
			if (c == ":") {
				var scheme = address.substr(0, i).toLowerCase();
				return ~/^[a-z][a-z0-9+.\-]*$/.match(scheme) ? scheme : null;
			}
		}
		return null;
	}
}
