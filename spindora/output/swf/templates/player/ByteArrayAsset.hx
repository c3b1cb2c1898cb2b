// The base of the classes the Flash writer binds to embedded data blocks.
@:keep
class ByteArrayAsset extends flash.utils.ByteArray {
	public function new() {
		super();
	}
}
