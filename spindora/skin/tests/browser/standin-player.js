// A stand-in for the HTML5 object-movie player: the members skin.js calls and reads, recording
// the calls instead of moving a movie. The skin test page (skintest.html) builds a skin against
// it; the output tests load the same page with the real player in its place.
'use strict';

function StandInPlayer(container) {
	var me = this;
	this.calls = [];
	this.divSkin = document.createElement('div');
	this.divSkin.setAttribute('style', 'position:absolute;left:0px;top:0px;width:100%;height:100%;');
	container.appendChild(this.divSkin);
	this.checkLoaded = [];
	this.transitionsDisabled = false;
	this.mouse = { x: 10, y: 20 };
	this.userdata = {
		title: 'Title', description: 'Description', author: 'Author', datetime: '2026-01-01',
		copyright: 'Copyright', source: 'Source', information: 'Information', comment: 'Comment',
		latitude: '47.1', longitude: '8.5', tags: ['node1']
	};
	this.emptyHotspot = { id: '', title: '', url: '', target: '', skinid: '' };
	this.hotspot = this.emptyHotspot;
	this.skinObj = null;
	function record(name) {
		return function () {
			me.calls.push(name + '(' + Array.prototype.slice.call(arguments).join(',') + ')');
		};
	}
	var methods = ['setMargins', 'changePanLog', 'changeTiltLog', 'changeFovLog', 'openUrl', 'openNext',
		'setDefaultView', 'moveToDefaultView', 'moveTo', 'toggleFullscreen', 'enterFullscreen', 'exitFullscreen',
		'startAutorotate', 'stopAutorotate', 'toggleAutorotate', 'playSound', 'stopSound', 'pauseSound',
		'playPauseSound', 'activateSound', 'setVolume', 'changeVolume', 'changeViewState', 'changeViewMode',
		'changePolygonMode'];
	for (var i = 0; i < methods.length; i++)
		this[methods[i]] = record(methods[i]);
	this.getPan = function () { return 12.5; };
	this.getPanN = function () { return 12.5; };
	this.getPanNorth = function () { return 2.5; };
	this.getTilt = function () { return -3.25; };
	this.getFov = function () { return 60; };
	this.getPercentLoaded = function () { return 0.5; };
}

// Builds the skin of skin.js in the page, drives every callback and handler it installed, and
// writes the outcome as JSON into the element with the id "result".
function runSkinTest() {
	var result = { built: false, elements: 0, handlersRun: 0, hotspots: 0, brokenImages: [], exceptions: [] };
	function guard(what, f) {
		try {
			f();
		} catch (e) {
			result.exceptions.push(what + ': ' + e);
		}
	}
	var container = document.getElementById('container');
	var player = new StandInPlayer(container);
	var skin = null;
	guard('construct', function () {
		skin = new rotavueSkin(player, '');
		result.built = true;
	});
	if (skin) {
		var div = player.divSkin;
		guard('update size', function () { div.twUpdateSize(640, 480); });
		var callbacks = ['twViewerInit', 'twLoaded', 'twReLoaded', 'twLoadedLevels', 'twReLoadedLevels',
			'twEnterFullscreen', 'twExitFullscreen'];
		callbacks.forEach(function (name) { guard(name, function () { div[name](); }); });
		guard('changeActiveNode', function () { skin.changeActiveNode('node1'); skin.changeActiveNode(''); });
		var hotspotDivs = [];
		if (skin.addSkinHotspot) {
			(window.skinTestHotspotIds || ['', 'other']).forEach(function (skinid, n) {
				guard('hotspot ' + skinid, function () {
					var hotspot = { id: 'hs' + n, title: 'Hotspot ' + n, url: '#', target: '', skinid: skinid };
					var object = skin.addSkinHotspot(hotspot);
					div.appendChild(object.__div);
					hotspotDivs.push(object.__div);
					result.hotspots++;
				});
			});
		}
		['hs<1>', '*', 'none'].forEach(function (id) {
			guard('proxy ' + id, function () {
				skin.hotspotProxyClick(id);
				skin.hotspotProxyOver(id);
				skin.hotspotProxyOut(id);
			});
		});
		var handlers = ['onmouseover', 'onmousedown', 'onmouseup', 'onclick', 'ondblclick', 'onmouseout',
			'ontouchend', 'twActivate', 'twDeactivate', 'twUpdateText', 'twUpdatePosition'];
		var all = div.getElementsByTagName('div');
		for (var i = 0; i < all.length; i++) {
			var element = all[i];
			if (element.twType)
				result.elements++;
			handlers.forEach(function (h) {
				if (typeof element[h] === 'function') {
					result.handlersRun++;
					guard((element.twId || '?') + '.' + h, function () { element[h](); });
				}
			});
		}
	}
	function finish() {
		var images = document.getElementsByTagName('img');
		for (var i = 0; i < images.length; i++) {
			var src = images[i].getAttribute('src') || '';
			if (src.indexOf('http') === 0)
				continue;
			if (images[i].complete && images[i].naturalWidth === 0)
				result.brokenImages.push(src);
		}
		result.errors = window.skinTestErrors || [];
		result.injected = window.skinTestInjected === true;
		result.calls = player.calls.length;
		document.getElementById('result').textContent = JSON.stringify(result);
	}
	finish();
	// Again once timers ran and the pictures had time to load.
	setTimeout(finish, 1000);
}
