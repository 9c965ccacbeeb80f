// The bridge, the four view settings, the pin hint, the window heights and the drag start.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useSession } from './support/card.mjs';

const session = useSession();

const now = new Date('2026-12-23T15:00:00Z');

// Events on 23 December 2026: today, and three later dates.
const today = { name: 'Today', date: '2026-12-23' };
const future = [
    { name: 'Party', date: '2026-12-28' },
    { name: 'Trip', date: '2027-01-10' },
    { name: 'Exam', date: '2027-02-02' },
];
const passed = { name: 'Gone', date: '2026-12-22' };

function eventsStorage(entries) {
    return { customEvents: JSON.stringify(entries) };
}

async function withCard(options, body) {
    const card = await session.open({ time: now, ...options });
    try {
        await body(card);
    } finally {
        await card.close();
    }
}

function viewState(page) {
    return page.evaluate(() => ({
        dark: document.body.classList.contains('dark-mode'),
        pinned: document.getElementById('pin-btn').classList.contains('pinned'),
        concise: document.body.classList.contains('concise-mode'),
        transparent:
            document.getElementById('transparency-btn').classList.contains('active') &&
            document.querySelector('.widget-container').classList.contains('transparent-mode'),
        opaque:
            !document.getElementById('transparency-btn').classList.contains('active') &&
            !document.querySelector('.widget-container').classList.contains('transparent-mode'),
        hint: document.getElementById('pin-hint').classList.contains('show'),
    }));
}

const resize = (isConcise) => ({ command: 'resize_window', args: { isConcise } });
const height = (value) => ({ command: 'set_height', args: { height: value } });
const pin = (isPinned) => ({ command: 'toggle_always_on_top', args: { isPinned } });

describe('start-up', { concurrency: 4 }, () => {
    const defaults = { dark: false, pinned: true, concise: false, transparent: false, opaque: true, hint: true };
    const rows = [
        { storage: {}, state: {}, commands: [resize(false), height(345)] },
        { storage: { theme: 'dark' }, state: { dark: true }, commands: [resize(false), height(345)] },
        { storage: { theme: 'Dark' }, state: {}, commands: [resize(false), height(345)] },
        { storage: { theme: 'light' }, state: {}, commands: [resize(false), height(345)] },
        { storage: { isPinned: 'false' }, state: { pinned: false, hint: false }, commands: [pin(false), resize(false), height(345)] },
        { storage: { isPinned: 'False' }, state: {}, commands: [resize(false), height(345)] },
        { storage: { isPinned: '' }, state: {}, commands: [resize(false), height(345)] },
        { storage: { isPinned: 'true' }, state: {}, commands: [resize(false), height(345)] },
        { storage: { isConcise: 'true' }, state: { concise: true }, commands: [resize(true), resize(true), height(135)] },
        { storage: { isConcise: 'TRUE' }, state: {}, commands: [resize(false), height(345)] },
        { storage: { isConcise: 'false' }, state: {}, commands: [resize(false), height(345)] },
        { storage: { isTransparent: 'true' }, state: { transparent: true, opaque: false }, commands: [resize(false), height(345)] },
        { storage: { isTransparent: 'yes' }, state: {}, commands: [resize(false), height(345)] },
        {
            storage: { isConcise: 'true', ...eventsStorage(future.slice(0, 2)) },
            state: { concise: true },
            commands: [resize(true), resize(true), height(195)],
        },
        {
            storage: { theme: 'dark', isPinned: 'false', isConcise: 'true', isTransparent: 'true' },
            state: { dark: true, pinned: false, concise: true, transparent: true, opaque: false, hint: false },
            commands: [resize(true), pin(false), resize(true), height(135)],
        },
    ];
    for (const row of rows) {
        test(`stored ${JSON.stringify(row.storage)}`, async () => {
            await withCard({ storage: row.storage, paused: true }, async (card) => {
                assert.deepEqual(await viewState(card.page), { ...defaults, ...row.state });
                assert.deepEqual(await card.commands(), row.commands);
                // Start-up writes nothing.
                assert.deepEqual(await card.storage(), row.storage);
                assert.deepEqual(card.consoleMessages, []);
                assert.deepEqual(card.pageErrors, []);
            });
        });
    }

    test('the date picker minimum is today', async () => {
        await withCard({}, async ({ page }) => {
            assert.equal(await page.evaluate(() => document.getElementById('event-date-picker').min), '2026-12-23');
        });
    });
});

describe('toggles', { concurrency: 4 }, () => {
    const rows = [
        {
            control: '#theme-toggle-btn',
            clicks: [
                { state: { dark: true }, stored: { theme: 'dark' }, commands: [] },
                { state: { dark: false }, stored: { theme: 'light' }, commands: [] },
            ],
        },
        {
            control: '#pin-btn',
            clicks: [
                { state: { pinned: false }, stored: { isPinned: 'false' }, commands: [pin(false)] },
                { state: { pinned: true }, stored: { isPinned: 'true' }, commands: [pin(true)] },
            ],
        },
        {
            control: '#transparency-btn',
            clicks: [
                { state: { transparent: true, opaque: false }, stored: { isTransparent: 'true' }, commands: [] },
                { state: { transparent: false, opaque: true }, stored: { isTransparent: 'false' }, commands: [] },
            ],
        },
        {
            control: '#size-btn',
            clicks: [
                { state: { concise: true }, stored: { isConcise: 'true' }, commands: [resize(true), height(135)] },
                { state: { concise: false }, stored: { isConcise: 'false' }, commands: [resize(false), height(345)] },
            ],
        },
        {
            control: '#close-btn',
            clicks: [{ state: {}, stored: {}, commands: [{ command: 'close_window', args: {} }] }],
        },
    ];
    for (const row of rows) {
        test(row.control, async () => {
            await withCard({}, async (card) => {
                const before = await viewState(card.page);
                delete before.hint;
                for (const click of row.clicks) {
                    await card.clearCommands();
                    await card.page.click(row.control);
                    const state = await viewState(card.page);
                    delete state.hint;
                    assert.deepEqual(state, { ...before, ...click.state });
                    assert.deepEqual(await card.storage(), click.stored);
                    assert.deepEqual(await card.commands(), click.commands);
                }
                assert.deepEqual(card.consoleMessages, []);
            });
        });
    }

    test('size toggle with the form open and one current event', async () => {
        await withCard({ storage: eventsStorage(future.slice(0, 1)) }, async (card) => {
            await card.page.click('#add-event-btn');
            await card.clearCommands();
            await card.page.click('#size-btn');
            assert.deepEqual(await card.commands(), [resize(true), height(165)]);
            await card.clearCommands();
            await card.page.click('#size-btn');
            assert.deepEqual(await card.commands(), [resize(false), height(495)]);
        });
    });
});

describe('pin hint', () => {
    const hint = (page) => page.evaluate(() => document.getElementById('pin-hint').classList.contains('show'));

    test('shows for 3 seconds after a pinned start', async () => {
        await withCard({ paused: true }, async ({ page }) => {
            assert.equal(await hint(page), true);
            await page.clock.runFor(2800);
            assert.equal(await hint(page), true);
            await page.clock.runFor(200);
            assert.equal(await hint(page), false);
        });
    });

    test('pinning twice keeps it until 3 seconds after the second', async () => {
        await withCard({ storage: { isPinned: 'false' }, paused: true }, async ({ page }) => {
            assert.equal(await hint(page), false);
            await page.click('#pin-btn');
            assert.equal(await hint(page), true);
            await page.clock.runFor(2000);
            await page.click('#pin-btn');
            await page.click('#pin-btn');
            await page.clock.runFor(2500);
            assert.equal(await hint(page), true);
            await page.clock.runFor(600);
            assert.equal(await hint(page), false);
        });
    });

    test('unpinning leaves a visible hint to its timer', async () => {
        await withCard({ paused: true }, async ({ page }) => {
            await page.clock.runFor(1000);
            await page.click('#pin-btn');
            assert.equal(await hint(page), true);
            await page.clock.runFor(2000);
            assert.equal(await hint(page), false);
        });
    });
});

describe('bridge', () => {
    test('a rejected command is logged once with its name and changes nothing back', async () => {
        await withCard({ bridge: 'reject' }, async (card) => {
            const errors = () => card.consoleMessages.filter((message) => message.type === 'error').map((message) => message.text);
            await card.waitForConsole(2);
            assert.deepEqual(errors(), [
                'Solvane: command failed: resize_window refused by the test',
                'Solvane: command failed: set_height refused by the test',
            ]);
            await card.page.click('#pin-btn');
            await card.waitForConsole(3);
            assert.equal(errors()[2], 'Solvane: command failed: toggle_always_on_top refused by the test');
            assert.equal((await viewState(card.page)).pinned, false);
            assert.deepEqual(await card.storage(), { isPinned: 'false' });
            assert.equal(card.consoleMessages.length, 3);
        });
    });

    test('without the bridge the card works and prints nothing', async () => {
        await withCard({ bridge: 'absent', storage: eventsStorage(future.slice(0, 1)) }, async (card) => {
            const { page } = card;
            for (const control of ['#theme-toggle-btn', '#pin-btn', '#pin-btn', '#transparency-btn', '#size-btn', '#size-btn', '#close-btn']) {
                await page.click(control);
            }
            await page.click('#main-header');
            await page.click('.edit-event-btn');
            await page.fill('#event-name-input', 'Party time');
            await page.click('#save-event-btn');
            await page.click('#add-event-btn');
            await page.fill('#event-name-input', 'Trip');
            await page.fill('#event-date-input', '1/10/2027');
            await page.click('#calendar-icon');
            await page.click('#save-event-btn');
            assert.equal(await page.locator('#events-container .metric-row').count(), 2);
            assert.equal(await page.locator('#weeks-left').innerText(), '1');
            assert.deepEqual(card.consoleMessages, []);
            assert.deepEqual(card.pageErrors, []);
        });
    });
});

describe('window height', { concurrency: 4 }, () => {
    // [n, form closed, form open, concise]
    const heights = [
        [0, 345, 460, 135],
        [1, 390, 495, 165],
        [2, 425, 530, 195],
        [3, 425, 565, 225],
    ];
    for (const [count, closed, open, concise] of heights) {
        test(`${count} current events`, async () => {
            // A passed entry never counts; an entry dated today does.
            const entries = [passed, ...(count > 0 ? [today] : []), ...future.slice(0, Math.max(0, count - 1))];
            await withCard({ storage: eventsStorage(entries) }, async (card) => {
                assert.deepEqual(await card.commands(), [resize(false), height(closed)]);
                await card.clearCommands();
                await card.page.click(count > 1 ? '.edit-event-btn' : '#add-event-btn');
                assert.deepEqual(await card.commands(), [resize(false), height(open)]);
                await card.clearCommands();
                await card.page.click('#cancel-event-btn');
                assert.deepEqual(await card.commands(), [resize(false), height(closed)]);
            });
            await withCard({ storage: { ...eventsStorage(entries), isConcise: 'true' } }, async (card) => {
                assert.deepEqual(await card.commands(), [resize(true), resize(true), height(concise)]);
            });
        });
    }
});

describe('drag start', { concurrency: 4 }, () => {
    // A press: where, with which button, and what needs setting up first.
    const rows = [
        { name: 'row label', target: '#season-label', drags: true },
        { name: 'row value', target: '#year-countdown', drags: true },
        { name: 'header', target: '#main-header', drags: true },
        { name: 'empty card corner', point: (card) => ({ x: card.x + 12, y: card.y + card.height - 12 }), drags: true },
        { name: 'pin hint place', target: '#pin-hint', drags: true },
        { name: 'event row label', target: '#events-container .label', drags: true },
        { name: 'disabled Save', target: '#save-event-btn', form: 'add', drags: true },
        { name: 'right button on a label', target: '#season-label', button: 'right', drags: false },
        { name: 'middle button on the header', target: '#main-header', button: 'middle', drags: false },
        { name: 'pin toggle', target: '#pin-btn', drags: false },
        { name: 'transparency toggle', target: '#transparency-btn', drags: false },
        { name: 'theme toggle glyph', target: '#theme-toggle-btn .mode-icon.light', drags: false },
        { name: 'left grey dot', target: '.dot >> nth=0', drags: false },
        { name: 'right grey dot', target: '.dot >> nth=1', drags: false },
        { name: 'add pill', target: '#add-event-btn', drags: false },
        { name: 'Edit link', target: '.edit-event-btn', drags: false },
        { name: 'name field', target: '#event-name-input', form: 'add', drags: false },
        { name: 'date field', target: '#event-date-input', form: 'add', drags: false },
        { name: 'calendar glyph', target: '#calendar-icon', form: 'add', drags: false },
        { name: 'enabled Save', target: '#save-event-btn', form: 'filled', drags: false },
        { name: 'Cancel', target: '#cancel-event-btn', form: 'add', drags: false },
        { name: 'Delete link', target: '#delete-event-btn', form: 'edit', drags: false },
    ];
    for (const row of rows) {
        test(`${row.name}: ${row.drags ? 'drags' : 'no drag'}`, async () => {
            await withCard({ storage: eventsStorage(future.slice(0, 1)) }, async (card) => {
                const { page } = card;
                if (row.form === 'add' || row.form === 'filled') {
                    await page.click('#add-event-btn');
                }
                if (row.form === 'filled') {
                    await page.fill('#event-name-input', 'Trip');
                    await page.fill('#event-date-input', '1/10/2027');
                }
                if (row.form === 'edit') {
                    await page.click('.edit-event-btn');
                }
                await card.settle();
                let point;
                if (row.point) {
                    const cardBox = await page.locator('.widget-container').boundingBox();
                    point = row.point(cardBox);
                } else {
                    const targetBox = await page.locator(row.target).first().boundingBox();
                    point = { x: targetBox.x + targetBox.width / 2, y: targetBox.y + targetBox.height / 2 };
                }
                await card.clearCommands();
                await page.mouse.move(point.x, point.y);
                await page.mouse.down({ button: row.button ?? 'left' });
                const atPress = await card.commands();
                await page.mouse.up({ button: row.button ?? 'left' });
                const drags = atPress.filter((entry) => entry.command === 'start_drag');
                assert.deepEqual(drags, row.drags ? [{ command: 'start_drag', args: {} }] : []);
            });
        });
    }
});
