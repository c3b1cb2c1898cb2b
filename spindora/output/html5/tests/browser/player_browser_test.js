#!/usr/bin/env node
// The HTML5 object player in headless Chromium, driven through playwright-core: the same movies
// opened from a folder (file://) and through a small local web server. It checks the start frame
// before the other frames arrive, turning by drag, touch swipe and key, the vertical swipe that
// scrolls a tall page, zooming into level tiles, the wheel that scrolls the page where the movie
// cannot zoom, the movie's role and name for assistive technology, the hotspots' labels and
// links, full screen, and that the page logs no error.
//
// Usage: player_browser_test.js PLAYER_SCRIPT [--skin FOLDER]
//   --skin FOLDER: FOLDER holds a generated skin.js (with its images); the skin test page of the
//   skin tests runs it against the real player instead of the frame and tile checks.
// Exit status: 0 passed, 1 failed, 77 skipped (Chromium or playwright-core missing and CI not set).
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const fixture = require('./fixture');

// The pages use no web fonts. A screenshot otherwise first waits for document.fonts.ready, which
// on a loaded machine can stall past the deadline while the test server holds pictures back.
process.env.PW_TEST_SCREENSHOT_NO_FONTS_READY = '1';

const SKIP = 77;
const TIMEOUT = 60000; // per waited condition: generous for a loaded machine
// Conditions are polled on a timer: animation frames may pause while the page scrolls.
const WAIT = { timeout: TIMEOUT, polling: 50 };

function inCi() {
	const ci = (process.env.CI || '').trim().toLowerCase();
	return ci !== '' && ci !== '0' && ci !== 'false';
}

function missing(what) {
	if (inCi()) {
		console.error(`FAIL: ${what} (CI is set, so every tool must be installed: see tools/install-deps.sh)`);
		process.exit(1);
	}
	console.log(`SKIP: ${what}`);
	process.exit(SKIP);
}

function findChromium() {
	const candidates = [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'].filter(Boolean);
	return candidates.find((c) => fs.existsSync(c));
}

function loadPlaywright() {
	const root = path.resolve(__dirname, '../../../../..');
	try {
		return require(path.join(root, 'tools/browsertest/node_modules/playwright-core'));
	} catch (e) {
		return null;
	}
}

// --- A static server for the fixture folder, which can hold back pictures until released.
function startServer(folder) {
	const types = { '.html': 'text/html', '.js': 'text/javascript', '.xml': 'text/xml', '.png': 'image/png', '.jpg': 'image/jpeg', '.svg': 'image/svg+xml' };
	const server = { requests: [], held: [], hold: null };
	server.http = http.createServer((request, response) => {
		const urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
		server.requests.push(urlPath);
		const file = path.join(folder, path.normalize(urlPath).replace(/^([/\\])+/, ''));
		const answer = () => {
			if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
				response.writeHead(404, { 'Content-Type': 'text/plain' });
				response.end('not found');
				return;
			}
			response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
			response.end(fs.readFileSync(file));
		};
		if (server.hold && server.hold(urlPath))
			server.held.push(answer);
		else
			answer();
	});
	server.release = () => {
		server.hold = null;
		server.held.splice(0).forEach((answer) => answer());
	};
	return new Promise((resolve) => {
		server.http.listen(0, '127.0.0.1', () => {
			server.base = `http://127.0.0.1:${server.http.address().port}/`;
			resolve(server);
		});
	});
}

// --- Checks and their report.
const failures = [];
let current = '';
function check(condition, message) {
	if (!condition)
		failures.push(`${current}: ${message}`);
	return condition;
}
async function step(name, f) {
	current = name;
	const started = Date.now();
	try {
		await f();
		console.log(`ok    ${name} (${Date.now() - started} ms)`);
	} catch (e) {
		failures.push(`${name}: ${e && e.stack ? e.stack.split('\n').slice(0, 4).join(' | ') : e}`);
		console.log(`FAIL  ${name}`);
	}
}

// Opens url in a fresh page that records console errors, page errors and failed requests.
async function openPage(browser, url, options) {
	const context = await browser.newContext(Object.assign({ viewport: { width: 480, height: 360 }, deviceScaleFactor: 1 }, options || {}));
	const page = await context.newPage();
	page.errors = [];
	const local = (address) => !address || address.startsWith('file:') || address.startsWith('http://127.0.0.1');
	page.on('console', (m) => {
		// A skin's links to the web cannot load here (no name resolves); that is no fault of the page.
		if (m.type() === 'error' && local(m.location().url))
			page.errors.push(`console.error: ${m.text()}`);
	});
	page.on('pageerror', (e) => page.errors.push(`page error: ${e.message}`));
	page.on('requestfailed', (r) => {
		// Leaving the page for a hotspot's link cancels what was still loading.
		if (!page.leaving && local(r.url()))
			page.errors.push(`request failed: ${r.url()} ${r.failure() ? r.failure().errorText : ''}`);
	});
	// Not "load": pictures that the server holds back would delay it; every check waits for its own condition.
	await page.goto(url, { waitUntil: 'domcontentloaded', timeout: TIMEOUT });
	return page;
}

async function closePage(page) {
	check(page.errors.length === 0, `errors in the page: ${page.errors.join(' ; ')}`);
	await page.context().close();
}

// The colour on screen at page position (x, y), from a screenshot of that one pixel.
async function screenPixel(page, x, y) {
	return fixture.pixelOfPng(await page.screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: 1, height: 1 } }));
}
function near(a, b) {
	return a.every((v, i) => Math.abs(v - b[i]) <= 6);
}
// Waits until the screen pixel at (x, y) has the colour, answering the last colour seen.
async function waitForPixel(page, x, y, colour, what) {
	const deadline = Date.now() + TIMEOUT;
	let seen;
	for (;;) {
		seen = await screenPixel(page, x, y);
		if (near(seen, colour))
			return seen;
		if (Date.now() > deadline)
			throw new Error(`${what}: pixel ${seen} at ${x},${y}, expected ${colour}`);
		await page.waitForTimeout(50); // polling interval of a condition with a deadline
	}
}

const frameState = () => obj.displayedFrame && { column: obj.displayedFrame.column, row: obj.displayedFrame.row, state: obj.displayedFrame.state };

// A point of the movie in page coordinates: fx, fy fractions of the frame as the player shows it.
async function framePoint(page, fx, fy) {
	return page.evaluate(([fx, fy]) => {
		const g = obj.geometry();
		const r = obj.divViewport.getBoundingClientRect();
		return { x: r.left + g.left + fx * g.width, y: r.top + g.top + fy * g.height };
	}, [fx, fy]);
}

// Drags the pointer 50 pixels to the right across the frame, then waits until the shown column is
// no longer before's and the turn has come to rest.
async function dragAcross(page, before) {
	const p = await framePoint(page, 0.5, 0.3);
	await page.mouse.move(p.x, p.y);
	await page.mouse.down();
	await page.mouse.move(p.x + 25, p.y, { steps: 5 });
	await page.mouse.move(p.x + 50, p.y, { steps: 5 });
	await page.mouse.up();
	await page.waitForFunction((b) => obj.displayedFrame.column !== b.column, before, WAIT);
	await page.waitForFunction(() => obj.inertia === 0, null, WAIT);
}

// One finger from `from` to `to` in eight moves, through the DevTools session cdp.
async function swipe(cdp, from, to) {
	const points = 8;
	await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: from.x, y: from.y }] });
	for (let i = 1; i <= points; i++) {
		await cdp.send('Input.dispatchTouchEvent', {
			type: 'touchMove', touchPoints: [{ x: from.x + (to.x - from.x) * i / points, y: from.y + (to.y - from.y) * i / points }],
		});
	}
	await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

async function frameMovieChecks(browser, url, mode) {
	const m = fixture.frameMovie;
	const sample = () => framePoint(page, 0.25, 0.25); // away from the hotspots and the progress bar
	const page = await openPage(browser, url, { hasTouch: true });

	await step(`${mode}: start frame`, async () => {
		await page.waitForFunction((s) => obj.displayedFrame && obj.displayedFrame.column === s.column && obj.displayedFrame.row === s.row, m.start, WAIT);
		const p = await sample();
		await waitForPixel(page, p.x, p.y, m.colour(m.start.column, m.start.row, 0), 'start frame');
		await page.waitForFunction(() => obj.getPercentLoaded() === 1, null, WAIT);
		check(await page.evaluate(() => obj.divProgress.style.visibility === 'hidden'), 'the progress bar stays after loading');
	});

	await step(`${mode}: key turns`, async () => {
		await page.click('#container', { position: { x: 160, y: 72 } }); // no hotspot there
		await page.waitForFunction(() => obj.inertia === 0, null, WAIT);
		const before = await page.evaluate(frameState);
		await page.keyboard.press('ArrowRight');
		const expected = { column: (before.column + 1) % m.columns, row: before.row };
		await page.waitForFunction((e) => obj.displayedFrame.column === e.column && obj.displayedFrame.row === e.row, expected, WAIT);
		const p = await sample();
		await waitForPixel(page, p.x, p.y, m.colour(expected.column, expected.row, 0), 'frame after the key');
		await page.keyboard.press('ArrowUp');
		await page.waitForFunction((e) => obj.displayedFrame.row === e.row - 1, expected, WAIT);
		// Rows do not wrap: up again stays on row 0.
		await page.keyboard.press('ArrowUp');
		check(await page.evaluate(() => obj.row) === 0, 'the row wrapped although wrapy is 0');
		await page.keyboard.press('PageDown');
		await page.waitForFunction(() => obj.displayedFrame.state === 1, null, WAIT);
		const q = await sample();
		await waitForPixel(page, q.x, q.y, m.colour(expected.column, 0, 1), 'frame of the second state');
		await page.keyboard.press('Home');
		await page.waitForFunction((s) => obj.displayedFrame.column === s.column && obj.displayedFrame.row === s.row && obj.displayedFrame.state === 0, m.start, WAIT);
	});

	await step(`${mode}: mouse drag turns`, async () => {
		const before = await page.evaluate(frameState);
		await dragAcross(page, before);
		const after = await page.evaluate(frameState);
		// Dragging to the right turns towards lower columns; 50 pixels at sensitivity 10 are 5 steps.
		const moved = (before.column - after.column + m.columns) % m.columns;
		check(moved >= 4, `a drag of 50 pixels moved ${moved} columns`);
		const s = await sample();
		await waitForPixel(page, s.x, s.y, m.colour(after.column, after.row, 0), 'frame after the drag');
	});

	const cdp = await page.context().newCDPSession(page);

	await step(`${mode}: touch swipe turns`, async () => {
		await page.waitForFunction(() => obj.inertia === 0, null, WAIT);
		const before = await page.evaluate(frameState);
		const p = await framePoint(page, 0.5, 0.3);
		await swipe(cdp, p, { x: p.x - 40, y: p.y + 2 });
		await page.waitForFunction((b) => obj.displayedFrame.column !== b.column, before, WAIT);
		await page.waitForFunction(() => obj.inertia === 0, null, WAIT);
		const after = await page.evaluate(frameState);
		const moved = (after.column - before.column + m.columns) % m.columns;
		check(moved >= 3 && moved <= 6, `a swipe of 40 pixels to the left moved ${moved} columns forward`);
		check(await page.evaluate(() => window.scrollY) === 0, 'a sideways swipe scrolled the page');
	});

	await step(`${mode}: vertical swipe scrolls the tall page`, async () => {
		const before = await page.evaluate(frameState);
		const p = await framePoint(page, 0.5, 0.8);
		await swipe(cdp, p, { x: p.x, y: p.y - 150 });
		// Scrolled, and the fling has come to rest (the same place in two polls).
		await page.waitForFunction(() => {
			const rest = window.scrollY === window.lastScrollY;
			window.lastScrollY = window.scrollY;
			return rest && window.scrollY > 20;
		}, null, { timeout: TIMEOUT, polling: 200 });
		const after = await page.evaluate(frameState);
		check(after.column === before.column && after.row === before.row, `the vertical swipe turned the movie to ${JSON.stringify(after)}`);
		await page.evaluate(() => window.scrollTo(0, 0));
		await page.waitForFunction(() => window.scrollY === 0, null, WAIT);
	});

	await step(`${mode}: wheel zoom keeps its limits`, async () => {
		const p = await framePoint(page, 0.5, 0.5);
		await page.mouse.move(p.x, p.y);
		for (let i = 0; i < 10; i++)
			await page.mouse.wheel(0, -200);
		await page.waitForFunction(() => obj.zoom === 2, null, WAIT);
		check(await page.evaluate(() => window.scrollY) === 0, 'the trapped wheel scrolled the page');
		for (let i = 0; i < 10; i++)
			await page.mouse.wheel(0, 200);
		await page.waitForFunction(() => obj.zoom === 1, null, WAIT);
	});

	await step(`${mode}: hotspot labels`, async () => {
		await page.click('#container', { position: { x: 160, y: 72 } }); // no hotspot there
		await page.keyboard.press('Home');
		await page.waitForFunction((s) => obj.displayedFrame.column === s.column && obj.displayedFrame.row === s.row, m.start, WAIT);
		const door = await framePoint(page, 0.75, 0.5);
		await page.mouse.move(door.x, door.y);
		await page.waitForFunction(() => obj.divLabel.style.visibility !== 'hidden' && obj.divLabel.textContent === 'Door', null, WAIT);
		check(await page.evaluate(() => obj.hotspot.id) === 'door', 'the player does not report the hotspot under the pointer');
		// The polygon is drawn in its style and labelled on hover.
		const inside = await framePoint(page, 0.75, 0.85);
		const background = m.colour(m.start.column, m.start.row, 0);
		const drawn = await screenPixel(page, inside.x, inside.y);
		const blended = background.map((v, i) => Math.round(v * 0.5 + [255, 0, 255][i] * 0.5));
		check(near(drawn, blended), `the polygon shows ${drawn}, expected half magenta over the frame: ${blended}`);
		await page.mouse.move(inside.x, inside.y);
		await page.waitForFunction(() => obj.divLabel.style.visibility !== 'hidden' && obj.divLabel.textContent === 'Window', null, WAIT);
		const away = await framePoint(page, 0.5, 0.3);
		await page.mouse.move(away.x, away.y);
		await page.waitForFunction(() => obj.divLabel.style.visibility === 'hidden', null, WAIT);
		if (mode === 'http') {
			// Area hotspots read their index picture, which pages from a folder may not.
			const area = await framePoint(page, 0.1, 0.3);
			await page.mouse.move(area.x, area.y);
			await page.waitForFunction(() => obj.divLabel.style.visibility !== 'hidden' && obj.divLabel.textContent === 'Area one', null, WAIT);
			await page.mouse.move(away.x, away.y);
			await page.waitForFunction(() => obj.divLabel.style.visibility === 'hidden', null, WAIT);
		}
	});

	await step(`${mode}: double click goes full screen`, async () => {
		const p = await framePoint(page, 0.5, 0.3);
		await page.mouse.dblclick(p.x, p.y);
		await page.waitForFunction(() => obj.isFullscreen, null, WAIT);
		await page.waitForFunction(() => obj.viewWidth === window.innerWidth, null, WAIT);
		await page.evaluate(() => obj.exitFullscreen());
		await page.waitForFunction(() => !obj.isFullscreen && obj.viewWidth === 320, null, WAIT);
	});

	await step(`${mode}: hotspot link`, async () => {
		const door = await framePoint(page, 0.75, 0.5);
		await page.mouse.move(door.x, door.y);
		await page.waitForFunction(() => obj.hotspot.id === 'door', null, WAIT);
		page.leaving = true;
		await Promise.all([page.waitForURL(/target\.html$/, WAIT), page.mouse.click(door.x, door.y)]);
	});
	current = `${mode}: frame movie`;
	await closePage(page);
}

async function tiledMovieChecks(browser, url, mode, server) {
	const m = fixture.tiledMovie;
	const page = await openPage(browser, url);
	await step(`${mode}: level tiles`, async () => {
		// At zoom 1 the frame of 512 pixels shows 256 wide: the smaller level serves.
		await page.waitForFunction(() => obj.displayedFrame && obj.displayedLevel === 1, null, WAIT);
		const centre = await framePoint(page, 0.3, 0.3);
		await waitForPixel(page, centre.x, centre.y, m.colour(1, 1), 'smaller level');
		// Every preloaded tile counts once: the loading ends and its progress bar goes.
		await page.waitForFunction(() => obj.getPercentLoaded() === 1 && obj.divProgress.style.visibility === 'hidden', null, WAIT);
		if (server)
			check(!server.requests.some((r) => r.startsWith('/tiles/tiles/f2/l2/')), 'tiles of the larger level were loaded before zooming');
		await page.mouse.move(centre.x, centre.y);
		for (let i = 0; i < 4; i++)
			await page.mouse.wheel(0, -200);
		await page.waitForFunction(() => obj.zoom >= 2, null, WAIT);
		await page.waitForFunction(() => obj.displayedLevel === 0, null, WAIT);
		await waitForPixel(page, centre.x, centre.y, m.colour(1, 0), 'larger level');
		if (server)
			check(server.requests.some((r) => r === '/tiles/' + m.tileName(1, 0, 1, 1)), `no tile of the larger level was requested: ${server.requests.join(' ')}`);
		// Turning while zoomed in shows the next frame from its tiles.
		await page.click('#container', { position: { x: 3, y: 3 } });
		await page.keyboard.press('ArrowRight');
		await page.waitForFunction(() => obj.displayedFrame.column === 2 && obj.displayedLevel === 0, null, WAIT);
		await waitForPixel(page, centre.x, centre.y, m.colour(2, 0), 'larger level of the next frame');
	});
	current = `${mode}: tiled movie`;
	await closePage(page);
}

// Auto rotation, its pause while the user acts and its restart, and pinch zoom.
async function turningChecks(browser, url, mode) {
	const m = fixture.frameMovie;
	const page = await openPage(browser, url, { hasTouch: true });
	await step(`${mode}: auto rotation`, async () => {
		await page.waitForFunction(() => obj.displayedFrame !== null, null, WAIT);
		const seen = await page.evaluate(() => obj.displayedFrame.column);
		// Turning by itself, it passes further columns without any input.
		await page.waitForFunction((s) => obj.displayedFrame.column !== s, seen, WAIT);
		await page.waitForFunction((s) => obj.displayedFrame.column === (s + 3) % 8, seen, WAIT);
		const p = await framePoint(page, 0.5, 0.3);
		// Read while the button is released, before the pause can run out on a slow machine.
		await page.evaluate(() => obj.divPlayer.addEventListener('mouseup', () => { window.turningAtRelease = obj.getIsAutorotating(); }));
		await page.mouse.click(p.x, p.y);
		check(await page.evaluate(() => window.turningAtRelease) === false, 'a click did not stop the rotation');
		// Half a second after the last input it turns again.
		await page.waitForFunction(() => obj.getIsAutorotating(), null, WAIT);
		await page.keyboard.press(' ');
		await page.waitForFunction(() => !obj.getIsAutorotating() && !obj.autorotate.paused, null, WAIT);
		const stopped = await page.evaluate(() => obj.column);
		check(stopped >= 0 && stopped < m.columns, 'no column after stopping');
	});
	await step(`${mode}: pinch zoom`, async () => {
		const cdp = await page.context().newCDPSession(page);
		const c = await framePoint(page, 0.5, 0.5);
		const touches = (d) => [{ x: c.x - d, y: c.y, id: 1 }, { x: c.x + d, y: c.y, id: 2 }];
		await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: touches(20) });
		for (let d = 25; d <= 60; d += 5)
			await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: touches(d) });
		await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
		// The fingers spread to three times their distance; the zoom stops at its maximum of 2.
		await page.waitForFunction(() => obj.zoom === 2, null, WAIT);
	});
	current = `${mode}: turning movie`;
	await closePage(page);

	const pingpong = await openPage(browser, url.replace('turning.html', 'pingpong.html'));
	await step(`${mode}: auto rotation back and forth`, async () => {
		// Every change of column, recorded in the page.
		await pingpong.evaluate(() => {
			window.columns = [];
			setInterval(() => {
				if (obj.displayedFrame && obj.displayedFrame.column !== window.columns[window.columns.length - 1])
					window.columns.push(obj.displayedFrame.column);
			}, 5);
		});
		await pingpong.waitForFunction(() => {
			const last = window.columns.lastIndexOf(7);
			return last >= 0 && window.columns.slice(last).includes(4);
		}, null, WAIT);
		const columns = await pingpong.evaluate(() => window.columns);
		check(!columns.some((c, i) => i > 0 && Math.abs(c - columns[i - 1]) > 4), `it wrapped: ${columns.join(' ')}`);
	});
	current = `${mode}: back and forth`;
	await closePage(pingpong);

	const absolute = await openPage(browser, url.replace('turning.html', 'absolute.html'));
	await step(`${mode}: absolute controller`, async () => {
		await absolute.waitForFunction(() => obj.displayedFrame !== null, null, WAIT);
		// The pointer at 90 % of the width shows the last column, at 5 % the first.
		const right = await framePoint(absolute, 0.9, 0.3), left = await framePoint(absolute, 0.05, 0.3);
		await absolute.mouse.move(right.x - 10, right.y);
		await absolute.mouse.down();
		await absolute.mouse.move(right.x, right.y, { steps: 2 });
		await absolute.waitForFunction(() => obj.displayedFrame.column === 7, null, WAIT);
		await absolute.mouse.move(left.x, left.y, { steps: 4 });
		await absolute.waitForFunction(() => obj.displayedFrame.column === 0, null, WAIT);
		await absolute.mouse.up();
	});
	current = `${mode}: absolute controller`;
	await closePage(absolute);

	const joystick = await openPage(browser, url.replace('turning.html', 'joystick.html'));
	await step(`${mode}: joystick controller`, async () => {
		await joystick.waitForFunction(() => obj.displayedFrame !== null, null, WAIT);
		const p = await framePoint(joystick, 0.5, 0.3);
		await joystick.mouse.move(p.x, p.y);
		await joystick.mouse.down();
		await joystick.mouse.move(p.x - 30, p.y, { steps: 3 });
		// Held still to the left of where it was pressed, it goes on turning.
		await joystick.evaluate(() => { window.columnsSeen = new Set(); setInterval(() => window.columnsSeen.add(obj.displayedFrame.column), 5); });
		await joystick.waitForFunction(() => window.columnsSeen.size >= 4, null, WAIT);
		await joystick.mouse.up();
	});
	current = `${mode}: joystick controller`;
	await closePage(joystick);

	const mass = await openPage(browser, url.replace('turning.html', 'mass.html'));
	await step(`${mode}: mass simulation`, async () => {
		await mass.waitForFunction(() => obj.displayedFrame !== null, null, WAIT);
		await mass.evaluate(() => obj.divPlayer.addEventListener('mouseup', () => {
			window.atRelease = { column: obj.column, inertia: obj.inertia };
		}));
		const p = await framePoint(mass, 0.5, 0.3);
		await mass.mouse.move(p.x, p.y);
		await mass.mouse.down();
		await mass.mouse.move(p.x - 40, p.y, { steps: 4 });
		await mass.mouse.up();
		await mass.waitForFunction(() => window.atRelease && obj.column !== window.atRelease.column, null, WAIT);
		await mass.waitForFunction(() => obj.inertia === 0, null, WAIT);
	});
	current = `${mode}: mass simulation`;
	await closePage(mass);

	const empty = await openPage(browser, url.replace('turning.html', 'empty.html'));
	await step(`${mode}: empty configuration`, async () => {
		await empty.waitForFunction(() => obj.configLoaded && obj.getPercentLoaded() === 1, null, WAIT);
		await empty.keyboard.press('ArrowRight');
		await empty.mouse.move(100, 100);
		await empty.mouse.wheel(0, -100);
	});
	current = `${mode}: empty configuration`;
	await closePage(empty);
}

// The wheel over a movie that cannot zoom scrolls the page; the movie is an application for
// assistive technology, named after its title (or "Object movie"), with its keys as description.
async function accessChecks(browser, framesUrl, tilesUrl, mode) {
	const named = async (page, name, keys) => {
		const movie = page.getByRole('application', { name, exact: true });
		check(await movie.count() === 1, `no application named "${name}"`);
		const help = await movie.evaluate((e) => {
			const d = document.getElementById(e.getAttribute('aria-describedby'));
			return d ? d.textContent : '';
		});
		keys.forEach((k) => check(help.includes(k), `the description "${help}" does not name ${k}`));
		return help;
	};
	const locked = await openPage(browser, framesUrl.replace('folder.html', 'locked.html'));
	await step(`${mode}: the wheel scrolls the page where the movie cannot zoom`, async () => {
		await locked.waitForFunction(() => obj.displayedFrame !== null, null, WAIT);
		const p = await framePoint(locked, 0.5, 0.5);
		await locked.mouse.move(p.x, p.y);
		await locked.mouse.wheel(0, 200);
		await locked.waitForFunction(() => window.scrollY > 0, null, WAIT);
		check(await locked.evaluate(() => obj.zoom) === 1, 'the locked zoom changed');
	});
	await step(`${mode}: the movie for assistive technology`, async () => {
		const help = await named(locked, 'Test movie', ['arrow keys', 'Page Up', 'Home']);
		check(!help.includes('zoom'), `the description "${help}" offers a zoom that is locked`);
	});
	current = `${mode}: zoom locked`;
	await closePage(locked);

	const tiles = await openPage(browser, tilesUrl);
	await step(`${mode}: a movie without a title for assistive technology`, async () => {
		await tiles.waitForFunction(() => obj.configLoaded, null, WAIT);
		const help = await named(tiles, 'Object movie', ['arrow keys', 'zoom']);
		check(!help.includes('Page Up'), `the description "${help}" offers views of a movie with one state`);
	});
	current = `${mode}: tiles without a title`;
	await closePage(tiles);
}

// The start frame shows before the other frames are loaded: the server holds them back.
async function startFrameFirst(browser, server) {
	const m = fixture.frameMovie;
	const start = `/images/img_0_${m.start.row}_${m.start.column}.png`;
	server.hold = (p) => p.startsWith('/frames/images/img_') && p !== '/frames' + start;
	const page = await openPage(browser, server.base + 'frames/index.html');
	await step('http: start frame before the others', async () => {
		await page.waitForFunction(() => obj.displayedFrame !== null, null, WAIT);
		const p = await framePoint(page, 0.25, 0.25);
		await waitForPixel(page, p.x, p.y, m.colour(m.start.column, m.start.row, 0), 'start frame while the others load');
		const state = await page.evaluate(() => ({ loaded: obj.getPercentLoaded(), progress: obj.divProgress.style.visibility }));
		check(state.loaded > 0 && state.loaded < 1, `loaded fraction ${state.loaded} while frames are held back`);
		check(state.progress !== 'hidden', 'no progress shown while frames load');
		check(server.held.length > 0, 'the other frames were not requested');
		server.release();
		await page.waitForFunction(() => obj.getPercentLoaded() === 1 && obj.divProgress.style.visibility === 'hidden', null, WAIT);
	});
	server.release();
	current = 'http: start frame first';
	await closePage(page);
}

// The skin test page of the skin tests with the real player in place of the stand-in.
async function skinChecks(browser, folder, playerScript) {
	const skinTests = path.resolve(__dirname, '../../../../skin/tests/browser');
	fs.copyFileSync(path.join(skinTests, 'standin-player.js'), path.join(folder, 'standin-player.js'));
	fixture.writeFrameMovie(path.join(folder, 'movie'), playerScript);
	fs.writeFileSync(path.join(folder, 'rotavue_player.js'), playerScript);
	let html = fs.readFileSync(path.join(skinTests, 'skintest.html'), 'utf8');
	// runSkinTest builds its player through StandInPlayer: make that the real player, reading the
	// frame movie after the skin exists (as the package page does). Following a link would end the
	// test, so openUrl and openNext only record.
	const swap = `<script src="standin-player.js"></script>
<script src="rotavue_player.js"></script>
<script>
window.openedUrls = [];
// runSkinTest writes its outcome once at once and again after a second of timers: count the later.
window.resultWrites = 0;
document.addEventListener('DOMContentLoaded', function () {
	new MutationObserver(function () { window.resultWrites++; })
		.observe(document.getElementById('result'), { childList: true, characterData: true, subtree: true });
});
StandInPlayer = function (container) {
	var player = new rotavuePlayer(container);
	player.calls = []; // the stand-in's call record, which runSkinTest counts
	player.openUrl = function (url, target) { window.openedUrls.push(url); };
	player.openNext = function (url, target) { window.openedUrls.push(url); };
	var xml = ${JSON.stringify(fs.readFileSync(path.join(folder, 'movie/object.xml'), 'utf8'))};
	setTimeout(function () { player.readConfigString(xml, 'movie/'); }, 0);
	window.obj = player;
	return player;
};
</script>`;
	html = html.replace('<script src="standin-player.js"></script>', swap);
	fs.writeFileSync(path.join(folder, 'playerskintest.html'), html);
	const page = await openPage(browser, pathToFileURL(path.join(folder, 'playerskintest.html')).href);
	await step('file: generated skin against the real player', async () => {
		await page.waitForFunction(() => obj.configLoaded && obj.getPercentLoaded() === 1, null, WAIT);
		await page.waitForFunction(() => window.resultWrites > 0, null, WAIT);
		const result = JSON.parse(await page.textContent('#result'));
		check(result.built, 'the skin was not built');
		check(result.elements > 0 && result.handlersRun > 0, `nothing of the skin ran: ${JSON.stringify(result)}`);
		check(result.exceptions.length === 0, `exceptions: ${result.exceptions.join(' ; ')}`);
		check(result.errors.length === 0, `errors: ${result.errors.join(' ; ')}`);
		check(await page.evaluate(() => obj.skinObj !== null && typeof obj.divSkin.twLoaded === 'function'), 'the skin did not attach itself');
	});
	current = 'file: generated skin';
	await closePage(page);
}

// Headless Chromium as every browser test here runs it: no name resolves but the local server's.
function launch(playwright, executablePath) {
	return playwright.chromium.launch({
		executablePath,
		timeout: 120000,
		args: ['--no-sandbox', '--disable-gpu', '--force-color-profile=srgb', '--disable-background-networking',
			'--disable-component-update', '--no-first-run', '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
	});
}

async function main() {
	const args = process.argv.slice(2);
	const playerFile = args[0];
	if (!playerFile || !fs.existsSync(playerFile)) {
		console.error('usage: player_browser_test.js PLAYER_SCRIPT [--skin FOLDER]');
		process.exit(2);
	}
	const skinAt = args.indexOf('--skin');
	const skinFolder = skinAt >= 0 ? args[skinAt + 1] : null;
	const executablePath = findChromium();
	if (!executablePath)
		missing('Chromium (Debian package chromium) is not installed');
	const playwright = loadPlaywright();
	if (!playwright)
		missing('playwright-core is not installed in tools/browsertest (run tools/install-deps.sh)');

	const playerScript = fs.readFileSync(playerFile);
	const work = fs.mkdtempSync(path.join(os.tmpdir(), 'rotavue-player-'));
	const browser = await launch(playwright, executablePath);
	let server = null;
	try {
		if (skinFolder) {
			await skinChecks(browser, path.resolve(skinFolder), playerScript);
		} else {
			fixture.writeFrameMovie(path.join(work, 'frames'), playerScript);
			fixture.writeTiledMovie(path.join(work, 'tiles'), playerScript);
			server = await startServer(work);
			await frameMovieChecks(browser, pathToFileURL(path.join(work, 'frames/folder.html')).href, 'file');
			await frameMovieChecks(browser, server.base + 'frames/index.html', 'http');
			await startFrameFirst(browser, server);
			await turningChecks(browser, pathToFileURL(path.join(work, 'frames/turning.html')).href, 'file');
			await accessChecks(browser, pathToFileURL(path.join(work, 'frames/folder.html')).href,
				pathToFileURL(path.join(work, 'tiles/folder.html')).href, 'file');
			await tiledMovieChecks(browser, pathToFileURL(path.join(work, 'tiles/folder.html')).href, 'file', null);
			server.requests = [];
			await tiledMovieChecks(browser, server.base + 'tiles/index.html', 'http', server);
		}
	} finally {
		await browser.close();
		if (server)
			server.http.close();
	}
	if (failures.length > 0) {
		console.log(`\n${failures.length} failure(s); the fixture stays in ${work}`);
		failures.forEach((f) => console.log('  ' + f));
		process.exit(1);
	}
	fs.rmSync(work, { recursive: true, force: true });
	console.log('all passed');
}

// The page test of the export (spindora/output/export/tests/browser) shares these helpers.
module.exports = {
	TIMEOUT, WAIT, failures, check, step, missing, findChromium, loadPlaywright, launch, startServer, openPage,
	closePage, screenPixel, near, waitForPixel, framePoint, dragAcross, swipe,
};

if (require.main === module) {
	main().catch((e) => {
		console.error(e);
		process.exit(1);
	});
}
