// The player under its own name for the page tests, placed after the skin tests' stand-in player
// (standin-player.js) in rotavue_player.js: it records what the page hands it and reports it as
// JSON in <pre id="result">, with the script errors of the page.

var pageErrors = [];
window.addEventListener('error', function (event) {
	pageErrors.push(String(event.message));
});

function rotavuePlayer(id) {
	var container = document.getElementById(id);
	StandInPlayer.call(this, container);
	var me = this;
	this.readConfigString = function (text, base) {
		var doc = new DOMParser().parseFromString(text, 'text/xml');
		var root = doc.documentElement;
		var input = root.getElementsByTagName('input')[0];
		var box = container.getBoundingClientRect();
		var result = {
			container: id,
			root: root.nodeName,
			columns: input ? input.getAttribute('columns') : null,
			title: root.getElementsByTagName('userdata')[0].getAttribute('title'),
			base: base,
			protocol: location.protocol,
			pageTitle: document.title,
			calls: me.calls,
			skinElements: me.divSkin.getElementsByTagName('div').length,
			containerWidth: Math.round(box.width),
			containerHeight: Math.round(box.height),
			errors: pageErrors
		};
		var pre = document.createElement('pre');
		pre.id = 'result';
		pre.textContent = JSON.stringify(result);
		document.body.appendChild(pre);
		return true;
	};
}
