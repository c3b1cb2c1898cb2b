// One sound of the skin: its picture-less asset "media_ID", the level and loop count the sound
// list gives, and its channel while it plays. A paused sound remembers where it stopped.
import flash.events.Event;
import flash.media.Sound;
import flash.media.SoundChannel;
import flash.media.SoundTransform;

class SkinSound {
	// A loop count of 0 in a button's action plays until it is stopped.
	static inline var FOREVER = 1000000;

	public var id:String;
	var level:Float;
	var loops:Int;
	var volume = 1.0;
	var active = true;
	var sound:Sound = null;
	var channel:SoundChannel = null;
	var pausedAt = -1.0;
	var lastLoops = 1;

	public function new(id:String, level:Float, loops:Int) {
		this.id = id;
		this.level = Math.max(0, Math.min(1, level));
		this.loops = loops;
	}

	// loopText: the action's loop count ("0" for ever); empty takes the sound list's.
	public function play(repository:ImageRepository, loopText:String) {
		stop();
		var n = Std.parseInt(loopText == null ? "" : loopText);
		if (n == null)
			n = loops <= 0 ? 1 : loops;
		lastLoops = n == 0 ? FOREVER : n;
		start(repository, 0);
	}

	function start(repository:ImageRepository, from:Float) {
		if (sound == null) {
			try {
				sound = repository.getSound("media_" + id);
			} catch (e:Dynamic) {
				sound = null;
			}
		}
		if (sound == null)
			return;
		try {
			channel = sound.play(from, lastLoops, transform());
		} catch (e:Dynamic) {
			channel = null;
		}
		pausedAt = -1;
		if (channel != null) {
			var playing = channel;
			channel.addEventListener(Event.SOUND_COMPLETE, function(e:Event) {
				if (channel == playing)
					channel = null;
			});
		}
	}

	public function stop() {
		if (channel != null)
			channel.stop();
		channel = null;
		pausedAt = -1;
	}

	public function pause() {
		if (channel == null)
			return;
		pausedAt = channel.position;
		channel.stop();
		channel = null;
	}

	public function playPause(repository:ImageRepository, loopText:String) {
		if (channel != null)
			pause();
		else if (pausedAt >= 0)
			start(repository, pausedAt);
		else
			play(repository, loopText);
	}

	public function activate(on:Bool) {
		active = on;
		update();
	}

	public function setVolume(v:Float) {
		volume = Math.max(0, Math.min(1, v));
		update();
	}

	public function changeVolume(delta:Float) {
		setVolume(volume + delta);
	}

	// Milliseconds played of the current loop, -1 when the sound is not playing.
	public function position():Float {
		return channel == null ? -1 : channel.position;
	}

	function transform():SoundTransform {
		return new SoundTransform(active ? level * volume : 0);
	}

	function update() {
		if (channel != null)
			channel.soundTransform = transform();
	}
}
