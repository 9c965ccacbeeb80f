// The card's markup and styles: document settings, element tree, start state, the look
// of every state the script switches, and screenshots of the main states.
import assert from 'node:assert/strict';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { artifactsFolder, pageFonts, useSession } from './support/card.mjs';
import { box, pixelAt, styleOf, waitForStyle } from './support/page-helpers.mjs';

const session = useSession();
let artifacts;

before(async () => {
    artifacts = await artifactsFolder();
});

const winterMorning = new Date('2026-12-23T15:00:00Z');

async function withCard(options, body) {
    const card = await session.open({ time: winterMorning, ...options });
    try {
        await body(card);
    } finally {
        await card.close();
    }
}

const expectedTree = `body
  div.widget-container
    div.window-controls
      div.theme-toggle-container
        span#pin-hint.ghost-text
          "Pinned \u2192"
        div#pin-btn.icon-btn.pinned [title="Toggle Always on Top"]
          span.pin-icon
            "\u{1F4CC}"
        div#transparency-btn.icon-btn [title="Toggle Transparency"]
          span.transparency-icon
            "\u{1F453}"
        div#theme-toggle-btn.icon-btn [title="Toggle Theme"]
          span.mode-icon.light
            "\u2600\uFE0F"
          span.mode-icon.dark
            "\u{1F319}"
      div.dot-controls
        div.dot
        div.dot
        div.controls-overlay
          div#size-btn.control-btn [title="Toggle Concise View"]
          div#close-btn.control-btn [title="Close Widget"]
    div.header-section
      h1#main-header
        "You have"
        br
        span.highlight-text
          span#weeks-left
            "--"
          " weeks left"
        br
        "of the year."
    div.metrics-container
      div.metric-row
        div#season-label.label
          "SPRING ENDS"
        div#season-countdown.value
          "40d 5 wknds"
      div.divider
      div.metric-row
        div.label
          "YEAR ENDS"
        div#year-countdown.value
          "234d"
      div#metrics-divider.divider
      div.custom-event-section
        div#events-container
        div#add-event-link-container.metric-row
          span#add-event-btn.action-link
            "Add a custom event"
        div#event-input-container.event-input-container [style="display: none;"]
          div.input-row
            input#event-name-input [type="text"] [placeholder="Event name (e.g. Trip)"]
          div.input-row.date-input-wrapper
            input#event-date-input [type="text"] [placeholder="Date (e.g. 12/25/2026)"]
            input#event-date-picker [type="date"] [style="position: absolute; width: 0; height: 0; opacity: 0; pointer-events: none;"]
            div#calendar-icon.calendar-icon
              "\u{1F4C5}"
          div.button-row
            div.left-actions
              button#save-event-btn.submit-btn
                "Save"
              button#cancel-event-btn.cancel-btn
                "Cancel"
            span#delete-event-btn.delete-link [style="display: none;"]
              "Delete event"
  script [src="renderer.js"]`;

// An outline of the body: tag, id, classes, the other attributes, and the texts that
// are not only white space.
function outlineOfBody() {
    const lines = [];
    const visit = (node, depth) => {
        const indent = '  '.repeat(depth);
        if (node.nodeType === Node.TEXT_NODE) {
            // Line breaks of the source are layout; other spaces belong to the text.
            const text = node.textContent.replace(/\s*\n\s*/g, '');
            if (text !== '') {
                lines.push(`${indent}"${text}"`);
            }
            return;
        }
        if (node.nodeType !== Node.ELEMENT_NODE) {
            return;
        }
        let line = indent + node.tagName.toLowerCase();
        if (node.id) {
            line += '#' + node.id;
        }
        for (const name of node.classList) {
            line += '.' + name;
        }
        for (const attribute of node.attributes) {
            if (attribute.name !== 'id' && attribute.name !== 'class') {
                line += ` [${attribute.name}="${attribute.value}"]`;
            }
        }
        lines.push(line);
        for (const child of node.childNodes) {
            visit(child, depth + 1);
        }
    };
    visit(document.body, 0);
    return lines.join('\n');
}

describe('document', () => {
    test('head settings and links come in the given order', async () => {
        await withCard({}, async ({ page }) => {
            const head = await page.evaluate(() => ({
                compatMode: document.compatMode,
                lang: document.documentElement.getAttribute('lang'),
                charset: document.characterSet,
                viewport: document.querySelector('meta[name="viewport"]')?.getAttribute('content'),
                title: document.title,
                links: [...document.head.querySelectorAll('link')].map((link) => ({
                    rel: link.getAttribute('rel'),
                    href: link.href,
                    crossorigin: link.getAttribute('crossorigin'),
                })),
                styleElements: document.querySelectorAll('style').length,
                inlineScripts: [...document.scripts].filter((script) => !script.src).length,
            }));
            const origin = session.server.origin;
            assert.deepEqual(head, {
                compatMode: 'CSS1Compat',
                lang: 'en',
                charset: 'UTF-8',
                viewport: 'width=device-width, initial-scale=1.0',
                title: 'Solvane',
                links: [{ rel: 'stylesheet', href: origin + '/styles.css', crossorigin: null }],
                styleElements: 0,
                inlineScripts: 0,
            });
        });
    });

    test('the element tree has every id, class, attribute, text and glyph', async () => {
        {
            // Without script the markup shows its own start state.
            const page = await session.browser.newPage({ javaScriptEnabled: false });
            await page.route('**/*', (route) =>
                route.request().url().startsWith(session.server.origin) ? route.continue() : route.abort()
            );
            await page.goto(session.server.origin + '/index.html');
            assert.equal(await page.evaluate(outlineOfBody), expectedTree);
            const script = await page.evaluate(() => {
                const element = document.body.lastElementChild;
                return { defer: element.defer, async: element.async, type: element.getAttribute('type') };
            });
            assert.deepEqual(script, { defer: false, async: false, type: null });
            await page.close();
        }
    });

    test('the page asks for nothing beyond its own files, its font among them', async () => {
        await withCard({}, async ({ page, ownRequests, outsideRequests }) => {
            await page.evaluate(() => document.fonts.ready);
            assert.ok(await page.evaluate(() => document.fonts.check('italic 400 40px "Crimson Pro"')));
            // The header is italic throughout, so the upright face is never fetched.
            assert.deepEqual(ownRequests.toSorted(), ['/fonts/crimson-pro-latin-wght-italic.woff2', '/index.html', '/renderer.js', '/styles.css']);
            assert.deepEqual(outsideRequests, []);
        });
    });

    test('the font is declared upright and italic, weights 200 to 900, drawn at once and swapped in', async () => {
        await withCard({}, async ({ page }) => {
            const faces = await page.evaluate(() =>
                [...document.styleSheets]
                    .flatMap((sheet) => [...sheet.cssRules])
                    .filter((rule) => rule instanceof CSSFontFaceRule)
                    .map((rule) => ({
                        family: rule.style.getPropertyValue('font-family'),
                        style: rule.style.getPropertyValue('font-style'),
                        weight: rule.style.getPropertyValue('font-weight'),
                        display: rule.style.getPropertyValue('font-display'),
                        src: rule.style.getPropertyValue('src'),
                    }))
            );
            assert.deepEqual(faces, [
                { family: '"Crimson Pro"', style: 'normal', weight: '200 900', display: 'swap', src: `url("fonts/${pageFonts[0]}") format("woff2")` },
                { family: '"Crimson Pro"', style: 'italic', weight: '200 900', display: 'swap', src: `url("fonts/${pageFonts[1]}") format("woff2")` },
            ]);
            // Both faces load and hold the header's letters at both ends of the weight range.
            const loaded = await page.evaluate(async () => {
                const results = [];
                for (const font of ['200 40px "Crimson Pro"', 'italic 200 40px "Crimson Pro"', '900 40px "Crimson Pro"', 'italic 900 40px "Crimson Pro"']) {
                    const faces = await document.fonts.load(font, 'You have 52 weeks left of the year.');
                    results.push(faces.map((face) => `${face.style} ${face.weight} ${face.status}`).join());
                }
                return results;
            });
            assert.deepEqual(loaded, ['normal 200 900 loaded', 'italic 200 900 loaded', 'normal 200 900 loaded', 'italic 200 900 loaded']);
        });
    });
});

describe('looks', () => {
    // [selector, property, light, dark]
    const colours = [
        ['.widget-container', 'background-color', 'rgb(244, 241, 232)', 'rgb(26, 26, 26)'],
        ['body', 'color', 'rgb(26, 26, 26)', 'rgb(244, 241, 232)'],
        ['#main-header', 'color', 'rgb(123, 113, 103)', 'rgb(123, 113, 103)'],
        ['.highlight-text', 'color', 'rgb(26, 26, 26)', 'rgb(255, 255, 255)'],
        ['#season-label', 'color', 'rgb(26, 26, 26)', 'rgb(244, 241, 232)'],
        ['#season-countdown', 'color', 'rgb(180, 83, 9)', 'rgb(180, 83, 9)'],
        ['.ghost-text', 'color', 'rgba(0, 0, 0, 0.4)', 'rgba(255, 255, 255, 0.4)'],
        ['#size-btn', 'background-color', 'rgb(255, 189, 46)', 'rgb(255, 189, 46)'],
        ['#close-btn', 'background-color', 'rgb(255, 95, 86)', 'rgb(255, 95, 86)'],
        ['.dot', 'background-color', 'rgb(209, 209, 209)', 'rgb(64, 64, 64)'],
        ['.divider', 'border-bottom-color', 'rgb(140, 140, 140)', 'rgb(163, 163, 163)'],
        ['.delete-link', 'color', 'rgb(239, 68, 68)', 'rgb(239, 68, 68)'],
        ['#add-event-btn', 'color', 'rgb(26, 26, 26)', 'rgb(244, 241, 232)'],
        ['#add-event-btn', 'background-color', 'rgba(0, 0, 0, 0.03)', 'rgba(255, 255, 255, 0.1)'],
        ['#add-event-btn', 'border-top-color', 'rgba(0, 0, 0, 0.05)', 'rgba(255, 255, 255, 0.1)'],
        ['#event-name-input', 'color', 'rgb(26, 26, 26)', 'rgb(244, 241, 232)'],
        ['#event-name-input', 'border-top-color', 'rgba(0, 0, 0, 0.05)', 'rgba(255, 255, 255, 0.1)'],
        ['#event-name-input', 'background-color', 'rgba(0, 0, 0, 0.02)', 'rgba(0, 0, 0, 0.02)'],
        ['#save-event-btn', 'background-color', 'rgb(26, 26, 26)', 'rgb(244, 241, 232)'],
        ['#save-event-btn', 'color', 'rgb(244, 241, 232)', 'rgb(26, 26, 26)'],
        ['#cancel-event-btn', 'color', 'rgb(140, 140, 140)', 'rgb(163, 163, 163)'],
        ['#cancel-event-btn', 'background-color', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)'],
        ['#pin-btn', 'background-color', 'rgba(0, 0, 0, 0.1)', 'rgba(255, 255, 255, 0.2)'],
        ['#pin-btn', 'border-top-color', 'rgba(0, 0, 0, 0.15)', 'rgba(255, 255, 255, 0.25)'],
        ['#transparency-btn', 'background-color', 'rgba(0, 0, 0, 0.03)', 'rgba(255, 255, 255, 0.1)'],
        ['#transparency-btn', 'border-top-color', 'rgba(0, 0, 0, 0.05)', 'rgba(255, 255, 255, 0.1)'],
        ['body', '--bg-color', '#f4f1e8', '#1a1a1a'],
        ['body', '--text-color', '#1a1a1a', '#f4f1e8'],
        ['body', '--label-color', '#8c8c8c', '#a3a3a3'],
        ['body', '--link-color', '#3b5998', '#60a5fa'],
        ['body', '--border-color', 'rgba(0, 0, 0, 0.05)', 'rgba(255, 255, 255, 0.1)'],
        ['body', '--shadow-color', 'rgba(0, 0, 0, 0.045)', 'rgba(0, 0, 0, 0.2)'],
        ['body', '--dot-color', '#d1d1d1', '#404040'],
    ];

    for (const theme of ['light', 'dark']) {
        test(`${theme} theme colours`, async () => {
            const storage = theme === 'dark' ? { theme: 'dark' } : {};
            await withCard({ storage }, async ({ page }) => {
                // Transitions would show in-between values.
                await page.addStyleTag({ content: '* { transition: none !important; }' });
                for (const [selector, property, light, dark] of colours) {
                    const value = (await styleOf(page, selector, property)).trim();
                    assert.equal(value, theme === 'dark' ? dark : light, `${selector} ${property}`);
                }
                // Chromium rounds shadow colours; compare with the same shadow declared afresh.
                const shadow = theme === 'dark' ? 'rgba(0, 0, 0, 0.2)' : 'rgba(0, 0, 0, 0.045)';
                assert.equal(
                    await styleOf(page, '.widget-container', 'box-shadow'),
                    await declaredStyle(page, 'box-shadow', `0 2px 8px ${shadow}, 0 12px 28px rgba(0, 0, 0, 0.035)`)
                );
                const glyphs = await page.evaluate(() =>
                    [...document.querySelectorAll('.mode-icon')].map((icon) => getComputedStyle(icon).display)
                );
                assert.deepEqual(glyphs, theme === 'dark' ? ['none', 'block'] : ['block', 'none']);
            });
        });
    }

    test('the card leaves a 10px transparent margin, with 12px corners', async () => {
        await withCard({}, async ({ page }) => {
            assert.deepEqual(await box(page, '.widget-container'), { x: 10, y: 10, width: 330, height: 325 });
            const card = await page.evaluate(() => {
                const style = getComputedStyle(document.querySelector('.widget-container'));
                return {
                    radius: style.borderTopLeftRadius,
                    padding: style.padding,
                    contentWidth: document.querySelector('.widget-container').clientWidth - 60,
                    position: style.position,
                    flexDirection: style.flexDirection,
                    userSelect: style.userSelect,
                };
            });
            assert.deepEqual(card, {
                radius: '12px',
                padding: '40px 30px',
                contentWidth: 270,
                position: 'relative',
                flexDirection: 'column',
                userSelect: 'none',
            });
            const shot = await page.screenshot({ omitBackground: true });
            await assertClearMargin(page, shot);
            // The rounded corner is cut off; inside, the card is opaque.
            assert.ok((await pixelAt(page, shot, 11, 11))[3] < 16);
            assert.deepEqual(await pixelAt(page, shot, 30, 330), [244, 241, 232, 255]);
        });
    });

    test('text styles: serif italic header, capitals in labels and values', async () => {
        await withCard({}, async ({ page }) => {
            const header = await page.evaluate(() => {
                const style = getComputedStyle(document.getElementById('main-header'));
                return [style.fontFamily, style.fontStyle, style.fontSize, style.lineHeight, style.fontWeight, style.letterSpacing];
            });
            assert.deepEqual(header, ['"Crimson Pro", serif', 'italic', '40px', '42px', '400', '-0.8px']);
            const rows = [
                ['.highlight-text', 'font-weight', '500'],
                ['#season-label', 'text-transform', 'uppercase'],
                ['#season-label', 'font-size', '10px'],
                ['#season-label', 'letter-spacing', '1px'],
                ['#season-countdown', 'text-transform', 'uppercase'],
                ['#season-countdown', 'letter-spacing', '0.5px'],
                ['#season-countdown b', 'font-weight', '600'],
                ['#add-event-btn', 'text-transform', 'uppercase'],
                ['#add-event-btn', 'border-top-left-radius', '20px'],
                ['.metric-row', 'justify-content', 'space-between'],
                ['.divider', 'opacity', '0.3'],
                ['.divider', 'border-bottom-style', 'dotted'],
                ['.ghost-text', 'pointer-events', 'none'],
                ['.ghost-text', 'transition-property', 'opacity'],
                ['.ghost-text', 'transition-duration', '0.5s'],
                ['.ghost-text', 'transition-timing-function', 'ease'],
                ['.icon-btn', 'transition-property', 'all'],
                ['.icon-btn', 'transition-duration', '0.2s'],
                ['#add-event-btn', 'transition-property', 'all'],
                ['#add-event-btn', 'transition-duration', '0.2s'],
                ['.controls-overlay', 'transition-property', 'opacity'],
                ['.controls-overlay', 'transition-duration', '0.2s'],
                ['.calendar-icon', 'transition-property', 'opacity'],
                ['.calendar-icon', 'opacity', '0.7'],
                ['body', 'font-family', '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif'],
            ];
            for (const [selector, property, expected] of rows) {
                assert.equal(await styleOf(page, selector, property), expected, `${selector} ${property}`);
            }
            const seasonText = await page.locator('#season-label').innerText();
            assert.equal(seasonText, 'WINTER ENDS');
        });
    });

    test('drag region: the card drags, controls, links and form do not', async () => {
        await withCard({}, async ({ page }) => {
            const regions = await page.evaluate(() =>
                ['.widget-container', '.window-controls', '.action-link', '.event-input-container', '.calendar-icon', '.delete-link'].map(
                    (selector) => getComputedStyle(document.querySelector(selector)).getPropertyValue('-webkit-app-region')
                )
            );
            assert.deepEqual(regions, ['drag', 'no-drag', 'no-drag', 'no-drag', 'no-drag', 'no-drag']);
        });
    });

    test('hover states of the toggles, the dots and the add pill', async () => {
        await withCard({}, async ({ page }) => {
            // The pin toggle is on: hover background, the on border, scaled.
            await page.hover('#pin-btn');
            await waitForStyle(page, '#pin-btn', 'transform', 'matrix(1.05, 0, 0, 1.05, 0, 0)');
            assert.equal(await styleOf(page, '#pin-btn', 'background-color'), 'rgba(0, 0, 0, 0.08)');
            assert.equal(await styleOf(page, '#pin-btn', 'border-top-color'), 'rgba(0, 0, 0, 0.15)');
            assert.equal(await styleOf(page, '#pin-btn', 'opacity'), '1');

            await page.hover('#transparency-btn');
            await waitForStyle(page, '#transparency-btn', 'background-color', 'rgba(0, 0, 0, 0.08)');
            assert.equal(await styleOf(page, '#transparency-btn', 'border-top-color'), 'rgba(0, 0, 0, 0.05)');
            await waitForStyle(page, '#pin-btn', 'opacity', '0.8');

            assert.equal(await styleOf(page, '.controls-overlay', 'opacity'), '0');
            await page.hover('.dot-controls');
            await waitForStyle(page, '.controls-overlay', 'opacity', '1');

            await page.hover('#add-event-btn');
            await waitForStyle(page, '#add-event-btn', 'transform', 'matrix(1.02, 0, 0, 1.02, 0, 0)');
            assert.equal(await styleOf(page, '#add-event-btn', 'background-color'), 'rgba(0, 0, 0, 0.08)');
            assert.equal(await styleOf(page, '#add-event-btn', 'text-decoration-line'), 'none');
        });
    });

    test('the coloured dots lie exactly over the grey dots', async () => {
        await withCard({}, async ({ page }) => {
            const dots = await page.locator('.dot').evaluateAll((elements) =>
                elements.map((element) => element.getBoundingClientRect().toJSON())
            );
            assert.deepEqual(await box(page, '#size-btn'), pick(dots[0]));
            assert.deepEqual(await box(page, '#close-btn'), pick(dots[1]));
            assert.equal(dots[0].width, 8);
            assert.equal(dots[1].x - dots[0].x, 14);
        });
    });

    test('concise layout hides the header, add row, form and Edit links', async () => {
        const storage = {
            isConcise: 'true',
            customEvents: JSON.stringify([{ name: 'Trip', date: '2027-01-10' }]),
        };
        await withCard({ storage, viewport: { width: 320, height: 165 } }, async ({ page }) => {
            await page.evaluate(() => {
                document.getElementById('event-input-container').style.display = 'flex';
            });
            for (const selector of ['.header-section', '.event-input-container', '#add-event-link-container', '.edit-event-btn']) {
                assert.equal(await styleOf(page, selector, 'display'), 'none', selector);
            }
            assert.equal(await styleOf(page, '.widget-container', 'padding'), '50px 25px 25px');
            const card = await box(page, '.widget-container');
            const controls = await box(page, '.window-controls');
            assert.equal(controls.y - card.y, 18);
            assert.equal(card.x + card.width - (controls.x + controls.width), 20);
            assert.equal(await page.locator('#events-container .label').innerText(), 'TRIP');
            await page.evaluate(() => {
                document.getElementById('event-input-container').style.display = 'none';
            });
            await page.screenshot({ path: path.join(artifacts, 'concise.png'), omitBackground: true });
        });
    });

    test('full layout puts the controls 24px from the top and right', async () => {
        await withCard({}, async ({ page }) => {
            const card = await box(page, '.widget-container');
            const controls = await box(page, '.window-controls');
            assert.equal(controls.y - card.y, 24);
            assert.equal(card.x + card.width - (controls.x + controls.width), 24);
        });
    });

    test('transparent mode draws the whole card at 60 % and keeps the margin clear', async () => {
        await withCard({ storage: { isTransparent: 'true' } }, async ({ page }) => {
            assert.equal(await styleOf(page, '.widget-container', 'opacity'), '0.6');
            const shot = await page.screenshot({ omitBackground: true, path: path.join(artifacts, 'transparent.png') });
            await assertClearMargin(page, shot);
            const alpha = (await pixelAt(page, shot, 30, 330))[3];
            assert.ok(Math.abs(alpha - 153) <= 1, `card alpha ${alpha}`);
        });
    });

    test('an event with one day left is red in both themes, Save disabled is faint', async () => {
        for (const theme of ['light', 'dark']) {
            const storage = { theme, customEvents: JSON.stringify([{ name: 'Party', date: '2026-12-25' }]) };
            await withCard({ storage }, async ({ page }) => {
                assert.equal(await styleOf(page, '.value.critical', 'color'), 'rgb(239, 68, 68)');
                await page.click('.edit-event-btn');
                await page.fill('#event-name-input', '');
                assert.equal(await page.locator('#save-event-btn').isDisabled(), true);
                assert.equal(await styleOf(page, '#save-event-btn', 'opacity'), '0.3');
                assert.equal(await styleOf(page, '#save-event-btn', 'pointer-events'), 'none');
            });
        }
    });

    test('a long event name is cut to one line and keeps its row, its value and Edit on the card', async () => {
        const long = 'X'.repeat(200);
        const spaced = 'Party at the lake house with everyone from the old office and their families';
        const entries = [
            { name: 'Trip', date: '2026-12-30' },
            { name: long, date: '2027-01-10' },
            { name: 'Y'.repeat(63), date: '2027-02-01' },
        ];
        const storage = { customEvents: JSON.stringify(entries) };
        for (const names of [entries, [entries[0], { name: spaced, date: '2027-01-10' }, entries[2]]]) {
            await withCard({ storage: { customEvents: JSON.stringify(names) }, viewport: { width: 350, height: 600 } }, async ({ page }) => {
                const rows = await page.evaluate(() => {
                    const content = document.querySelector('.widget-container').getBoundingClientRect();
                    const right = content.right - 30;
                    return [...document.querySelectorAll('#events-container .metric-row')].map((row) => {
                        const label = row.querySelector('.label');
                        const value = row.querySelector('.value').getBoundingClientRect();
                        const edit = row.querySelector('.edit-event-btn').getBoundingClientRect();
                        return {
                            height: row.getBoundingClientRect().height,
                            name: label.textContent,
                            inside: edit.right <= right + 0.5 && value.right <= edit.left && value.left >= label.getBoundingClientRect().right,
                            cut: label.scrollWidth > label.clientWidth,
                        };
                    });
                });
                assert.equal(rows.length, 3);
                assert.deepEqual(rows.map((row) => row.name), names.map((entry) => entry.name));
                for (const row of rows) {
                    assert.equal(row.height, rows[0].height, `row of ${row.name.slice(0, 10)}...`);
                    assert.equal(row.inside, true, `value and Edit of ${row.name.slice(0, 10)}... on the card`);
                }
                assert.deepEqual(rows.map((row) => row.cut), [false, true, true]);
            });
        }
        // The name stays whole in storage and in the form.
        await withCard({ storage, viewport: { width: 350, height: 600 } }, async ({ page }) => {
            await page.click('.edit-event-btn >> nth=1');
            assert.equal(await page.inputValue('#event-name-input'), long);
            await page.click('#cancel-event-btn');
            const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('customEvents')));
            assert.equal(kept[1].name, long);
        });
    });

    test('three 200-character names each end at least 6 px before their count, and Edit shows', async () => {
        const names = ['W'.repeat(200), 'alert('.repeat(34).slice(0, 200), 'The day we all go to the lake '.repeat(7).slice(0, 200)];
        const dates = ['2026-12-26', '2027-01-06', '2027-03-01'];
        const entries = names.map((name, index) => ({ name, date: dates[index] }));
        await withCard({ storage: { customEvents: JSON.stringify(entries) }, viewport: { width: 350, height: 600 } }, async ({ page }) => {
            const rows = await page.evaluate(() => {
                const card = document.querySelector('.widget-container').getBoundingClientRect();
                return [...document.querySelectorAll('#events-container .metric-row')].map((row) => {
                    const name = row.querySelector('.label').getBoundingClientRect();
                    const count = row.querySelector('.value').getBoundingClientRect();
                    const edit = row.querySelector('.edit-event-btn');
                    const place = edit.getBoundingClientRect();
                    return {
                        gap: count.left - name.right,
                        count: row.querySelector('.value').innerText,
                        edit: edit.checkVisibility() && place.width > 0 && place.right <= card.right - 30 + 0.5,
                    };
                });
            });
            assert.deepEqual(rows.map((row) => row.count), ['2 DAYS', '13 DAYS', '67 DAYS']);
            for (const [index, row] of rows.entries()) {
                assert.ok(row.gap >= 6, `the name of row ${index} ends ${row.gap} px before its count`);
                assert.equal(row.edit, true, `Edit of row ${index} on the card`);
            }
            await page.screenshot({ path: path.join(artifacts, 'long-names.png') });
        });
    });

    test('with every outside request refused the header is set in Crimson Pro', async () => {
        await withCard({}, async ({ page, outsideRequests, pageErrors }) => {
            await page.evaluate(() => document.fonts.ready);
            const face = await page.evaluate(() => {
                const header = getComputedStyle(document.getElementById('main-header'));
                return [...document.fonts]
                    .filter((font) => font.family.replaceAll('"', '') === 'Crimson Pro' && font.style === header.fontStyle)
                    .map((font) => font.status);
            });
            assert.deepEqual(face, ['loaded']);
            const widths = await headerWidths(page);
            assert.notEqual(widths.header, widths.serif);
            assert.equal(await page.locator('#weeks-left').innerText(), '1');
            assert.deepEqual(outsideRequests, []);
            assert.deepEqual(pageErrors, []);
        });
    });
});

// Widths of the header's last line in the header's font and in the generic serif family.
function headerWidths(page) {
    return page.evaluate(() => {
        const measure = (family) => {
            const probe = document.createElement('span');
            probe.textContent = 'of the year.';
            probe.style.cssText = `position: absolute; white-space: nowrap; font: italic 400 40px ${family}; letter-spacing: -0.8px;`;
            document.body.appendChild(probe);
            const width = probe.getBoundingClientRect().width;
            probe.remove();
            return width;
        };
        return { header: measure(getComputedStyle(document.getElementById('main-header')).fontFamily), serif: measure('serif') };
    });
}

// Outside the card only the soft shadow is drawn; the window's corners are fully clear.
async function assertClearMargin(page, shot) {
    for (const [x, y] of [[0, 0], [5, 5], [175, 4], [344, 0]]) {
        assert.equal((await pixelAt(page, shot, x, y))[3], 0, `pixel ${x},${y}`);
    }
    for (const [x, y] of [[4, 170], [345, 170], [175, 340]]) {
        assert.ok((await pixelAt(page, shot, x, y))[3] < 16, `pixel ${x},${y}`);
    }
}

function declaredStyle(page, property, value) {
    return page.evaluate(
        ([property, value]) => {
            const probe = document.createElement('div');
            probe.style.setProperty(property, value);
            document.body.appendChild(probe);
            const computed = getComputedStyle(probe).getPropertyValue(property);
            probe.remove();
            return computed;
        },
        [property, value]
    );
}

function pick(rect) {
    return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
}

describe('screenshots', () => {
    const states = [
        { name: 'light', storage: {} },
        { name: 'dark', storage: { theme: 'dark' } },
    ];
    const events = JSON.stringify([
        { name: 'Party', date: '2026-12-25' },
        { name: 'Trip <b>away</b>', date: '2027-01-10' },
    ]);
    for (const state of states) {
        test(`${state.name} card with two events`, async () => {
            await withCard({ storage: { ...state.storage, customEvents: events }, viewport: { width: 350, height: 425 } }, async ({ page }) => {
                await page.evaluate(() => document.fonts.ready);
                await page.screenshot({ path: path.join(artifacts, `${state.name}.png`), omitBackground: true });
            });
        });
    }

    test('form open', async () => {
        await withCard({ storage: { customEvents: events }, viewport: { width: 350, height: 530 } }, async ({ page }) => {
            await page.click('.edit-event-btn >> nth=1');
            await page.evaluate(() => document.fonts.ready);
            await page.screenshot({ path: path.join(artifacts, 'form-open.png'), omitBackground: true });
        });
    });
});
