#!/usr/bin/env node
// Browser timings of an exported HTML5 page (bench_html5export runs it): the page's folder served
// over a local web server, opened in headless Chromium with the real player. It prints the time
// from the start of the page load to the first frame shown (and the share of the movie loaded
// then), to the whole movie loaded, and the frame rate while dragging over the movie against the
// display's rate (animation frames per second with nothing to do).
//
// Usage: bench_html5_browser.js PAGE
// Exit status: 0 done, 1 failed, 77 Chromium or playwright-core missing.
'use strict';

const path = require('path');
const t = require('../html5/tests/browser/player_browser_test.js');

// Counts animation frames for ms milliseconds: frames per second, the frames in which the shown
// frame of the movie changed, and the longest gap between two animation frames.
function countFrames(page, ms) {
	return page.evaluate((ms) => new Promise((resolve) => {
		let ticks = 0, changes = 0, longest = 0;
		let last = performance.now(), started = last;
		let shown = obj.displayedFrame && obj.displayedFrame.column;
		const tick = (now) => {
			ticks++;
			longest = Math.max(longest, now - last);
			last = now;
			const column = obj.displayedFrame && obj.displayedFrame.column;
			if (column !== shown)
				changes++;
			shown = column;
			if (now - started < ms)
				requestAnimationFrame(tick);
			else
				resolve({ rate: ticks * 1000 / (now - started), changes: changes * 1000 / (now - started), longest });
		};
		requestAnimationFrame(tick);
	}), ms);
}

async function main() {
	const file = process.argv[2];
	if (!file) {
		console.error('usage: bench_html5_browser.js PAGE');
		process.exit(2);
	}
	const executablePath = t.findChromium();
	const playwright = t.loadPlaywright();
	if (!executablePath || !playwright) {
		console.log('Chromium or playwright-core is missing');
		process.exit(77);
	}
	const server = await t.startServer(path.dirname(path.resolve(file)));
	const browser = await t.launch(playwright, executablePath);
	try {
		const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, deviceScaleFactor: 1 });
		const page = await context.newPage();
		// Watches from the first script on: when a frame first shows, and when all have loaded.
		await page.addInitScript(() => {
			window.benchFirst = null;
			window.benchLoaded = null;
			const poll = () => {
				const now = performance.now();
				if (window.obj && obj.displayedFrame && !window.benchFirst)
					window.benchFirst = { at: now, loaded: obj.getPercentLoaded() };
				if (window.obj && obj.configLoaded && obj.getPercentLoaded() === 1 && !window.benchLoaded)
					window.benchLoaded = now;
				if (!window.benchLoaded || !window.benchFirst)
					requestAnimationFrame(poll);
			};
			requestAnimationFrame(poll);
		});
		await page.goto(server.base + path.basename(file), { waitUntil: 'domcontentloaded', timeout: t.TIMEOUT });
		await page.waitForFunction(() => window.benchFirst && window.benchLoaded, null, { timeout: 300000, polling: 100 });
		const load = await page.evaluate(() => ({ first: window.benchFirst, loaded: window.benchLoaded, columns: obj.config.columns }));
		console.log(`  first frame shown          ${load.first.at.toFixed(0).padStart(7)} ms after the page load started,` +
			` ${(load.first.loaded * 100).toFixed(1)} % of the movie loaded then`);
		console.log(`  whole movie loaded         ${load.loaded.toFixed(0).padStart(7)} ms (${load.columns} frames)`);
		console.log(`  start frame before the rest: ${load.first.loaded < 1 ? 'yes' : 'NO'}`);

		const idle = await countFrames(page, 2000);
		// A drag back and forth over the movie: the pointer moves while the frames are counted.
		const box = await page.evaluate(() => {
			const r = obj.divViewport.getBoundingClientRect();
			return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width };
		});
		await page.mouse.move(box.x, box.y);
		await page.mouse.down();
		const counting = countFrames(page, 3000);
		const started = Date.now();
		let x = box.x, direction = 1;
		while (Date.now() - started < 3000) {
			x += direction * 3;
			if (Math.abs(x - box.x) > box.w / 3)
				direction = -direction;
			await page.mouse.move(x, box.y);
		}
		const drag = await counting;
		await page.mouse.up();
		console.log(`  display rate (idle)        ${idle.rate.toFixed(1).padStart(7)} frames per second`);
		console.log(`  while dragging             ${drag.rate.toFixed(1).padStart(7)} frames per second, ` +
			`${drag.changes.toFixed(1)} new movie frames per second, longest gap ${drag.longest.toFixed(1)} ms`);
		console.log(`  drag keeps the display's rate: ${drag.rate >= idle.rate * 0.95 ? 'yes' : 'NO'}`);
		await context.close();
	} finally {
		await browser.close();
		server.http.close();
	}
}

main().catch((e) => {
	console.error(e);
	process.exit(1);
});
