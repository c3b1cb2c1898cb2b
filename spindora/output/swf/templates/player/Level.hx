// One level of the level tiles: its picture size, whether its tiles are assets of the movie, and
// its index counted from the largest and from the smallest level.
class Level {
	public var width:Int;
	public var height:Int;
	public var embed:Bool;
	public var index = 0;
	public var fromSmallest = 0;

	public function new(width:Int, height:Int, embed:Bool) {
		this.width = width;
		this.height = height;
		this.embed = embed;
	}
}
