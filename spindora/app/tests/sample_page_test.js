#!/usr/bin/env node
// The sample project exported by the built program and its page opened in headless Chromium
// (playwright-core, as the HTML5 player's browser test drives it): the player shows the first
// frame, dragging turns the object, the skin's title shows whole, the badge hotspot shows a ring
// with a pointer cursor and its label while the pointer is over it, and the page logs no error.
// The page template is the test's own (general/html/dir), in the shipped page's fonts. With
// SCREENSHOT the page is taken while the pointer is over the badge (the README's picture).
//
// Usage: sample_page_test.js PROGRAM SAMPLE_FOLDER [SCREENSHOT.png]
// Exit status: 0 passed, 1 failed, 77 skipped (Chromium or playwright-core missing and CI not set).
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

// The tool lookup and the browser's launch options of the HTML5 player's browser test.
const { TIMEOUT, missing, findChromium, loadPlaywright, launch } =
	require('../../output/html5/tests/browser/player_browser_test.js');
const { pixelOfPng } = require('../../output/html5/tests/browser/fixture.js');

const pageTemplate = `<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Spindora sample</title>
<link rel="icon" href="data:,">
<style>body { margin: 0; background: #fff; font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; }</style>
<script src="rotavue_player.js"></script>
<script src="skin.js"></script>
</head>
<body>
<div id="container" style="position:relative;width:320px;height:240px;">This content requires HTML5/CSS3.</div>
<script>
obj = new rotavuePlayer("container");
skin = new rotavueSkin(obj);
obj.readConfigUrl("sample_html5/sample.xml");
</script>
</body>
</html>
`;

function startServer(folder) {
	const types = { '.html': 'text/html', '.js': 'text/javascript', '.xml': 'text/xml', '.png': 'image/png', '.jpg': 'image/jpeg' };
	const server = http.createServer((request, response) => {
		const urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
		const file = path.join(folder, path.normalize(urlPath));
		if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
			response.writeHead(404);
			response.end();
			return;
		}
		response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
		response.end(fs.readFileSync(file));
	});
	return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
	const [program, sampleFolder, screenshot] = process.argv.slice(2);
	if (!program || !sampleFolder) {
		console.error('usage: sample_page_test.js PROGRAM SAMPLE_FOLDER [SCREENSHOT.png]');
		process.exit(2);
	}
	const chromium = findChromium();
	if (!chromium)
		missing('Chromium (Debian package chromium) is not installed');
	const playwright = loadPlaywright();
	if (!playwright)
		missing('playwright-core is not installed in tools/browsertest (run tools/install-deps.sh)');

	const work = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'spindora-sample-')));
	const project = path.join(work, 'sample');
	fs.cpSync(sampleFolder, project, { recursive: true, filter: (p) => !/spindora_sample|CMakeFiles|autogen|\.cmake$/.test(p) });
	fs.mkdirSync(path.join(work, 'templates/html5'), { recursive: true });
	fs.writeFileSync(path.join(work, 'templates/html5/normal.twt'), pageTemplate);
	const home = path.join(work, 'home');
	fs.mkdirSync(path.join(home, '.config/DrHaldor'), { recursive: true });
	fs.writeFileSync(path.join(home, '.config/DrHaldor/Spindora.conf'),
		`[%General]\nhtml\\dir=${path.join(work, 'templates')}\nlanguage=en\n`);
	const out = execFileSync(program, ['-x', path.join(project, 'sample.rtvr')], {
		env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), QT_QPA_PLATFORM: 'offscreen' },
		encoding: 'utf8',
	});
	const pagePath = out.trim();
	if (pagePath !== path.join(project, 'sample_html5.html') || !fs.existsSync(pagePath))
		throw new Error(`the program named the page '${pagePath}'`);

	const server = await startServer(project);
	const browser = await launch(playwright, chromium);
	try {
		const page = await browser.newPage({ viewport: { width: 360, height: 280 } });
		const errors = [];
		page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
		page.on('pageerror', (e) => errors.push(e.message));
		page.setDefaultTimeout(TIMEOUT);
		process.on('exit', () => { if (errors.length) console.error(`page errors:\n${errors.join('\n')}`); });
		await page.goto(`http://127.0.0.1:${server.address().port}/sample_html5.html`);
		// The first frame is shown: the player has a displayed frame and its picture has loaded.
		await page.waitForFunction(() => window.obj && obj.displayedFrame && obj.displayedFrame.column === 0,
			null, { timeout: TIMEOUT, polling: 50 });
		// The frame is drawn: the object's middle is coloured, a corner is the light backdrop.
		const pixel = (x, y) => page.evaluate(([px, py]) => Array.from(document.querySelector('#container canvas')
			.getContext('2d').getImageData(px, py, 1, 1).data), [x, y]);
		await page.waitForFunction(() => {
			const d = document.querySelector('#container canvas').getContext('2d').getImageData(160, 110, 1, 1).data;
			return d[3] === 255 && !(d[0] > 200 && d[1] > 200 && d[2] > 200);
		}, null, { timeout: TIMEOUT, polling: 50 });
		const corner = await pixel(4, 4);
		if (!(corner[0] > 180 && corner[1] > 180 && corner[2] > 180))
			throw new Error(`the frame's corner is ${corner}, not the backdrop`);
		// The skin's title, whole: its text is not cut off by its box or the player's.
		await page.waitForFunction(() => document.body.innerText.includes('Spindora sample: drag to turn'),
			null, { timeout: TIMEOUT, polling: 50 });
		const title = await page.evaluate(() => {
			const outer = obj.skinObj.findElements('title')[0];
			const text = outer.twTextDiv;
			const r = text.getBoundingClientRect(), box = outer.getBoundingClientRect();
			const player = document.getElementById('container').getBoundingClientRect();
			return { text: text.textContent, overflow: text.scrollWidth - text.clientWidth,
				inside: r.right <= box.right + 0.5 && box.right <= player.right && r.width > 0 };
		});
		if (title.text !== 'Spindora sample: drag to turn' || title.overflow > 0 || !title.inside)
			throw new Error(`the title is cut off: ${JSON.stringify(title)}`);
		// The badge hotspot, placed by the skin's hotspot template: a ring on the badge with a
		// pointer cursor, and the hotspot's title below it while the pointer is over it.
		await page.waitForSelector('#container .twskin_hotspot', { state: 'visible' });
		const badge = await page.evaluate(() => {
			const r = document.querySelector('#container .rotavue_hotspot').getBoundingClientRect();
			return { x: r.left, y: r.top };
		});
		// The badge's label: its text while shown, '' while hidden, null when there is none.
		const badgeLabel = () => {
			for (const e of document.querySelectorAll('#container .rotavue_hotspot .twskin'))
				if (e.twId === 'badge_label')
					return getComputedStyle(e).visibility === 'visible' ? e.textContent : '';
			return null;
		};
		const labelIs = (text) => page.waitForFunction(`(${badgeLabel})() === ${JSON.stringify(text)}`, null,
			{ timeout: TIMEOUT, polling: 50 });
		const before = await page.evaluate(badgeLabel);
		if (before !== '')
			throw new Error(`the badge's label is ${JSON.stringify(before)} before the pointer is over the badge`);
		await page.mouse.move(badge.x, badge.y);
		await labelIs('The red badge');
		const cursor = await page.evaluate(([x, y]) => getComputedStyle(document.elementFromPoint(x, y)).cursor,
			[badge.x, badge.y]);
		if (cursor !== 'pointer')
			throw new Error(`the cursor over the badge is '${cursor}'`);
		// The ring is drawn round the hotspot: its white border at its right edge, over the red badge.
		const edge = await page.evaluate(() => {
			for (const e of document.querySelectorAll('#container .rotavue_hotspot .twskin')) {
				if (e.twId === 'badge_ring') {
					const r = e.getBoundingClientRect();
					return { x: Math.floor(r.right - 2), y: Math.floor(r.top + r.height / 2) };
				}
			}
			return null;
		});
		const ring = edge && pixelOfPng(await page.screenshot({ clip: { x: edge.x, y: edge.y, width: 1, height: 1 } }));
		if (!ring || !(ring[0] > 200 && ring[1] > 200 && ring[2] > 200))
			throw new Error(`the badge's ring is not drawn: ${ring} at ${JSON.stringify(edge)}`);
		if (screenshot)
			await page.screenshot({ path: screenshot });
		await page.mouse.move(300, 220);
		await labelIs('');
		// Dragging turns the object.
		await page.mouse.move(200, 120);
		await page.mouse.down();
		await page.mouse.move(120, 120, { steps: 8 });
		await page.mouse.up();
		await page.waitForFunction(() => obj.displayedFrame.column !== 0, null, { timeout: TIMEOUT, polling: 50 });
		if (errors.length)
			throw new Error(`the page logged errors:\n${errors.join('\n')}`);
		console.log('ok    sample page');
	} catch (e) {
		const pages = browser.contexts().flatMap((c) => c.pages());
		if (pages.length)
			console.error(`container: ${(await pages[0].evaluate(() => document.body.innerHTML).catch(() => '')).slice(0, 3000)}`);
		throw e;
	} finally {
		await browser.close();
		server.close();
	}
	fs.rmSync(work, { recursive: true, force: true });
}

main().catch((e) => {
	console.error(`FAIL  ${e.stack || e}`);
	process.exit(1);
});
