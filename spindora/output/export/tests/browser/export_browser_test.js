#!/usr/bin/env node
// Exported HTML5 pages in headless Chromium with the real player, opened from their folder
// (file://) or from a web server: the start frame, turning by key, mouse drag and touch swipe,
// zooming into level tiles, a hotspot's label on hover and its link, the skin built on the player
// with the texts and pictures of its elements, the project's data shown as text and never run,
// and no error in the page. The pages and what they must show come from tst_html5endtoend, which
// exported them.
//
// Usage: export_browser_test.js PAGES_JSON
//   PAGES_JSON: {"pages": [{"name", "page" (file) or "url" (an address), "columns", "rows",
//   "start": {"column", "row"}, "colours": [[r, g, b] per frame, row by row], "levels" (number of
//   tile levels, 0 for frames), "skin" (a skin must be built), "pointer" (the movie is free for
//   the pointer: no skin over it), "hotspots": [{"title", "x", "y", "link"}] (fractions of the
//   frame), "skinElements": [{"id", "text" (its text content), "colour" ([r, g, b] at its middle)}]
//   (elements of the skin or of a hotspot's template, by id), "hostile" (the project's data is
//   markup that must not run: no element of the page gets an onerror, window.injected stays unset)}]}
// Exit status: 0 passed, 1 failed, 77 skipped (Chromium or playwright-core missing and CI not set).
'use strict';

const fs = require('fs');
const { pathToFileURL } = require('url');
const t = require('../../../html5/tests/browser/player_browser_test.js');

const WAIT = t.WAIT;

function colourOf(m, column, row) {
	return m.colours[row * m.columns + column];
}

// Polls get until its answer passes ok, within the deadline of every waited condition.
async function until(get, ok, what, expected) {
	const deadline = Date.now() + t.TIMEOUT;
	for (;;) {
		const value = await get();
		if (ok(value))
			return value;
		if (Date.now() > deadline)
			throw new Error(`${what}: ${JSON.stringify(value)}, expected ${expected}`);
		await new Promise((resolve) => setTimeout(resolve, 50));
	}
}

async function shownFrame(page) {
	return page.evaluate(() => obj.displayedFrame && { column: obj.displayedFrame.column, row: obj.displayedFrame.row });
}

// Waits until the frame shows on screen; away from the hotspots.
async function frameOnScreen(page, m, frame, what) {
	await page.waitForFunction((f) => obj.displayedFrame && obj.displayedFrame.column === f.column && obj.displayedFrame.row === f.row, frame, WAIT);
	const p = await t.framePoint(page, 0.25, 0.25);
	await t.waitForPixel(page, p.x, p.y, colourOf(m, frame.column, frame.row), what);
}

async function pageChecks(browser, m) {
	const page = await t.openPage(browser, m.url || pathToFileURL(m.page).href, { hasTouch: true });
	const name = m.name;

	await t.step(`${name}: start frame`, async () => {
		await frameOnScreen(page, m, m.start, 'start frame');
		await page.waitForFunction(() => obj.getPercentLoaded() === 1, null, WAIT);
		if (m.levels > 0)
			t.check(await page.evaluate(() => obj.displayedLevel) > 0, 'at zoom 1 a smaller level should serve');
	});

	if (m.skin) {
		await t.step(`${name}: skin on the player`, async () => {
			await page.waitForFunction(() => obj.skinObj !== null && obj.skinObj !== undefined, null, WAIT);
			t.check(await page.evaluate(() => typeof obj.divSkin.twLoaded === 'function'), 'the skin did not attach itself');
			t.check(await page.evaluate(() => obj.divSkin.getElementsByTagName('div').length) > 0, 'the skin has no elements');
		});
	}

	if (m.skinElements) {
		await t.step(`${name}: the skin's elements`, async () => {
			for (const e of m.skinElements) {
				// The element of that id (the skin's own or a hotspot template's): its text and middle.
				const seen = await until(() => page.evaluate((id) => {
					const x = Array.from(document.querySelectorAll('#container .twskin')).find((y) => y.twId === id);
					if (!x)
						return null;
					const r = x.getBoundingClientRect();
					return { text: x.textContent, x: Math.floor(r.left + r.width / 2), y: Math.floor(r.top + r.height / 2), width: r.width };
				}, e.id), (v) => v && (e.text === undefined || v.text === e.text) && (!e.colour || v.width > 0), `element ${e.id}`,
				JSON.stringify(e.text));
				if (e.colour)
					await t.waitForPixel(page, seen.x, seen.y, e.colour, `element ${e.id}`);
			}
			if (m.hostile) {
				const ran = await page.evaluate(() => ({ injected: window.injected, handlers: document.querySelectorAll('[onerror]').length }));
				t.check(ran.injected === undefined && ran.handlers === 0, `the project's markup became part of the page: ${JSON.stringify(ran)}`);
			}
		});
	}

	await t.step(`${name}: key turns`, async () => {
		await page.evaluate(() => obj.divPlayer.focus());
		await page.waitForFunction(() => obj.inertia === 0, null, WAIT);
		const before = await shownFrame(page);
		await page.keyboard.press('ArrowRight');
		const next = { column: (before.column + 1) % m.columns, row: before.row };
		await frameOnScreen(page, m, next, 'frame after the key');
		if (m.rows > 1) {
			await page.keyboard.press(before.row + 1 < m.rows ? 'ArrowDown' : 'ArrowUp');
			await page.waitForFunction((b) => obj.displayedFrame.row !== b.row, before, WAIT);
			await frameOnScreen(page, m, await shownFrame(page), 'frame of the other row');
		}
		await page.keyboard.press('Home');
		await frameOnScreen(page, m, m.start, 'start frame after Home');
	});

	if (m.pointer) {
		await t.step(`${name}: mouse drag turns`, async () => {
			await t.dragAcross(page, await shownFrame(page));
			await frameOnScreen(page, m, await shownFrame(page), 'frame after the drag');
		});

		await t.step(`${name}: touch swipe turns`, async () => {
			const cdp = await page.context().newCDPSession(page);
			const before = await shownFrame(page);
			const at = await t.framePoint(page, 0.5, 0.3);
			const p = { x: Math.round(at.x), y: Math.round(at.y) };
			// Out four columns of the player's drag (100 pixels a column at sensitivity 1) and back
			// three, held before the finger lifts: a turn of one column. The browser sends no move
			// within its touch slop of the start, and a fling, whose length depends on the machine's
			// pace, may bring a movie of two columns back where it began.
			const column = await page.evaluate(() => Math.round(100 / obj.config.sensitivity));
			const touch = (type, x) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: x === undefined ? [] : [{ x, y: p.y }] });
			await touch('touchStart', p.x);
			for (let i = 1; i <= 8; i++)
				await touch('touchMove', p.x - column * 4 * i / 8);
			for (let i = 1; i <= 6; i++)
				await touch('touchMove', p.x - column * (4 - 3 * i / 6));
			await new Promise((resolve) => setTimeout(resolve, 300));
			await touch('touchEnd');
			await page.waitForFunction((b) => obj.displayedFrame.column !== b.column, before, WAIT);
			await page.waitForFunction(() => obj.inertia === 0, null, WAIT);
			await frameOnScreen(page, m, await shownFrame(page), 'frame after the swipe');
		});
	}

	if (m.pointer && m.levels > 1) {
		await t.step(`${name}: zoom into the level tiles`, async () => {
			const c = await t.framePoint(page, 0.3, 0.3);
			await page.mouse.move(c.x, c.y);
			for (let i = 0; i < 6; i++)
				await page.mouse.wheel(0, -200);
			await page.waitForFunction(() => obj.zoom >= 2 && obj.displayedLevel === 0, null, WAIT);
			const frame = await shownFrame(page);
			const p = await t.framePoint(page, 0.3, 0.3);
			await t.waitForPixel(page, p.x, p.y, colourOf(m, frame.column, frame.row), 'largest level');
			// Turning while zoomed in shows the next frame from its tiles.
			await page.keyboard.press('ArrowRight');
			const next = { column: (frame.column + 1) % m.columns, row: frame.row };
			await page.waitForFunction((n) => obj.displayedFrame.column === n.column && obj.displayedLevel === 0, next, WAIT);
			await t.waitForPixel(page, p.x, p.y, colourOf(m, next.column, next.row), 'largest level of the next frame');
			await page.mouse.move(c.x, c.y);
			for (let i = 0; i < 10; i++)
				await page.mouse.wheel(0, 200);
			await page.waitForFunction(() => obj.zoom === 1, null, WAIT);
		});
	}

	if (m.pointer && m.hotspots.length > 0) {
		await t.step(`${name}: hotspot labels`, async () => {
			await page.evaluate(() => obj.divPlayer.focus());
			await page.keyboard.press('Home');
			await frameOnScreen(page, m, m.start, 'start frame before the hotspots');
			for (const h of m.hotspots) {
				const p = await t.framePoint(page, h.x, h.y);
				await page.mouse.move(p.x, p.y);
				await page.waitForFunction((title) => obj.divLabel.style.visibility !== 'hidden' && obj.divLabel.textContent === title, h.title, WAIT);
				const away = await t.framePoint(page, 0.25, 0.25);
				await page.mouse.move(away.x, away.y);
				await page.waitForFunction(() => obj.divLabel.style.visibility === 'hidden', null, WAIT);
			}
		});

		await t.step(`${name}: hotspot link`, async () => {
			const h = m.hotspots[0];
			const p = await t.framePoint(page, h.x, h.y);
			await page.mouse.move(p.x, p.y);
			await page.waitForFunction((title) => obj.divLabel.textContent === title, h.title, WAIT);
			page.leaving = true;
			const target = new RegExp(h.link.replace(/[.]/g, '\\.') + '$');
			await Promise.all([page.waitForURL(target, WAIT), page.mouse.click(p.x, p.y)]);
		});
	}
	await t.closePage(page);
}

async function main() {
	const file = process.argv[2];
	if (!file || !fs.existsSync(file)) {
		console.error('usage: export_browser_test.js PAGES_JSON');
		process.exit(2);
	}
	const pages = JSON.parse(fs.readFileSync(file, 'utf8')).pages;
	const executablePath = t.findChromium();
	if (!executablePath)
		t.missing('Chromium (Debian package chromium) is not installed');
	const playwright = t.loadPlaywright();
	if (!playwright)
		t.missing('playwright-core is not installed in tools/browsertest (run tools/install-deps.sh)');
	const browser = await t.launch(playwright, executablePath);
	try {
		for (const m of pages)
			await pageChecks(browser, m);
	} finally {
		await browser.close();
	}
	if (t.failures.length > 0) {
		console.log(`\n${t.failures.length} failure(s)`);
		t.failures.forEach((f) => console.log('  ' + f));
		process.exit(1);
	}
	console.log('all passed');
}

main().catch((e) => {
	console.error(e);
	process.exit(1);
});
