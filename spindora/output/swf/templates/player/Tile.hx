// One tile of a level: the asset or file name it comes from, its picture once it is here (with
// the level's overlap border), and when it was last drawn.
import flash.display.BitmapData;

class Tile {
	public var key:String;
	public var name = "";
	public var picture:BitmapData = null;
	public var used = 0;
	public var loading = false;

	public function new(key:String) {
		this.key = key;
	}
}
