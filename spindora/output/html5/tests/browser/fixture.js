// Test fixtures for the HTML5 object player: synthetic movies (every frame one solid colour, so a
// screen pixel tells which frame shows), their configuration XML written by hand in the player
// configuration format, and the pages around them.
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// CRC-32 of PNG chunks.
const crcTable = (() => {
	const t = new Int32Array(256);
	for (let n = 0; n < 256; n++) {
		let c = n;
		for (let k = 0; k < 8; k++)
			c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
		t[n] = c;
	}
	return t;
})();
function crc32(buffer) {
	let c = -1;
	for (const b of buffer)
		c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
	return (c ^ -1) >>> 0;
}
function chunk(type, data) {
	const length = Buffer.alloc(4);
	length.writeUInt32BE(data.length);
	const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
	const crc = Buffer.alloc(4);
	crc.writeUInt32BE(crc32(body));
	return Buffer.concat([length, body, crc]);
}

// An RGB PNG of width x height whose pixel colour is pixel(x, y) -> [r, g, b].
function png(width, height, pixel) {
	const raw = Buffer.alloc((width * 3 + 1) * height);
	let o = 0;
	for (let y = 0; y < height; y++) {
		raw[o++] = 0;
		for (let x = 0; x < width; x++) {
			const [r, g, b] = pixel(x, y);
			raw[o++] = r;
			raw[o++] = g;
			raw[o++] = b;
		}
	}
	const header = Buffer.alloc(13);
	header.writeUInt32BE(width, 0);
	header.writeUInt32BE(height, 4);
	header[8] = 8; // bit depth
	header[9] = 2; // RGB
	return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
		chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// The colour of one pixel of a PNG that a screenshot of a 1 x 1 clip gives. Every PNG filter
// predicts 0 for the only pixel of the only row, so the raw bytes are the colour.
function pixelOfPng(buffer) {
	let o = 8, idat = [], colourType = 0;
	while (o < buffer.length) {
		const length = buffer.readUInt32BE(o);
		const type = buffer.toString('ascii', o + 4, o + 8);
		const data = buffer.subarray(o + 8, o + 8 + length);
		if (type === 'IHDR')
			colourType = data[9];
		if (type === 'IDAT')
			idat.push(data);
		o += 12 + length;
	}
	const raw = zlib.inflateSync(Buffer.concat(idat));
	if (colourType !== 2 && colourType !== 6)
		throw new Error('unexpected PNG colour type ' + colourType);
	return [raw[1], raw[2], raw[3]];
}

function write(folder, name, data) {
	const file = path.join(folder, name);
	fs.mkdirSync(path.dirname(file), { recursive: true });
	fs.writeFileSync(file, data);
}

// --- The frame movie: 8 columns, 2 rows, 2 states, 160 x 120 frames, start at column 2, row 1.
const frameMovie = {
	columns: 8, rows: 2, states: 2, width: 160, height: 120,
	start: { column: 2, row: 1, state: 0 },
	colour(column, row, state) {
		return [20 + 28 * column, 40 + 150 * row, 60 + 120 * state];
	},
};

function frameMovieXml() {
	const m = frameMovie;
	return `<?xml version="1.0" encoding="UTF-8"?>
<vrobject>
  <!-- Rotavue 3.0, object movie configuration,created 2026-12-12T10:00:00  -->
  <input columns="${m.columns}" rows="${m.rows}" states="${m.states}" windowwidth="320" windowheight="240" fileextension="png" imagepath="images" preload="1" preview="0" width="${m.width}" height="${m.height}"/>
  <control wrapx="1" wrapy="0" revx="0" revy="0" swapxy="0" controller="1" sensitivity="10" simulatemass="0" lockedmouse="0" lockedkeyboard="0" lockedwheel="0" invertwheel="0" trapwheel="1" speedwheel="1" automovemode="1" dblclickfullscreen="1"/>
  <view>
    <start column="${m.start.column}" row="${m.start.row}" state="${m.start.state}"/>
    <zoom min="1" default="1" max="2" centerx="0" centery="0"/>
    <viewer background="1" backgroundcolor="0x000000" imagescaling="1"/>
  </view>
  <autorotate speed="1" start="0" delay="5"/>
  <userdata title="Test movie" description="Solid frames" author="Tests" datetime="2026-12-12" copyright="" source="" info="" comment=""/>
  <qthotspots reuse="56" enabled="1">
    <label enabled="1" width="180" height="20" textcolor="0x000000" background="1" backgroundcolor="0xffffff" border="1" bordercolor="0x000000" borderradius="1" wordwrap="1" textalpha="1" backgroundalpha="1" borderalpha="1"/>
    <hotspot id="1" title="Area one" url="area.html" target=""/>
  </qthotspots>
  <hotspots>
    <label enabled="1" width="180" height="20" textcolor="0x000000" background="1" backgroundcolor="0xffffff" border="1" bordercolor="0x000000" borderradius="1" wordwrap="1" textalpha="1" backgroundalpha="1" borderalpha="1"/>
    <polystyle mode="1" backgroundcolor="0xff00ff" bordercolor="0x0000ff" backgroundalpha="0.5" borderalpha="1"/>
    <hotspot id="door" skinid="" reuse="4" title="Door" url="target.html" target="">
      <location column="2" row="1" state="0" x="0.75" y="0.5"/>
    </hotspot>
    <polyhotspot id="window" title="Window" url="window.html" target="" reuse="0">
      <polygon column="2" row="1" state="0" vertices="0.6,0.75;0.9,0.75;0.9,0.95;0.6,0.95"/>
    </polyhotspot>
  </hotspots>
</vrobject>
`;
}

// Page around a movie. inline: the configuration sits in the page for readConfigUrl to find
// (pages opened from a folder); tall: the page is taller than the window.
function page(title, xml, options) {
	const inline = options.inline ? `<script type="text/xml" data-src="object.xml">\n${xml.replace(/^<\?xml[^>]*>\s*/, '')}</script>\n` : '';
	const size = options.size || 'width:320px;height:240px;';
	return `<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>${title}</title>
<link rel="icon" href="data:,">
<style>body { margin: 0; }</style>
<script src="rotavue_player.js"></script>
${options.skin ? '<script src="skin.js"></script>\n' : ''}</head>
<body>
${inline}<div id="container" style="position:relative;${size}">This content requires HTML5/CSS3.</div>
${options.tall ? '<div style="height:3000px;">below the movie</div>\n' : ''}<script>
obj = new rotavuePlayer("container");
${options.skin ? 'skin = new rotavueSkin(obj);\n' : ''}obj.readConfigUrl("object.xml");
</script>
</body>
</html>
`;
}

function writeFrameMovie(folder, playerScript) {
	const m = frameMovie;
	for (let s = 0; s < m.states; s++)
		for (let r = 0; r < m.rows; r++)
			for (let c = 0; c < m.columns; c++) {
				const colour = m.colour(c, r, s);
				write(folder, `images/img_${s}_${r}_${c}.png`, png(m.width, m.height, () => colour));
			}
	// One hotspot picture for every frame (reuse of columns and rows): index 1 in the left fifth.
	write(folder, 'images/hs_0_0_0.png', png(m.width, m.height, (x) => (x < m.width / 5 ? [1, 16, 1] : [0, 0, 0])));
	const xml = frameMovieXml();
	write(folder, 'object.xml', xml);
	write(folder, 'rotavue_player.js', playerScript);
	write(folder, 'index.html', page('Frames', xml, { tall: true }));
	write(folder, 'folder.html', page('Frames from a folder', xml, { tall: true, inline: true }));
	// The same movie turning by itself, starting again half a second after the user stops.
	const turning = xml.replace('<autorotate speed="1" start="0" delay="5"/>', '<autorotate speed="2" start="1" delay="0.5"/>');
	write(folder, 'turning.html', page('Turning frames', turning, { inline: true }));
	// Back and forth: it turns round at the last column although the movie wraps.
	const pingpong = xml.replace('<autorotate speed="1" start="0" delay="5"/>', '<autorotate speed="3" start="1" delay="5" pingpong="1"/>');
	write(folder, 'pingpong.html', page('Frames back and forth', pingpong, { inline: true }));
	// The other two controllers: the pointer's place chooses the frame, or steers like a joystick.
	write(folder, 'absolute.html', page('Absolute control', xml.replace('controller="1"', 'controller="3"'), { inline: true }));
	write(folder, 'joystick.html', page('Joystick control', xml.replace('controller="1"', 'controller="2"'), { inline: true }));
	// With mass simulation a quick drag goes on turning after the button is released.
	write(folder, 'mass.html', page('Mass simulation', xml.replace('simulatemass="0"', 'simulatemass="1"'), { inline: true }));
	// No zoom range (zooming off) on a tall page: the wheel has nothing to do over the movie.
	write(folder, 'locked.html', page('Zoom locked', xml.replace('<zoom min="1" default="1" max="2"', '<zoom min="1" default="1" max="1"'), { tall: true, inline: true }));
	// An empty configuration, as the skin editor's preview hands in.
	write(folder, 'empty.html', page('Empty', '<vrobject></vrobject>', { inline: true }));
	for (const name of ['target', 'area', 'window'])
		write(folder, `${name}.html`, `<!DOCTYPE html><html><head><link rel="icon" href="data:,"><title>${name}</title></head><body>${name}</body></html>\n`);
}

// --- The tiled movie: 4 columns, levels 512 x 384 and 256 x 192 in tiles of 128 with overlap.
// Every tile of a level has the level's colour for its frame, so a pixel tells which level shows.
const tiledMovie = {
	columns: 4, levels: [{ width: 512, height: 384 }, { width: 256, height: 192 }], tileSize: 128,
	colour(frame, level) {
		return level === 0 ? [30 + 50 * frame, 20, 220] : [30 + 50 * frame, 220, 20];
	},
	// The tile file of the pattern below, written out independently of the player's expansion:
	// %C frame + 1, %L level from the smallest + 1, %0y and %0x two digits.
	tileName(frame, level, tx, ty) {
		const pad = (n) => String(n).padStart(2, '0');
		return `tiles/f${frame + 1}/l${this.levels.length - level}/${pad(ty)}_${pad(tx)}.png`;
	},
};

function tiledMovieXml() {
	const m = tiledMovie;
	const levels = m.levels.map((l, i) => `    <level width="${l.width}" height="${l.height}" embed="0" preload="${i === 1 ? 1 : 0}" predecode="0"/>`).join('\n');
	return `<?xml version="1.0" encoding="UTF-8"?>
<vrobject>
  <input columns="${m.columns}" rows="1" states="1" windowwidth="256" windowheight="192" preload="1" preview="0" width="512" height="384" leveltilesize="${m.tileSize}" levelbias="0.4000000059604645" overlap="1" leveltileurl="tiles/f%C/l%L/%0y_%0x.png" levelmemraw="300" levelmembmp="200" levelqueueraw="20" levelqueuebmp="5">
${levels}
  </input>
  <control wrapx="1" wrapy="0" revx="0" revy="0" swapxy="0" controller="1" sensitivity="10" simulatemass="0" lockedmouse="0" lockedkeyboard="0" lockedwheel="0" invertwheel="0" trapwheel="1" speedwheel="1" automovemode="1" dblclickfullscreen="0"/>
  <view>
    <start column="1" row="0" state="0"/>
    <zoom min="1" default="1" max="4" centerx="0" centery="0"/>
    <viewer background="1" backgroundcolor="0xffffff" imagescaling="1"/>
  </view>
  <autorotate speed="1" start="0" delay="5"/>
  <userdata title="" description="" author="" datetime="" copyright="" source="" info="" comment=""/>
  <qthotspots reuse="8" enabled="0">
    <label enabled="1" width="180" height="0" textcolor="0x000000" background="1" backgroundcolor="0xffffff" border="1" bordercolor="0x000000" borderradius="1" wordwrap="1" textalpha="1" backgroundalpha="1" borderalpha="1"/>
  </qthotspots>
  <hotspots>
    <label enabled="1" width="180" height="0" textcolor="0x000000" background="1" backgroundcolor="0xffffff" border="1" bordercolor="0x000000" borderradius="1" wordwrap="1" textalpha="1" backgroundalpha="1" borderalpha="1"/>
    <polystyle mode="0" backgroundcolor="0x0000ff" bordercolor="0x0000ff" backgroundalpha="0.250980392156863" borderalpha="1"/>
  </hotspots>
</vrobject>
`;
}

function writeTiledMovie(folder, playerScript) {
	const m = tiledMovie;
	const ts = m.tileSize;
	for (let frame = 0; frame < m.columns; frame++) {
		m.levels.forEach((level, li) => {
			const colour = m.colour(frame, li);
			for (let ty = 0; ty * ts < level.height; ty++)
				for (let tx = 0; tx * ts < level.width; tx++) {
					// Overlap of one pixel at every side.
					const w = Math.min(ts, level.width - tx * ts) + 2, h = Math.min(ts, level.height - ty * ts) + 2;
					write(folder, m.tileName(frame, li, tx, ty), png(w, h, () => colour));
				}
		});
	}
	const xml = tiledMovieXml();
	write(folder, 'object.xml', xml);
	write(folder, 'rotavue_player.js', playerScript);
	write(folder, 'index.html', page('Tiles', xml, { size: 'width:256px;height:192px;' }));
	write(folder, 'folder.html', page('Tiles from a folder', xml, { inline: true, size: 'width:256px;height:192px;' }));
}

module.exports = { png, pixelOfPng, frameMovie, tiledMovie, writeFrameMovie, writeTiledMovie, write, page };
