#!/usr/bin/env node
// The sample project exported by the built program with one of the shipped skins (or, for Flash 8,
// the shipped controller), and what a visitor meets in headless Chromium (playwright-core, as the
// other browser tests drive it):
//
//   html5 SKIN   the page of the shipped template: the player shows the sample, the skin's title
//                shows the project's title whole, the loading bar grows while the frames arrive
//                and lies full on its track at the end; the buttons turn left and right, zoom in
//                and out, start and stop the auto-rotation and enter and leave the full screen,
//                and their pictures change under the pointer; a click on the sample's hotspot,
//                given a link for the test, opens the link in its window (with the buttons skins
//                through their hotspot template, over which the hotspot's label shows); no console
//                error, no failed request.
//   flash SKIN   the Flash 9/10 movie in Ruffle: the title evaluated into the movie, drawn in its
//                card, the loading bar full on its track and no further; a click on the hotspot
//                opens its link in its window; the buttons turn, zoom and start and stop the
//                auto-rotation; Ruffle logs no error.
//   flash8       the Flash 8 movie with the shipped controller in Ruffle: the controller placed
//                at the bottom, its buttons turn (on and on while held), zoom and start and stop
//                the auto-rotation.
//
// Usage: skins_browser_test.js PROGRAM SAMPLE_FOLDER SKIN_FOLDER CONTROLLER MODE [SKIN] [PICTURE_FOLDER]
//   PICTURE_FOLDER (or the environment variable SKIN_RENDER_DIR) receives a screenshot of the page,
//   skin_SKIN_html5.png, skin_SKIN_flash.png or skin_flash8_controller.png.
// Exit status: 0 passed, 1 failed, 77 skipped (Chromium, playwright-core or Ruffle missing, CI not set).
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');

const { TIMEOUT, missing, findChromium, loadPlaywright, launch } =
	require('../../../output/html5/tests/browser/player_browser_test.js');

const root = path.resolve(__dirname, '../../../..');
const ruffleFolder = path.join(root, 'tools/browsertest/node_modules/@ruffle-rs/ruffle');

// The sample's window, and where the skins put their parts in it (spindora/resources/skins/*/skin.xml):
// the title card at 10, 10 (220 x 46) with the loading track at 10, 33 in it (200 x 6); the bar of
// five buttons (188 x 44) at the bottom centre, 10 pixels above the edge, the buttons 32 pixels wide
// at 6 + 36 i. The controller is the same bar (spindora/resources/Flash8Controller).
const WINDOW = { width: 320, height: 240 };
const CARD = { x: 10, y: 10, width: 220, height: 46 };
const TRACK = { x: CARD.x + 10, y: CARD.y + 33, width: 200, height: 6 };
const BAR = { x: WINDOW.width / 2 - 94, y: WINDOW.height - 54, width: 188, height: 44 };
const buttonCentre = (index, bar) => ({ x: bar.x + 6 + 36 * index + 16, y: bar.y + 6 + 16 });
const BUTTONS = ['turn left', 'turn right', 'zoom in', 'zoom out', 'auto rotation'];
// The link the test gives the sample's hotspot: an address beside the page, which the server
// answers (and notes), opened in a window of its own.
const LINK = { url: 'linked.html?from=hotspot', target: '_blank' };
const linkFile = path.posix.basename(new URL(LINK.url, 'http://localhost').pathname);
const linkQuery = new URL(LINK.url, 'http://localhost').search;

const [program, sampleFolder, skinFolder, controller, mode, skinName, pictureArgument] = process.argv.slice(2);
if (!program || !sampleFolder || !skinFolder || !controller || !['html5', 'flash', 'flash8'].includes(mode) ||
	(mode !== 'flash8' && !skinName)) {
	console.error('usage: skins_browser_test.js PROGRAM SAMPLE_FOLDER SKIN_FOLDER CONTROLLER html5|flash|flash8 [SKIN] [PICTURE_FOLDER]');
	process.exit(2);
}
const pictureFolder = pictureArgument || process.env.SKIN_RENDER_DIR || '';
const pictureName = mode === 'flash8' ? 'skin_flash8_controller.png' : `skin_${skinName}_${mode}.png`;

// --- Checks ----------------------------------------------------------------------------------------

const failures = [];
function check(condition, message) {
	if (!condition)
		failures.push(message);
	return condition;
}
async function step(name, f) {
	const before = failures.length;
	try {
		await f();
	} catch (e) {
		failures.push(`${name}: ${e && e.stack ? e.stack.split('\n').slice(0, 4).join(' | ') : e}`);
	}
	console.log(`${failures.length === before ? 'ok  ' : 'FAIL'}  ${name}`);
}
async function waitFor(what, test, timeout) {
	const deadline = Date.now() + (timeout || TIMEOUT);
	let last;
	for (;;) {
		last = await test();
		if (last === true)
			return;
		if (Date.now() > deadline)
			throw new Error(`${what} (last seen: ${JSON.stringify(last)})`);
		await new Promise((r) => setTimeout(r, 50)); // polling interval of a condition with a deadline
	}
}
const columns = 36;
// The shortest signed way from column a to column b.
const columnStep = (a, b) => ((((b - a) % columns) + columns + columns / 2) % columns) - columns / 2;

// --- The export ------------------------------------------------------------------------------------

// The sample with its only output replaced by the one of the mode, exported by the program with the
// shipped skins and controller as its folders; the page templates' folders start empty, so that the
// program puts the shipped templates there.
function exportSample(work) {
	const project = path.join(work, 'sample');
	fs.cpSync(sampleFolder, project, { recursive: true, filter: (p) => !/spindora_sample|CMakeFiles|autogen|\.cmake$|_html5/.test(p) });
	const file = path.join(project, 'sample.rtvr');
	let xml = fs.readFileSync(file, 'utf8');
	const view = `<windowwidth>${WINDOW.width}</windowwidth><windowheight>${WINDOW.height}</windowheight>` +
		'<allowzoom>1</allowzoom><zoommax>3</zoommax>';
	let output;
	if (mode === 'html5')
		output = `<htmlcss><filename>sample_html5/sample.xml</filename>${view}<skinfile>${skinName}</skinfile>` +
			'<html><filename>sample_html5.html</filename></html></htmlcss>';
	else if (mode === 'flash')
		output = `<flash><version>10</version><filename>sample_flash/sample.swf</filename>${view}` +
			`<skinfile>${skinName}</skinfile><html><filename>sample_flash.html</filename></html></flash>`;
	else
		output = `<flash><version>8</version><filename>sample_flash8/sample.swf</filename>${view}` +
			`<controllerfile>${path.basename(controller)}</controllerfile><controlleranchor>7</controlleranchor>` +
			'<controlleralpha>100</controlleralpha><html><filename>sample_flash8.html</filename></html></flash>';
	const replaced = xml.replace(/<output>[\s\S]*<\/output>/, `<output>${output}</output>`);
	if (replaced === xml)
		throw new Error('the sample project has no outputs to replace');
	// The hotspot gets the test's link in place of whatever link and window it has.
	const linked = replaced.replace(/<hotspot>([\s\S]*?)<\/hotspot>/g, (all, inner) =>
		`<hotspot><url>${LINK.url.replace(/&/g, '&amp;')}</url><target>${LINK.target}</target>` +
		`${inner.replace(/<(url|target)\s*\/>|<(url|target)>[^<]*<\/\2>/g, '')}</hotspot>`);
	if (linked === replaced)
		throw new Error('the sample project has no hotspot to give a link');
	fs.writeFileSync(file, linked);

	for (const kind of ['html5', 'flash'])
		fs.mkdirSync(path.join(work, 'templates', kind), { recursive: true });
	const home = path.join(work, 'home');
	fs.mkdirSync(path.join(home, '.config/DrHaldor'), { recursive: true });
	fs.writeFileSync(path.join(home, '.config/DrHaldor/Spindora.conf'),
		`[%General]\nhtml\\dir=${path.join(work, 'templates')}\nskin\\dir=${skinFolder}\n` +
		`controller\\dir=${path.dirname(controller)}\nlanguage=en\n`);
	let out;
	try {
		out = execFileSync(program, ['-x', file], {
			env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), QT_QPA_PLATFORM: 'offscreen' },
			encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
		});
	} catch (e) {
		throw new Error(`the export failed (${e.status}): ${e.stderr}`);
	}
	const page = out.trim().split('\n').pop();
	if (!page || !fs.existsSync(page))
		throw new Error(`the program named no page: '${out}'`);
	return project;
}

// Where the sample's hotspot lies in the first frame (column 0), in frame pixels: the window shows
// the frame whole at its own size.
function hotspotPoint(project) {
	const xml = fs.readFileSync(path.join(project, 'sample.rtvr'), 'utf8');
	const number = (item, tag) => Number((new RegExp(`<${tag}>([^<]*)</${tag}>`).exec(item) || [])[1]);
	for (const [item] of xml.matchAll(/<pointitem>[\s\S]*?<\/pointitem>/g)) {
		if (number(item, 'column') === 0 && number(item, 'row') === 0 && number(item, 'state') === 0)
			return { x: number(item, 'xpos'), y: number(item, 'ypos') };
	}
	throw new Error('the sample\'s hotspot has no place in the first frame');
}

// --- Serving ---------------------------------------------------------------------------------------

const harnessPage = `<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="icon" href="data:,">
<style>body{margin:0;background:#fff}</style>
<script>window.RufflePlayer = { config: { autoplay: 'on', unmuteOverlay: 'hidden', splashScreen: false,
letterbox: 'off', contextMenu: 'off', preferredRenderer: 'canvas', allowScriptAccess: true, logLevel: 'warn',
backgroundColor: '#FFFFFF' } };</script>
<script src="/ruffle/ruffle.js"></script></head><body><div id="movie"></div><script>
window.playMovie = (url, width, height) => {
	const player = window.RufflePlayer.newest().createPlayer();
	player.style.width = width + 'px';
	player.style.height = height + 'px';
	document.getElementById('movie').appendChild(player);
	player.ruffle().load({ url });
};
</script></body></html>`;

const failedRequests = [];
const linkRequests = []; // the requests for the test's link, with their queries
function serve(folder) {
	const types = { '.html': 'text/html', '.js': 'text/javascript', '.xml': 'text/xml', '.png': 'image/png',
		'.jpg': 'image/jpeg', '.svg': 'image/svg+xml', '.wasm': 'application/wasm', '.swf': 'application/x-shockwave-flash' };
	const server = http.createServer((request, response) => {
		const urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
		if (urlPath === '/harness/') {
			response.writeHead(200, { 'Content-Type': 'text/html' });
			response.end(harnessPage);
			return;
		}
		// The link, wherever the page resolves it (Ruffle against the harness page).
		if (path.posix.basename(urlPath) === linkFile) {
			linkRequests.push(new URL(request.url, 'http://localhost').search);
			response.writeHead(200, { 'Content-Type': 'text/html' });
			response.end('<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"></head><body>linked</body></html>');
			return;
		}
		const base = urlPath.startsWith('/ruffle/') ? ruffleFolder : folder;
		const file = path.join(base, path.normalize(urlPath.startsWith('/ruffle/') ? urlPath.slice(8) : urlPath));
		if (!file.startsWith(base) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
			if (base === folder)
				failedRequests.push(urlPath);
			response.writeHead(404);
			response.end();
			return;
		}
		response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
			'Cache-Control': base === ruffleFolder ? 'max-age=3600' : 'no-store' });
		response.end(fs.readFileSync(file));
	});
	return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function watch(page, errors) {
	page.on('console', (m) => {
		if (m.type() === 'error' || /panic/i.test(m.text()))
			errors.push(`console ${m.type()}: ${m.text().slice(0, 300)}`);
	});
	page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
	page.on('dialog', (d) => {
		errors.push(`dialog: ${d.message()}`);
		d.dismiss().catch(() => {});
	});
}

// The pixels of a page rectangle as [r, g, b], read from a screenshot.
async function pixels(page, x, y, w, h) {
	const png = await page.screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: w, height: h } });
	return page.evaluate(async ([data, w, h]) => {
		const image = new Image();
		image.src = 'data:image/png;base64,' + data;
		await image.decode();
		const canvas = document.createElement('canvas');
		canvas.width = w;
		canvas.height = h;
		const context = canvas.getContext('2d');
		context.drawImage(image, 0, 0);
		const d = context.getImageData(0, 0, w, h).data;
		const out = [];
		for (let i = 0; i < d.length; i += 4)
			out.push([d[i], d[i + 1], d[i + 2]]);
		return out;
	}, [png.toString('base64'), w, h]);
}
const near = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= (tolerance || 24));
const hex = (text) => [1, 3, 5].map((i) => parseInt(text.substr(i, 2), 16));

// A click at the point (page pixels) opens the test's link in a window of its own: the server is
// asked for it, a window opens on it, and the page stays where it is. over, when given, runs with
// the pointer over the point before the press.
async function clickOpensLink(page, point, over) {
	const start = page.url();
	const popups = [];
	const onPopup = (p) => popups.push(p);
	page.on('popup', onPopup);
	linkRequests.length = 0;
	try {
		await page.mouse.move(point.x, point.y, { steps: 2 });
		if (over)
			await over();
		await page.mouse.down();
		await page.waitForTimeout(100); // a press the movie sees across frames
		await page.mouse.up();
		await waitFor('the link requested', async () => (linkRequests.length > 0 ? true
			: { page: page.url(), windows: popups.map((p) => p.url()) }));
		check(linkRequests.every((q) => q === linkQuery), `the link was asked for as ${JSON.stringify(linkRequests)}`);
		// A window shows "about:blank" (or nothing yet) until the link has loaded in it.
		await waitFor('the link in a window of its own', async () => (popups.some((p) => {
			try {
				const url = new URL(p.url());
				return url.search === linkQuery && path.posix.basename(url.pathname) === linkFile;
			} catch (e) {
				return false;
			}
		}) ? true : popups.map((p) => p.url())));
		check(page.url() === start, `the page left for ${page.url()}`);
	} finally {
		page.off('popup', onPopup);
		for (const p of popups)
			await p.close().catch(() => {});
	}
}

// --- HTML5 -----------------------------------------------------------------------------------------

async function html5(browser, base, project, errors) {
	const page = await browser.newPage({ viewport: { width: 420, height: 420 } });
	watch(page, errors);
	page.on('response', (r) => { if (r.status() >= 400) errors.push(`${r.status()} ${r.url()}`); });
	// A picture whose load a swap of the source cut short is no failure; anything else is.
	page.on('requestfailed', (r) => {
		const reason = r.failure() ? r.failure().errorText : '';
		if (reason !== 'net::ERR_ABORTED')
			errors.push(`request failed (${reason}): ${r.url()}`);
	});
	// The movie's frames wait until the loading bar was seen part way: the first few pass, the
	// rest are held.
	const held = [];
	let passed = 0;
	let holding = true;
	await page.route(/\/sample_html5\/.*\.(jpg|png)$/, (route) => {
		if (!holding || passed < 8) {
			passed += 1;
			route.continue();
		} else {
			held.push(route);
		}
	});
	// Not until "load": the held frames keep the page loading.
	await page.goto(`${base}sample_html5.html`, { waitUntil: 'domcontentloaded' });
	const rectOf = (id) => page.evaluate((id) => {
		const e = window.obj && obj.skinObj && obj.skinObj.findElements(id)[0];
		if (!e)
			return null;
		const r = e.getBoundingClientRect();
		return { x: r.left, y: r.top, width: r.width, height: r.height,
			visible: getComputedStyle(e).visibility === 'visible' };
	}, id);

	await step('html5: the loading bar grows while the frames arrive', async () => {
		await waitFor('frames held back', async () => (held.length > 0 ? true : { passed, held: held.length }));
		await waitFor('the bar part way along its track', async () => {
			const bar = await rectOf('loading bar');
			const track = await rectOf('loading track');
			return bar && track && bar.width > 2 && bar.width < track.width - 2 && Math.abs(bar.x - track.x) < 1 ? true
				: { bar, track, loaded: await page.evaluate(() => window.obj && obj.getPercentLoaded()) };
		});
		holding = false;
		for (const route of held.splice(0))
			await route.continue();
	});

	await step('html5: the sample shows, the bar lies full on its track', async () => {
		await page.waitForFunction(() => window.obj && obj.displayedFrame && obj.displayedFrame.column === 0 &&
			obj.getPercentLoaded() === 1, null, { timeout: TIMEOUT, polling: 50 });
		await waitFor('the bar full', async () => {
			const bar = await rectOf('loading bar');
			const track = await rectOf('loading track');
			return bar && track && bar.visible && Math.abs(bar.width - track.width) < 0.5 && Math.abs(bar.x - track.x) < 0.5
				? true : { bar, track };
		});
	});

	await step('html5: the title shows the project title whole', async () => {
		await waitFor('the title', async () => {
			const t = await page.evaluate(() => {
				const e = obj.skinObj.findElements('title')[0];
				const card = obj.skinObj.findElements('title card')[0];
				if (!e || !card)
					return null;
				const r = e.twTextDiv.getBoundingClientRect();
				const c = card.getBoundingClientRect();
				const player = document.getElementById('container').getBoundingClientRect();
				return { text: e.twTextDiv.textContent, overflow: e.twTextDiv.scrollWidth - e.twTextDiv.clientWidth,
					inCard: r.left >= c.left && r.right <= c.right + 0.5 && r.top >= c.top && r.bottom <= c.bottom + 0.5,
					inPlayer: c.left >= player.left && c.right <= player.right && c.top >= player.top,
					visible: getComputedStyle(e).visibility === 'visible' };
			});
			return t && t.text === 'Spindora sample' && t.overflow <= 0 && t.inCard && t.inPlayer && t.visible ? true : t;
		});
		check((await page.evaluate(() => obj.skinObj.findElements('title for flash').length)) === 0,
			'the Flash title is in the HTML5 skin');
	});

	await step('html5: a click on the hotspot opens its link', async () => {
		const player = await page.evaluate(() => {
			const r = document.getElementById('container').getBoundingClientRect();
			return { x: r.left, y: r.top };
		});
		const at = hotspotPoint(project);
		const point = { x: player.x + at.x, y: player.y + at.y };
		// The hotspot's decoration (the skin's template, or the player's own) lies under the point.
		await waitFor('the hotspot under the point', async () => page.evaluate(([x, y]) => {
			const e = document.elementFromPoint(x, y);
			return e && e.closest('.rotavue_hotspot') ? true : e && e.outerHTML.slice(0, 120);
		}, [point.x, point.y]));
		// The hotspot's title shows while the pointer is over it, and hides when it leaves.
		const labelShown = () => page.evaluate(() => [...document.querySelectorAll('#container div')].some((d) =>
			d.childElementCount === 0 && d.textContent === 'The red badge' && getComputedStyle(d).visibility === 'visible'));
		await clickOpensLink(page, point, async () => {
			await waitFor('the hotspot\'s label', async () => (await labelShown()) || 'hidden');
		});
		await page.mouse.move(5, 400, { steps: 2 });
		await waitFor('the label hidden', async () => !(await labelShown()) || 'shown');
	});

	const hasButtons = (await rectOf('turn left')) !== null;
	if (!hasButtons) {
		await step('html5: no buttons in the title skin', async () => {
			check((await page.evaluate(() => document.querySelectorAll('#container .twskin_svg').length)) === 0,
				'the title skin has buttons');
		});
	} else {
		const state = () => page.evaluate(() => ({ column: obj.displayedFrame.column, zoom: obj.zoom,
			rotating: obj.getIsAutorotating(), fullscreen: obj.isFullscreenNow() }));
		const centre = async (id) => {
			const r = await rectOf(id);
			if (!r || !r.visible)
				throw new Error(`the button "${id}" is not shown: ${JSON.stringify(r)}`);
			return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
		};
		const hold = async (id, ms) => {
			const c = await centre(id);
			await page.mouse.move(c.x, c.y);
			await page.mouse.down();
			await page.waitForTimeout(ms); // the button acts on every tick while it is held
			await page.mouse.up();
		};
		const srcOf = (id) => page.evaluate((id) => {
			const img = obj.skinObj.findElements(id)[0].querySelector('img');
			return img ? img.getAttribute('src') : null;
		}, id);

		await step('html5: the buttons lie in their bar inside the player', async () => {
			const bar = await rectOf('controls');
			const player = await page.evaluate(() => {
				const r = document.getElementById('container').getBoundingClientRect();
				return { x: r.left, y: r.top, width: r.width, height: r.height };
			});
			check(bar && bar.x >= player.x && bar.x + bar.width <= player.x + player.width &&
				bar.y + bar.height <= player.y + player.height, `the bar ${JSON.stringify(bar)} leaves the player ${JSON.stringify(player)}`);
			for (const id of BUTTONS) {
				const r = await rectOf(id);
				check(r && r.visible && r.x >= bar.x && r.x + r.width <= bar.x + bar.width + 0.5, `the button "${id}": ${JSON.stringify(r)}`);
				const loaded = await page.evaluate((id) => {
					const img = obj.skinObj.findElements(id)[0].querySelector('img');
					return img && img.complete && img.naturalWidth > 0;
				}, id);
				check(loaded, `the picture of "${id}" did not load`);
			}
		});

		await step('html5: a button changes its picture under the pointer and when pressed', async () => {
			const normal = await srcOf('zoom out');
			const c = await centre('zoom out');
			await page.mouse.move(c.x, c.y, { steps: 2 });
			await waitFor('the picture under the pointer', async () => ((await srcOf('zoom out')) !== normal ? true : normal));
			const over = await srcOf('zoom out');
			await page.mouse.down();
			await waitFor('the pressed picture', async () => {
				const s = await srcOf('zoom out');
				return s !== normal && s !== over ? true : s;
			});
			await page.mouse.up();
			await page.mouse.move(5, 400, { steps: 2 });
			await waitFor('the picture back', async () => ((await srcOf('zoom out')) === normal ? true : srcOf('zoom out')));
		});

		await step('html5: turn left and right', async () => {
			const start = (await state()).column;
			await hold('turn left', 600);
			const left = (await state()).column;
			check(columnStep(start, left) < 0, `turn left went from column ${start} to ${left}`);
			await hold('turn right', 1200);
			const right = (await state()).column;
			check(columnStep(left, right) > 0, `turn right went from column ${left} to ${right}`);
		});

		await step('html5: zoom in and out', async () => {
			const start = (await state()).zoom;
			await hold('zoom in', 500);
			const zoomed = (await state()).zoom;
			check(zoomed > start * 1.1, `zoom in went from ${start} to ${zoomed}`);
			await hold('zoom out', 500);
			const back = (await state()).zoom;
			check(back < zoomed / 1.1, `zoom out went from ${zoomed} to ${back}`);
		});

		await step('html5: the auto-rotation starts and stops', async () => {
			check(!(await state()).rotating, 'the movie turns before the button');
			const c = await centre('auto rotation');
			await page.mouse.click(c.x, c.y);
			await waitFor('the movie turning', async () => ((await state()).rotating ? true : state()));
			const seen = new Set();
			await waitFor('three frames in turn', async () => {
				seen.add((await state()).column);
				return seen.size >= 3 ? true : [...seen];
			});
			await page.mouse.click(c.x, c.y);
			await waitFor('the movie still', async () => (!(await state()).rotating ? true : state()));
			const stopped = (await state()).column;
			await page.waitForTimeout(700); // longer than the auto-rotation takes for a frame
			check((await state()).column === stopped, 'the movie turns on after the second click');
		});

		await step('html5: full screen and back', async () => {
			await page.mouse.click(...Object.values(await centre('full screen')));
			await waitFor('full screen', async () => ((await state()).fullscreen ? true : state()));
			// The skin stays in the enlarged player, the button still there to leave.
			await page.mouse.click(...Object.values(await centre('full screen')));
			await waitFor('back from full screen', async () => (!(await state()).fullscreen ? true : state()));
		});

		// For the picture: the start view, the pointer over a button.
		await page.evaluate(() => obj.setDefaultView());
		const c = await centre('turn right');
		await page.mouse.move(c.x, c.y);
		await page.waitForTimeout(200); // the over picture has loaded
	}

	check(failedRequests.length === 0, `requests for missing files: ${failedRequests.join(', ')}`);
	if (pictureFolder) {
		const box = await page.evaluate(() => {
			const r = document.querySelector('main').getBoundingClientRect();
			return { x: r.left, y: r.top, width: r.width, height: r.height };
		});
		await page.screenshot({ path: path.join(pictureFolder, pictureName), clip: box });
	}
	await page.close();
}

// --- Flash -----------------------------------------------------------------------------------------

// The skin XML the movie carries (in its compressed ActionScript 3 code).
function movieText(file) {
	const data = fs.readFileSync(file);
	const body = data.slice(0, 3).toString() === 'CWS' ? zlib.inflateSync(data.slice(8)) : data.slice(8);
	return body.toString('latin1');
}

async function flash(browser, base, project, errors) {
	const movie = mode === 'flash' ? 'sample_flash/sample.swf' : 'sample_flash8/sample.swf';
	const page = await browser.newPage({ viewport: { width: WINDOW.width + 40, height: WINDOW.height + 40 } });
	watch(page, errors);
	await page.goto(`${base}harness/`, { waitUntil: 'domcontentloaded' });
	await page.evaluate(([url, w, h]) => window.playMovie(url, w, h), [base + movie, WINDOW.width, WINDOW.height]);
	const state = () => page.evaluate(() => {
		const e = document.querySelector('ruffle-player, ruffle-object, ruffle-embed');
		try {
			return e && typeof e.rotavueState === 'function' ? e.rotavueState() : null;
		} catch (error) {
			return null;
		}
	});
	await step(`${mode}: the movie plays`, async () => {
		await waitFor('the movie reporting its first frame', async () => {
			const s = await state();
			return s && s.column === 0 && (mode === 'flash' || s.controllers === 1) ? true : s;
		});
		// The frame is drawn: the sample's backdrop in the corner below the title card.
		await waitFor('the frame drawn', async () => {
			const p = (await pixels(page, 4, 120, 1, 1))[0];
			return p[0] > 150 && p[1] > 150 && p[2] > 150 && !near(p, [255, 255, 255], 3) ? true : p;
		});
	});

	let bar = BAR;
	if (mode === 'flash') {
		const light = skinName.indexOf('dark') < 0;
		await step('flash: the title in its card', async () => {
			const text = movieText(path.join(project, movie));
			check(/<element [^>]*type="text" text="Spindora sample"/.test(text), 'the movie does not carry the evaluated title');
			check(text.indexOf('$ut') < 0, 'the movie carries the HTML5 title');
			check(text.indexOf('id="full screen"') < 0, 'the movie carries the full screen button');
			// Ink on the card: the text's pixels differ from the card's colour.
			await waitFor('the title drawn', async () => {
				const seen = await pixels(page, CARD.x + 10, CARD.y + 6, 120, 18);
				const ink = seen.filter((c) => (light ? c[0] + c[1] + c[2] < 400 : c[0] + c[1] + c[2] > 400)).length;
				return ink > 60 ? true : { ink };
			});
		});
		await step('flash: the loading bar full on its track and no further', async () => {
			const accent = light ? hex('#2f7de1') : hex('#4ea1ff');
			await waitFor('the bar at the end of its track', async () => {
				const end = (await pixels(page, TRACK.x + TRACK.width - 4, TRACK.y + 3, 1, 1))[0];
				return near(end, accent, 40) ? true : end;
			});
			const beyond = (await pixels(page, CARD.x + CARD.width + 12, TRACK.y + 3, 1, 1))[0];
			check(!near(beyond, accent, 40), `the loading bar reaches beyond its card: ${beyond}`);
		});
		// Still on the first frame: the movie has not been turned yet.
		await step('flash: a click on the hotspot opens its link', async () => {
			await clickOpensLink(page, hotspotPoint(project));
			await page.mouse.move(2, 2);
		});
		if (skinName === 'spindora_title') {
			await finishFlash(page);
			return;
		}
	}

	const click = async (index) => {
		const c = buttonCentre(index, bar);
		await page.mouse.move(c.x, c.y);
		await page.mouse.down();
		await page.waitForTimeout(100); // a press the movie sees across frames
		await page.mouse.up();
	};
	await step(`${mode}: turn left and right`, async () => {
		const start = (await state()).column;
		await click(1);
		await waitFor('a column to the right', async () => {
			const s = await state();
			return columnStep(start, s.column) === 1 ? true : s;
		});
		await click(0);
		await waitFor('back to the start', async () => ((await state()).column === start ? true : state()));
		await click(0);
		await waitFor('a column to the left', async () => {
			const s = await state();
			return columnStep(start, s.column) === -1 ? true : s;
		});
	});
	if (mode === 'flash8') {
		await step('flash8: turning goes on while a button is held', async () => {
			const start = (await state()).column;
			const c = buttonCentre(1, bar);
			await page.mouse.move(c.x, c.y);
			await page.mouse.down();
			await waitFor('three columns to the right', async () => {
				const s = await state();
				return columnStep(start, s.column) >= 3 ? true : s;
			});
			await page.mouse.up();
			const stopped = (await state()).column;
			await page.waitForTimeout(800); // longer than the repeat takes for a step
			check((await state()).column === stopped, 'the turning goes on after the release');
		});
	}
	await step(`${mode}: zoom in and out`, async () => {
		const start = (await state()).zoom;
		await click(2);
		await waitFor('zoomed in', async () => ((await state()).zoom > start ? true : state()));
		const zoomed = (await state()).zoom;
		await click(3);
		await waitFor('zoomed out', async () => ((await state()).zoom < zoomed ? true : state()));
	});
	await step(`${mode}: the auto-rotation starts and stops`, async () => {
		await page.mouse.move(2, 2);
		const start = (await state()).column;
		await page.waitForTimeout(600); // still without the button
		check((await state()).column === start, 'the movie turns before the button');
		await click(4);
		const seen = new Set();
		await waitFor('three frames in turn', async () => {
			seen.add((await state()).column);
			return seen.size >= 3 ? true : [...seen];
		});
		await click(4);
		let last = null;
		let still = 0;
		await waitFor('the movie still', async () => {
			const c = (await state()).column;
			still = c === last ? still + 1 : 0;
			last = c;
			return still >= 15 ? true : { c, still }; // 15 polls of 50 ms: several frames of the movie
		});
	});
	await finishFlash(page);
}

async function finishFlash(page) {
	if (pictureFolder)
		await page.screenshot({ path: path.join(pictureFolder, pictureName), clip: { x: 0, y: 0, ...WINDOW } });
	await page.close();
}

// --- Main ------------------------------------------------------------------------------------------

async function main() {
	const chromium = findChromium();
	if (!chromium)
		missing('Chromium (Debian package chromium) is not installed');
	const playwright = loadPlaywright();
	if (!playwright)
		missing('playwright-core is not installed in tools/browsertest (run tools/install-deps.sh)');
	if (mode !== 'html5' && !fs.existsSync(path.join(ruffleFolder, 'ruffle.js')))
		missing('Ruffle (@ruffle-rs/ruffle) is not installed in tools/browsertest');

	const work = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'spindora-skins-')));
	const project = exportSample(work);
	const server = await serve(project);
	const browser = await launch(playwright, chromium);
	const errors = [];
	try {
		const base = `http://127.0.0.1:${server.address().port}/`;
		if (mode === 'html5')
			await html5(browser, base, project, errors);
		else
			await flash(browser, base, project, errors);
	} finally {
		await browser.close();
		server.close();
	}
	check(errors.length === 0, `the page logged errors:\n${errors.join('\n')}`);
	if (failures.length > 0) {
		console.error(failures.join('\n'));
		console.error(`the export is kept in ${work}`);
		return 1;
	}
	fs.rmSync(work, { recursive: true, force: true });
	console.log('passed');
	return 0;
}

main().then((status) => process.exit(status), (e) => {
	console.error(`FAIL  ${e.stack || e}`);
	process.exit(1);
});
