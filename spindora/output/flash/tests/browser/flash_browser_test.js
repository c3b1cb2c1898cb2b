#!/usr/bin/env node
// A Flash movie written by our writers, played in Ruffle (the open Flash runtime, npm
// @ruffle-rs/ruffle in tools/browsertest) in headless Chromium through playwright-core. The stage
// pixels tell what the movie shows: the start frame, a drag and keys turning the expected way, a
// hotspot's label on hover, the skin's text, buttons and markers, the zoom and the level tiles, and from
// the movie's own report through its external interface a skin sound playing; and Ruffle
// must neither panic nor log an error. Prints the time from page load to the first frame drawn.
//
// Usage: flash_browser_test.js FOLDER EXPECTATIONS_JSON
//   FOLDER holds the movie; EXPECTATIONS_JSON (from tst_flashplayback) names it and says where
//   the frame lies on the stage, its colours per column, row and state, and what to check;
//   "fromDisk" plays it in a page opened from disk (file:).
//        flash_browser_test.js --serve
//   One browser and one page server for many movies: each line of the standard input is a job
//   {"folder": FOLDER, "expect": EXPECTATIONS}; its report ends with the line "@@result STATUS".
//   Ruffle starts once, in one page (its start is the dearest part of a row); each job puts a
//   fresh player there with the movie of its folder, served under an address of its own.
// Exit status (of a job): 0 passed, 1 failed, 77 skipped (Chromium, playwright-core or Ruffle
// missing and CI not set: then the program ends before its first job).
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const { pathToFileURL } = require('url');

const SKIP = 77;
const TIMEOUT = Number(process.env.FLASH_TEST_TIMEOUT) || 60000; // per waited condition: generous for a loaded machine
const root = path.resolve(__dirname, '../../../../..');
const browsertest = path.join(root, 'tools/browsertest/node_modules');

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

const serveMode = process.argv[2] === '--serve';
let folder = serveMode ? '' : process.argv[2];
let expect = serveMode ? {} : JSON.parse(process.argv[3] || '{}');
if (!serveMode && (!folder || !expect.movie)) {
	console.error('Usage: flash_browser_test.js FOLDER EXPECTATIONS_JSON | --serve');
	process.exit(2);
}

const chromium = [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'].filter(Boolean).find((c) => fs.existsSync(c));
if (!chromium)
	missing('Chromium is not installed');
let playwright;
try {
	playwright = require(path.join(browsertest, 'playwright-core'));
} catch (e) {
	missing('playwright-core is not installed in tools/browsertest');
}
const ruffleFolder = path.join(browsertest, '@ruffle-rs/ruffle');
if (!fs.existsSync(path.join(ruffleFolder, 'ruffle.js')))
	missing('Ruffle (@ruffle-rs/ruffle) is not installed in tools/browsertest');

// --- The page and its server: the job's folder under /jN/, Ruffle under /ruffle/, the page that
// plays the movies under /harness/. Ruffle may open any address the movie asks for, so that only
// the movie's own check keeps script addresses out; the server answers the fixture's linked.html
// with "no content", so that the page stays while the test learns that the link was opened.
// A movie "from disk" plays in a copy of the page written beside it and opened as a file:
// address; Ruffle, which cannot fetch file: addresses, comes from the server (to any page) and
// takes the movie as its bytes, named as the file beside the page, so the movie's own address is
// a file: one as on a page opened from disk.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.swf': 'application/x-shockwave-flash' };
const harnessPage = (ruffle) => `<!DOCTYPE html><html><head><meta charset="utf-8"><style>body{margin:0}</style>
<script>window.RufflePlayer = { config: { autoplay: 'on', unmuteOverlay: 'hidden', splashScreen: false,
letterbox: 'off', contextMenu: 'off', preferredRenderer: 'canvas', openUrlMode: 'allow', allowScriptAccess: true, logLevel: 'warn',
backgroundColor: '#FFFFFF' } };</script>
<script src="${ruffle}"></script></head><body><div id="movie"></div><script>
// The movie at url, or given as its bytes (base64) under that name.
window.playMovie = (url, width, height, bytes) => {
	const box = document.getElementById('movie');
	box.replaceChildren();
	if (!url)
		return;
	const player = window.RufflePlayer.newest().createPlayer();
	player.style.width = width + 'px';
	player.style.height = height + 'px';
	box.appendChild(player);
	if (bytes)
		player.ruffle().load({ data: Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)).buffer, swfFileName: url });
	else
		player.ruffle().load({ url });
};
</script></body></html>`;
const diskPage = 'from-disk.html'; // the harness page beside a movie played from disk

const served = []; // the files of the job's folder the page was given, in order
const links = []; // the fixture's links opened in the job
let jobPrefix = '/j0/'; // the address of the job in hand
function serve() {
	const server = http.createServer((request, response) => {
		let urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
		let file;
		if (urlPath === '/favicon.ico') {
			response.writeHead(204);
			response.end();
			return;
		}
		const notFound = () => {
			response.writeHead(404, { 'Content-Type': 'text/plain' });
			response.end('not found');
		};
		if (path.posix.basename(urlPath) === 'linked.html') {
			links.push(urlPath + new URL(request.url, 'http://localhost').search);
			response.writeHead(204);
			response.end();
			return;
		}
		if (urlPath === '/harness/') {
			response.writeHead(200, { 'Content-Type': 'text/html' });
			response.end(harnessPage('/ruffle/ruffle.js'));
			return;
		}
		const ruffle = (rest) => path.join(ruffleFolder, path.normalize(rest).replace(/^([/\\])+/, ''));
		if (urlPath.startsWith('/ruffle/')) {
			file = ruffle(urlPath.slice(8));
		} else if (!urlPath.startsWith(jobPrefix)) {
			notFound(); // an earlier job's page asking late
			return;
		} else {
			urlPath = urlPath.slice(jobPrefix.length - 1);
			file = urlPath.startsWith('/ruffle/') ? ruffle(urlPath.slice(8)) : path.join(folder, path.normalize(urlPath).replace(/^([/\\])+/, ''));
		}
		if (!(file.startsWith(ruffleFolder) || file.startsWith(path.resolve(folder))) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
			notFound();
			return;
		}
		const fromRuffle = file.startsWith(ruffleFolder);
		if (!fromRuffle)
			served.push(urlPath);
		const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
			'Cache-Control': fromRuffle ? 'max-age=3600' : 'no-store' };
		if (fromRuffle)
			headers['Access-Control-Allow-Origin'] = '*'; // for a page opened from disk
		response.writeHead(200, headers);
		response.end(fs.readFileSync(file));
	});
	return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- Checks.
const failures = [];
let current = '';
function check(condition, message) {
	if (!condition)
		failures.push(`${current}: ${message}`);
	return condition;
}
let shownPage = null; // screenshot on a failed step, kept beside the movie as evidence
async function step(name, f) {
	current = name;
	const started = Date.now();
	try {
		await f();
		console.log(`ok    ${name} (${Date.now() - started} ms)`);
	} catch (e) {
		failures.push(`${name}: ${e && e.stack ? e.stack.split('\n').slice(0, 3).join(' | ') : e}`);
		console.log(`FAIL  ${name}`);
		if (shownPage)
			await shownPage.screenshot({ path: path.join(folder, `failed-${failures.length}.png`) }).catch(() => {});
	}
}

// The pixels of a page rectangle as [r, g, b] rows, decoded by the browser from a screenshot.
async function pixels(p, x, y, w, h) {
	const png = await p.screenshot({ clip: { x, y, width: w, height: h } });
	return p.evaluate(async ([data, w, h]) => {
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
async function pixel(p, x, y) {
	return (await pixels(p, Math.round(x), Math.round(y), 1, 1))[0];
}
function near(a, b, tolerance) {
	return a.every((v, i) => Math.abs(v - b[i]) <= (tolerance || 12));
}
async function waitFor(what, test) {
	const deadline = Date.now() + TIMEOUT;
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

const colourOf = (c, r, s) => expect.frames.find((f) => f.column === c && f.row === r && f.state === s).colour;
// The frame (column, row, state) whose colour the pixel has, or null.
function frameOf(rgb) {
	const f = expect.frames.find((f) => near(rgb, f.colour));
	return f ? { column: f.column, row: f.row, state: f.state } : null;
}
const mod = (a, n) => ((a % n) + n) % n;
// Where the movie lies on the page: the corner of our own page, or where a shipped page put it.
const origin = { x: 0, y: 0 };
// A point of the frame area in page coordinates, from fractions of the frame.
const at = (fx, fy) => ({ x: Math.round(origin.x + fx * expect.width), y: Math.round(origin.y + expect.top + fy * (expect.height - expect.top)) });
// The probe of the shown frame: a point no hotspot, label or skin element covers.
const probe = () => at(0.1, 0.1);

// What the movie reports through its external interface, or null.
function movieState(p) {
	return p.evaluate(() => {
		const e = document.querySelector('ruffle-player, ruffle-object, ruffle-embed');
		return e && typeof e.rotavueState === 'function' ? e.rotavueState() : null;
	});
}

async function waitForFrame(p, column, row, state, what) {
	const wanted = colourOf(column, row, state);
	const q = probe();
	await waitFor(`${what}: frame ${column},${row},${state}`, async () => {
		const seen = await pixel(p, q.x, q.y);
		return near(seen, wanted) ? true : { pixel: seen, frame: frameOf(seen) };
	});
}

let harness = null; // the page that plays the movies, kept from job to job
let jobErrors = []; // Ruffle's panics and the pages' errors during the job in hand

function watch(p) {
	p.on('console', (m) => {
		const text = m.text();
		if (m.type() === 'error' || /panic/i.test(text))
			jobErrors.push(`console ${m.type()}: ${text.slice(0, 300)}`);
	});
	p.on('pageerror', (e) => jobErrors.push(`page error: ${e.message}`));
	p.on('dialog', (d) => {
		jobErrors.push(`dialog: ${d.message()}`);
		d.dismiss().catch(() => {});
	});
	return p;
}

// One movie; returns the job's status. A shipped page gets a page of its own, every other movie
// a fresh player in the harness page.
async function play(context, base) {
	const errors = jobErrors = [];
	const start = expect.start;
	const loadStarted = Date.now();
	let pageLoaded = false; // this job waited for the harness page to load
	let p;
	if (expect.page) {
		p = watch(await context.newPage());
	} else if (expect.fromDisk) {
		fs.writeFileSync(path.join(folder, diskPage), harnessPage(new URL('/ruffle/ruffle.js', base).href));
		p = watch(await context.newPage());
		await p.goto(pathToFileURL(path.join(folder, diskPage)).href, { waitUntil: 'domcontentloaded', timeout: TIMEOUT });
	} else {
		if (!harness || harness.isClosed() || !harness.url().endsWith('/harness/')) {
			harness = watch(await context.newPage());
			pageLoaded = true;
			await harness.goto(new URL('/harness/', base).href, { waitUntil: 'domcontentloaded', timeout: TIMEOUT });
		}
		p = harness;
	}
	// The player has the movie's size unless the job gives it another.
	const [playerWidth, playerHeight] = expect.player || [expect.width, expect.height];
	await p.setViewportSize({ width: playerWidth + 40, height: playerHeight + 40 });
	shownPage = p;
	const load = async () => {
		const [url, bytes] = expect.fromDisk
			? [expect.movie, fs.readFileSync(path.join(folder, expect.movie)).toString('base64')]
			: [base + expect.movie, null];
		await p.evaluate(([url, w, h, bytes]) => window.playMovie(url, w, h, bytes), [url, playerWidth, playerHeight, bytes]);
	};

	if (expect.page) {
		// A page of the shipped templates: Ruffle beside it takes the place of its object.
		await step(`${expect.format}: shipped page`, async () => {
			await p.goto(base + expect.page, { waitUntil: 'domcontentloaded', timeout: TIMEOUT });
			const player = await p.waitForSelector('ruffle-object, ruffle-embed, ruffle-player', { timeout: TIMEOUT });
			const box = await player.boundingBox();
			origin.x = box.x;
			origin.y = box.y;
			await waitForFrame(p, start.column, start.row, start.state, 'start frame');
			// Focus without the pointer: over a player drawing without a graphics card Ruffle
			// covers the page's movie with its hint about hardware acceleration.
			await player.evaluate((e) => e.focus());
			await p.keyboard.press('ArrowRight');
			await waitForFrame(p, mod(start.column + 1, expect.columns), start.row, start.state, 'after ArrowRight');
		});
		return finish(p, errors);
	}

	if (expect.probes) {
		// The stage scaling: in a player larger than the movie, each point shows what the
		// scaling puts there (a corner or the block of the frame, or the page's background).
		await step(`${expect.format}: ${expect.probesName}`, async () => {
			await load();
			await waitFor('the movie placed as its scaling says', async () => {
				const wrong = [];
				for (const probe of expect.probes) {
					const seen = await pixel(p, origin.x + probe.x, origin.y + probe.y);
					if (!near(seen, probe.colour, 30))
						wrong.push({ at: [probe.x, probe.y], what: probe.what, seen });
				}
				return wrong.length === 0 ? true : wrong;
			});
		});
		return finish(p, errors);
	}

	if (expect.links) {
		await step(`${expect.format}: start frame`, async () => {
			await load();
			await waitForFrame(p, start.column, start.row, start.state, 'start frame');
		});
		await followLinks(p, base);
		return finish(p, errors);
	}

	if (expect.autorotate) {
		// Without any input the movie turns by itself, column after column.
		await step(`${expect.format}: auto-rotation`, async () => {
			await load();
			// The movie's own report is read many times a second where a screenshot of a loaded
			// machine may miss frames; the pixels then show one of the frames it reported.
			const seen = [];
			await waitFor('three frames in turn', async () => {
				const f = await movieState(p);
				if (f && typeof f.column === 'number' && f.column >= 0 && (seen.length === 0 || f.column !== seen[seen.length - 1].column))
					seen.push({ column: f.column, row: f.row });
				return seen.length >= 3 ? true : seen;
			});
			const q = probe();
			await waitFor('a frame shown', async () => (frameOf(await pixel(p, q.x, q.y)) ? true : await pixel(p, q.x, q.y)));
			// Forward: one column on, or two where the report was read too slowly to see each.
			for (let i = 1; i < seen.length; ++i) {
				const step = mod(seen[i].column - seen[i - 1].column, expect.columns);
				check((step === 1 || step === 2) && seen[i].row === start.row,
					`turned from ${JSON.stringify(seen[i - 1])} to ${JSON.stringify(seen[i])}`);
			}
		});
		return finish(p, errors);
	}

	await step(`${expect.format}: start frame`, async () => {
		const movieStarted = Date.now();
		await load();
		await waitForFrame(p, start.column, start.row, start.state, 'start frame');
		if (pageLoaded)
			console.log(`time from page load to the first frame: ${Date.now() - loadStarted} ms`);
		console.log(`time from loading the movie to the first frame: ${Date.now() - movieStarted} ms`);
	});

	if (expect.tileFiles) {
		await step(`${expect.format}: level tiles beside the movie`, async () => {
			const prefix = '/' + expect.tileFiles;
			await waitFor('a tile file loaded', async () => (served.some((r) => r.startsWith(prefix)) ? true : served));
		});
	}

	if (expect.zoom) {
		await step(`${expect.format}: zoom`, async () => {
			// Every frame has a block over its middle third: at twice the size it covers a sixth to
			// five sixths of the window, so the point at 0.28 turns from frame to block.
			const q = at(0.28, 0.5);
			const frame = colourOf(start.column, start.row, start.state);
			const seenAt = async (colour, what) => waitFor(what, async () => {
				const seen = await pixel(p, q.x, q.y);
				return near(seen, colour, 30) ? true : seen;
			});
			await seenAt(frame, 'before zooming: the frame at 0.28');
			// The keys go to the movie once it has the focus; nothing has clicked it yet.
			await p.evaluate(() => document.querySelector('ruffle-player, ruffle-object, ruffle-embed').focus());
			for (let i = 0; i < 4; ++i)
				await p.keyboard.press('Equal');
			await seenAt(expect.block, 'zoomed in: the block at 0.28');
			// Zoomed in, a drag moves the frame: 60 pixels to the right put the block's left edge
			// beyond the point again, and the view has not turned.
			const from = at(0.6, 0.3);
			await p.mouse.move(from.x, from.y);
			await p.mouse.down();
			await p.mouse.move(from.x + 30, from.y, { steps: 3 });
			await p.mouse.move(from.x + 60, from.y, { steps: 3 });
			await p.mouse.up();
			await seenAt(frame, 'after moving the zoomed frame: the frame at 0.28');
			await waitForFrame(p, start.column, start.row, start.state, 'after moving the zoomed frame');
			// Still zoomed, the frame's middle lies at 0.72; Home brings back the whole frame.
			const r = at(0.72, 0.5);
			const blockAt72 = async () => near(await pixel(p, r.x, r.y), expect.block, 30);
			check(await blockAt72(), 'the moved zoomed frame has its block at 0.72');
			await p.keyboard.press('Home');
			await waitFor('after Home: the frame at 0.72', async () => !(await blockAt72()) || await pixel(p, r.x, r.y));
			// Three steps in reach the point; three steps out come back to the whole frame.
			for (let i = 0; i < 3; ++i)
				await p.keyboard.press('Equal');
			await seenAt(expect.block, 'three steps in: the block at 0.28');
			for (let i = 0; i < 3; ++i)
				await p.keyboard.press('Minus');
			await seenAt(frame, 'three steps out: the frame at 0.28');
			await waitForFrame(p, start.column, start.row, start.state, 'after zooming in and out');
		});
		if (expect.zoom === 'only')
			return finish(p, errors);
	}

	await step(`${expect.format}: drag turns`, async () => {
		// A slow drag of 14 pixels to the right: 1.4 steps back, the mass simulation stays out
		// because the pointer rests before its release.
		const from = at(0.5, 0.3);
		await p.mouse.move(from.x, from.y);
		await p.mouse.down();
		await p.mouse.move(from.x + 7, from.y, { steps: 2 });
		await p.mouse.move(from.x + 14, from.y, { steps: 2 });
		await waitForFrame(p, mod(start.column - 1, expect.columns), start.row, start.state, 'after the drag');
		await p.waitForTimeout(200); // the pointer rests, so the release throws nothing
		await p.mouse.up();
		await waitForFrame(p, mod(start.column - 1, expect.columns), start.row, start.state, 'after the release');
	});

	await step(`${expect.format}: keys turn`, async () => {
		await p.keyboard.press('ArrowRight');
		await waitForFrame(p, start.column, start.row, start.state, 'after ArrowRight');
		await p.keyboard.press('ArrowRight');
		await waitForFrame(p, mod(start.column + 1, expect.columns), start.row, start.state, 'after the second ArrowRight');
		await p.keyboard.press('ArrowDown');
		await waitForFrame(p, mod(start.column + 1, expect.columns), start.row + 1, start.state, 'after ArrowDown');
		await p.keyboard.press('Home');
		await waitForFrame(p, start.column, start.row, start.state, 'after Home');
	});

	// The label shows beside the pointer: the pixels there leave the frame's colour.
	async function hoverShowsLabel(fx, fy, what) {
		const point = at(fx, fy);
		const frame = colourOf(start.column, start.row, start.state);
		await p.mouse.move(point.x - 3, point.y - 3);
		await p.mouse.move(point.x, point.y, { steps: 2 });
		await waitFor(`${what}: label beside the pointer`, async () => {
			const seen = await pixels(p, point.x + 13, point.y + 13, 6, 6);
			return seen.filter((c) => !near(c, frame, 20)).length >= 18 ? true : seen[0];
		});
		await p.mouse.move(probe().x, probe().y, { steps: 2 });
	}

	await step(`${expect.format}: area hotspot label`, async () => {
		await hoverShowsLabel(expect.areaHotspot[0], expect.areaHotspot[1], 'area hotspot');
	});

	if (expect.pointHotspot) {
		await step(`${expect.format}: point hotspot`, async () => {
			const point = at(expect.pointHotspot[0], expect.pointHotspot[1]);
			await waitFor('point hotspot marker', async () => {
				const seen = await pixel(p, point.x, point.y);
				return !near(seen, colourOf(start.column, start.row, start.state), 30) ? true : seen;
			});
			await hoverShowsLabel(expect.pointHotspot[0], expect.pointHotspot[1], 'point hotspot');
		});
	}

	if (expect.skinText) {
		await step(`${expect.format}: skin text`, async () => {
			const [x, y, w, h] = expect.skinText;
			await waitFor('skin text drawn on its background', async () => {
				const seen = await pixels(p, x, y, w, h);
				const yellow = seen.filter((c) => near(c, [255, 255, 0], 30)).length;
				const ink = seen.filter((c) => c[0] < 120 && c[1] < 120 && c[2] < 120).length;
				return yellow > w * h / 3 && ink >= 10 ? true : { yellow, ink };
			});
		});
		await step(`${expect.format}: skin button turns`, async () => {
			const [x, y] = expect.skinButton;
			await p.mouse.click(x, y, { delay: 100 }); // a press the movie sees across frames
			await waitForFrame(p, mod(start.column + 1, expect.columns), start.row, start.state, 'after the skin button');
			await p.keyboard.press('Home');
			await waitForFrame(p, start.column, start.row, start.state, 'after Home');
		});
	}

	if (expect.skinMovies) {
		await step(`${expect.format}: skin movies and modifier`, async () => {
			for (const [x, y] of expect.skinMovies) {
				await waitFor(`the skin movie at ${x},${y}`, async () => {
					const seen = await pixel(p, x, y);
					return near(seen, [0, 255, 0], 30) ? true : seen;
				});
			}
			const [mx, my, ux, uy] = expect.skinModified;
			await waitFor('the square moved by the pan angle', async () => {
				const moved = await pixel(p, mx, my);
				const unmoved = await pixel(p, ux, uy);
				return near(moved, [255, 0, 0], 30) && !near(unmoved, [255, 0, 0], 30) ? true : { moved, unmoved };
			});
		});
	}

	if (expect.skinSound) {
		await step(`${expect.format}: skin sound`, async () => {
			// The movie answers rotavueState() through its external interface: the sound the
			// button started is playing, its position moving on.
			const [x, y] = expect.skinSound;
			await p.mouse.click(x, y, { delay: 100 });
			const state = () => movieState(p);
			let first = null;
			await waitFor('the sound "click" plays on', async () => {
				const s = await state();
				const at = s && s.sounds ? s.sounds.click : undefined;
				if (typeof at !== 'number')
					return s;
				if (first === null)
					first = at;
				return at !== first ? true : s;
			});
			const s = await state();
			check(s.column === start.column && s.row === start.row && s.state === start.state,
				`the movie says it shows ${JSON.stringify(s)}`);
		});
	}

	if (expect.skinMarkers) {
		await step(`${expect.format}: skin markers`, async () => {
			// Both markers show their normal copy; the page makes the first one's node active
			// through the movie's changeActiveNode, which swaps its copy for the active one and
			// leaves the other marker alone; another node makes it normal again.
			const m = expect.skinMarkers;
			const shows = (marker, colour, what) => waitFor(what, async () => {
				const seen = await pixel(p, origin.x + marker[0], origin.y + marker[1]);
				return near(seen, colour, 30) ? true : seen;
			});
			const reports = (active, what) => waitFor(what, async () => {
				const s = await movieState(p);
				const wanted = [[m.opening[2], active], [m.turning[2], false]];
				const seen = s && Array.isArray(s.markers) ? s.markers.map((k) => [k.node, k.active]) : null;
				return JSON.stringify(seen) === JSON.stringify(wanted) ? true : s;
			});
			const activate = (id) => p.evaluate((id) => document.querySelector('ruffle-player, ruffle-object, ruffle-embed').changeActiveNode(id), id);
			await shows(m.opening, m.normal, 'the first marker normal');
			await shows(m.turning, m.normal, 'the second marker normal');
			await reports(false, 'no marker active');
			await activate(m.opening[2]);
			await shows(m.opening, m.active, 'the first marker active');
			await reports(true, 'the first marker reported active');
			check(near(await pixel(p, origin.x + m.turning[0], origin.y + m.turning[1]), m.normal, 30), 'the second marker turned active');
			await activate('elsewhere.html');
			await shows(m.opening, m.normal, 'the first marker normal again');
			await reports(false, 'no marker active again');
			// A click on the first opens its node (the project's link, unless it is a script
			// address); on the second, which has a click action of its own, runs that action (a
			// turn to the right) and opens nothing. The movie handles the clicks in order, so once
			// the second has turned the frame, whatever the first was going to open has opened.
			// Ruffle sends a query without value as "?name=".
			const opened = (node) => links.some((l) => l.replace(/=$/, '').endsWith(node));
			const before = p.url();
			await p.mouse.click(origin.x + m.opening[0], origin.y + m.opening[1], { delay: 100 });
			if (!expect.scriptLink)
				await waitFor('the marker opens its node', async () => (opened(m.opening[2]) ? true : links));
			await p.mouse.click(origin.x + m.turning[0], origin.y + m.turning[1], { delay: 100 });
			await waitForFrame(p, mod(start.column + 1, expect.columns), start.row, start.state, 'after the second marker');
			check(!opened(m.turning[2]), `the second marker opened its node: ${JSON.stringify(links)}`);
			if (expect.scriptLink) {
				check(p.url() === before, `the page went to ${p.url()}`);
				check(!(await p.evaluate(() => window.__pwned)), 'a marker ran a script address');
			}
			await p.keyboard.press('Home');
			await waitForFrame(p, start.column, start.row, start.state, 'after Home');
			links.length = 0; // the hotspot's link is checked on its own
		});
	}

	if (expect.controller) {
		await step(`${expect.format}: controller`, async () => {
			// The controller movie beside the player sits at its anchor with its opacity over the
			// frame; the movie reports it placed, and that its loading picture was shown.
			const [x, y] = expect.controller;
			const frame = colourOf(start.column, start.row, start.state);
			const a = expect.controllerAlpha;
			const wanted = expect.controllerColour.map((c, i) => Math.round(a * c + (1 - a) * frame[i]));
			await waitFor('the controller at its anchor', async () => {
				const seen = await pixel(p, origin.x + x, origin.y + y);
				return near(seen, wanted, 20) ? true : { seen, wanted };
			});
			const s = await movieState(p);
			check(s && s.controllers === 1, `the movie reports ${JSON.stringify(s)}`);
			if (expect.loadingPicture)
				check(s && s.loadingPicture === true, `no loading picture: ${JSON.stringify(s)}`);
		});
	}

	await step(`${expect.format}: hotspot link`, async () => {
		const point = at(expect.areaHotspot[0], expect.areaHotspot[1]);
		const before = p.url();
		await p.mouse.click(point.x, point.y, { delay: 100 });
		if (expect.scriptLink) {
			// The movie handled the click before this key: once the key has turned the frame,
			// a link that was going to open has opened.
			await p.keyboard.press('ArrowRight');
			await waitForFrame(p, mod(start.column + 1, expect.columns), start.row, start.state, 'after the click');
			check(p.url() === before, `the page went to ${p.url()}`);
			check(!(await p.evaluate(() => window.__pwned)), 'a script address ran');
		} else {
			await waitFor('the hotspot link opens', async () => (links.length > 0 ? true : p.url()));
		}
	});

	return finish(p, errors);
}

// An address as Ruffle hands it over, which sends the query of a request as form variables:
// "x?a" as "x?a=", an empty query as a lone "?".
function sameAddress(text) {
	try {
		const url = new URL(text);
		const query = url.search.replace(/=(?=&|$)/g, '');
		url.search = query === '?' ? '' : query;
		return url.href;
	} catch (e) {
		return text;
	}
}

// Each link of the table clicked in turn: a hotspot of the frame or a skin button. What the movie
// hands to the browser shows in the page: navigations (cancelled, so the page stays), windows
// opened, the browser refusing an address, and script of a link (the table's script addresses
// call ranLink). A link that must not open leaves no trace; one that must open opens its address
// (a relative one against the page, as the browser resolves it). A link whose "window" is "new"
// opens a popup at its address and leaves the page where it is; one whose "window" is "page"
// takes the page itself there and opens no window.
async function followLinks(p, base) {
	await p.evaluate(() => {
		window.seen = [];
		window.ran = [];
		window.ranLink = (name) => window.ran.push(name);
		window.recordNavigation = (e) => {
			window.seen.push('navigate ' + e.destination.url);
			e.preventDefault();
		};
		navigation.addEventListener('navigate', window.recordNavigation);
		if (!window.openOfPage)
			window.openOfPage = window.open;
		window.open = function (url, target) {
			let address = String(url);
			try {
				address = new URL(address, document.baseURI).href; // as the browser opens it
			} catch (e) {}
			window.seen.push('open ' + address + ' ' + target);
			return window.openOfPage.apply(this, arguments);
		};
	});
	const refusals = [];
	const refused = (m) => {
		if (/Not allowed to (navigate|load|launch)/.test(m.text()))
			refusals.push(m.text());
	};
	p.on('console', refused);
	const popups = []; // the windows the movie opened in the link in hand
	const popped = (w) => popups.push(w);
	p.on('popup', popped);
	const start = expect.start;
	let column = start.column;
	let sentinel = 0;
	for (const link of expect.links) {
		await step(`${expect.format}: ${link.kind} ${link.name}`, async () => {
			const before = await p.evaluate(() => window.seen.length);
			refusals.length = 0;
			await p.mouse.click(origin.x + link.x, origin.y + link.y, { delay: 100 }); // a press the movie sees across frames
			// The movie handles the click before this key: once the key has turned the frame,
			// the link has been handed over.
			await p.keyboard.press('ArrowRight');
			column = mod(column + 1, expect.columns);
			await waitForFrame(p, column, start.row, start.state, 'after the click');
			// A script address runs as a task of its own; one the test opens itself runs after it.
			++sentinel;
			await p.evaluate((n) => { window.location.href = `javascript:void(window.__sentinel=${n})`; }, sentinel);
			await waitFor('the test\'s own script address', async () => (await p.evaluate((n) => window.__sentinel === n, sentinel)) || sentinel);
			const state = await p.evaluate((from) => ({ seen: window.seen.slice(from), ran: window.ran.splice(0).join(' ') }), before);
			check(state.ran === '', `script ran: ${state.ran}`);
			check(refusals.length === 0, `handed to the browser, which refused it: ${refusals.join(' ; ')}`);
			if (link.expect === null) {
				check(state.seen.length === 0, `opened: ${JSON.stringify(state.seen)}`);
			} else {
				// A window opened for the page's own place ("_self") navigates it: one link.
				const address = sameAddress(new URL(link.expect, p.url()).href);
				const opened = state.seen.map((e) => sameAddress(e.split(' ')[1]));
				const navigated = state.seen.some((e) => e.startsWith('navigate '));
				if (link.window === 'new') {
					// Ruffle opens a window for an address with a query through a form of that
					// target, which the page does not see.
					check(opened.every((a) => a === address), `opened ${JSON.stringify(state.seen)} instead of ${address}`);
					check(!navigated, `the movie's page went away: ${JSON.stringify(state.seen)}`);
					await waitFor('a window of its own at the address', async () => {
						const at = popups.map((w) => sameAddress(w.url()));
						return at.includes(address) ? true : { popups: at, seen: state.seen };
					});
				} else {
					check(opened.length > 0 && opened.every((a) => a === address), `opened ${JSON.stringify(state.seen)} instead of ${address}`);
				}
				if (link.window === 'page') {
					const windows = state.seen.filter((e) => e.startsWith('open ') && !e.endsWith(' _self'));
					check(navigated && windows.length === 0, `the page did not go there itself: ${JSON.stringify(state.seen)}`);
				}
			}
		});
		for (const w of popups.splice(0))
			await w.close().catch(() => {});
	}
	p.off('popup', popped);
	p.off('console', refused);
	await p.evaluate(() => {
		navigation.removeEventListener('navigate', window.recordNavigation);
		window.open = window.openOfPage;
	});
}

async function finish(p, errors) {
	check(errors.length === 0, `errors: ${errors.join(' ; ')}`);
	if (p === harness)
		await p.evaluate(() => window.playMovie(null)).catch(() => {});
	else
		await p.close();
	if (failures.length > 0) {
		console.log(failures.join('\n'));
		return 1;
	}
	console.log('passed');
	return 0;
}

async function main() {
	const server = await serve();
	const browser = await playwright.chromium.launch({
		executablePath: chromium, timeout: 120000,
		args: ['--no-sandbox', '--force-color-profile=srgb', '--disable-background-networking', '--autoplay-policy=no-user-gesture-required'],
	});
	const context = await browser.newContext({ deviceScaleFactor: 1 });
	let jobs = 0;
	const runJob = async (jobFolder, jobExpect) => {
		folder = jobFolder;
		expect = jobExpect;
		failures.length = 0;
		served.length = 0;
		links.length = 0;
		origin.x = origin.y = 0;
		shownPage = null;
		jobPrefix = `/j${++jobs}/`;
		try {
			return await play(context, `http://127.0.0.1:${server.address().port}${jobPrefix}`);
		} catch (e) {
			console.log(e && e.stack ? e.stack : e);
			return 1;
		}
	};
	if (!serveMode) {
		const status = await runJob(folder, expect);
		await browser.close();
		server.close();
		return status;
	}
	const lines = require('readline').createInterface({ input: process.stdin });
	for await (const line of lines) {
		if (line.trim() === '')
			continue;
		let status = 1;
		try {
			const job = JSON.parse(line);
			status = await runJob(job.folder, job.expect);
		} catch (e) {
			console.log(`a job that cannot be read: ${e.message}`);
		}
		console.log(`@@result ${status}`);
	}
	await browser.close();
	server.close();
	return 0;
}

main().then((status) => process.exit(status), (e) => {
	console.error(e && e.stack ? e.stack : e);
	process.exit(1);
});
