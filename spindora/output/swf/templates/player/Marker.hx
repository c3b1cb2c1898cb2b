// A marker of the skin: its tour node, the copies of its normal and active elements (either may
// be missing) and its own actions.
import flash.display.Sprite;

class Marker {
	public var node(default, null):String;
	public var actions(default, null):Array<Xml>;
	var normal:Sprite;
	var active:Sprite;

	public function new(node:String, normal:Sprite, active:Sprite, actions:Array<Xml>) {
		this.node = node;
		this.normal = normal;
		this.active = active;
		this.actions = actions;
	}

	// A click opens the node unless the marker has click actions of its own.
	public function opensNode():Bool {
		if (node == "")
			return false;
		for (a in actions)
			if (a.exists("src") && a.get("src") == "click")
				return false;
		return true;
	}

	public function show(isActive:Bool) {
		if (normal != null)
			normal.visible = !isActive;
		if (active != null)
			active.visible = isActive;
	}
}
