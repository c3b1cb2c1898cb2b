// The repository of the movie's pictures, sounds and data blocks. The Flash writer replaces the
// code of these three methods: each then answers a new instance of the class bound to the asset
// of that name, and a default when the movie holds none. The bodies here only stand in for it.
import flash.display.BitmapData;
import flash.media.Sound;
import flash.utils.ByteArray;

@:keep
class ImageRepository {
	public function new() {}

	public function getImage(name:String):BitmapData {
		return null;
	}

	public function getSound(name:String):Sound {
		return null;
	}

	public function getByteArray(name:String):ByteArray {
		return null;
	}
}
