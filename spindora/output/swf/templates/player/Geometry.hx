// The frame's place in the player's window: its top-left corner and its size on screen.
class Geometry {
	public var left:Float;
	public var top:Float;
	public var width:Float;
	public var height:Float;

	public function new(left:Float, top:Float, width:Float, height:Float) {
		this.left = left;
		this.top = top;
		this.width = width;
		this.height = height;
	}
}
