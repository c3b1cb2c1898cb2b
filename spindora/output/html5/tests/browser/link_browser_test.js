#!/usr/bin/env node
// The links of an exported HTML5 object movie in headless Chromium (playwright-core): each link
// of a table is followed the way a visitor follows it (a click on a polygon hotspot, on a point
// hotspot drawn by the skin's hotspot template, on a skin button) or as a page calls the player
// (openUrl), and the test sees what the player hands to the browser: every navigation through
// the page's navigate event (cancelled there, so that the page stays), every window.open, the
// browser's refusal to open a data: address, and any script that ran (the table's script
// addresses call ranLink(name) of the page, also from a window they open). A link that must not
// open leaves no trace of any of these; one that must open opens exactly its address.
//
// Usage: link_browser_test.js FOLDER TABLE_JSON
//   FOLDER holds the page and the movie; TABLE_JSON (written by tst_html5links) names the page,
//   says whether it is opened from disk (file:) instead of through the test's web server, and
//   lists the links: {"page": NAME, "fromDisk": BOOL, "links": [{"name", "kind",
//   "at" | "id" | "text", "target", "expect"}]}. kind is "polygon" or "template" (with "at", a
//   point of the frame as fractions), "button" (with the skin element's "id") or "openUrl" (with
//   "text" and "target"); expect is null for a link that must not open, else its address relative
//   to the page.
// Exit status: 0 passed, 1 failed, 77 skipped (Chromium or playwright-core missing and CI not set).
'use strict';

const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const t = require('./player_browser_test');

async function main() {
	const folder = process.argv[2];
	const table = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
	const executablePath = t.findChromium();
	if (!executablePath)
		t.missing('Chromium (Debian package chromium) is not installed');
	const playwright = t.loadPlaywright();
	if (!playwright)
		t.missing('playwright-core is not installed in tools/browsertest (run tools/install-deps.sh)');

	const browser = await t.launch(playwright, executablePath);
	const server = await t.startServer(path.resolve(folder));
	const pageUrl = table.fromDisk ? pathToFileURL(path.join(path.resolve(folder), table.page)).href
		: server.base + table.page;
	try {
		const page = await t.openPage(browser, pageUrl, { viewport: { width: 800, height: 600 } });
		// What reaches the browser: navigations (cancelled, so the page stays), windows opened,
		// and the browser refusing an address; script of a link calls ranLink.
		await page.evaluate(() => {
			window.seen = [];
			window.ran = [];
			window.ranLink = (name) => window.ran.push(name);
			navigation.addEventListener('navigate', (e) => {
				window.seen.push('navigate ' + e.destination.url);
				e.preventDefault();
			});
			const open = window.open;
			window.open = function (url, target) {
				let address = String(url);
				try {
					address = new URL(address, document.baseURI).href; // as the browser opens it
				} catch (e) {}
				window.seen.push('open ' + address + ' ' + target);
				return open.apply(this, arguments);
			};
		});
		const refusals = [];
		page.on('console', (m) => {
			if (/Not allowed to (navigate|load|launch)/.test(m.text()))
				refusals.push(m.text());
		});
		page.on('popup', (p) => p.close().catch(() => {}));
		await t.step('the movie and its skin', async () => {
			await page.waitForFunction(() => obj.configLoaded && obj.skinObj && obj.displayedFrame, null, t.WAIT);
		});

		let sentinel = 0;
		for (const link of table.links) {
			await t.step(`${link.kind} ${link.name}`, async () => {
				const before = await page.evaluate(() => window.seen.length);
				refusals.length = 0;
				if (link.kind === 'openUrl') {
					await page.evaluate(([text, target]) => obj.openUrl(text, target), [link.text, link.target || '']);
				} else if (link.kind === 'button') {
					const box = await page.evaluate((id) => {
						const e = obj.skinObj.findElements(id, false)[0];
						const r = e ? e.getBoundingClientRect() : null;
						return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
					}, link.id);
					t.check(box !== null, `no skin element ${link.id}`);
					if (box)
						await page.mouse.click(box.x, box.y);
				} else {
					const p = await t.framePoint(page, link.at[0], link.at[1]);
					await page.mouse.move(p.x, p.y);
					await page.mouse.click(p.x, p.y);
				}
				// A script address runs after the click, as a task of its own; a script address the
				// test opens itself runs after it, so once that one has run, the link's has.
				++sentinel;
				await page.evaluate((n) => { window.location.href = `javascript:void(window.__sentinel=${n})`; }, sentinel);
				await page.waitForFunction((n) => window.__sentinel === n, sentinel, t.WAIT);
				const state = await page.evaluate((from) => ({ seen: window.seen.slice(from), ran: window.ran.splice(0).join(' ') }), before);
				t.check(state.ran === '', `script ran: ${state.ran}`);
				t.check(refusals.length === 0, `handed to the browser, which refused it: ${refusals.join(' ; ')}`);
				if (link.expect === null) {
					t.check(state.seen.length === 0, `opened: ${JSON.stringify(state.seen)}`);
				} else {
					const address = new URL(link.expect, pageUrl).href;
					const wanted = link.target && link.target !== '_self' ? `open ${address} ${link.target}` : `navigate ${address}`;
					t.check(state.seen.length === 1 && state.seen[0] === wanted,
						`opened ${JSON.stringify(state.seen)} instead of ${wanted}`);
				}
			});
		}
		await t.closePage(page);
	} finally {
		await browser.close();
		server.http.close();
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
