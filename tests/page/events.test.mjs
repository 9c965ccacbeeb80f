// Custom events: typed dates, the stored list, the editor, the date picker, the rows,
// the removal of passed entries, and stored values this page did not write.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useSession } from './support/card.mjs';

const session = useSession();

// 23 December 2026, 15:00 local.
const now = new Date('2026-12-23T15:00:00Z');

const entry = (name, date) => ({ name, date });
const stored = (entries) => ({ customEvents: JSON.stringify(entries) });

async function withCard(options, body) {
    const card = await session.open({ time: now, ...options });
    try {
        await body(card);
        assert.deepEqual(card.pageErrors, []);
    } finally {
        await card.close();
    }
}

// What the event part of the card shows.
function eventView(page) {
    return page.evaluate(() => {
        const container = document.getElementById('events-container');
        return {
            children: [...container.children].map((child) => {
                if (child.classList.contains('divider')) {
                    return 'divider';
                }
                if (child.id === 'event-input-container') {
                    return 'form';
                }
                const value = child.querySelector('.value');
                const edit = child.querySelector('.edit-event-btn');
                return {
                    name: child.querySelector('.label').textContent,
                    value: value.innerHTML,
                    critical: value.classList.contains('critical'),
                    index: edit.dataset.index,
                    edit: edit.textContent,
                };
            }),
            list: container.style.display,
            divider: document.getElementById('metrics-divider').style.display,
            addRow: document.getElementById('add-event-link-container').style.display,
            form: document.getElementById('event-input-container').style.display,
            deleteLink: document.getElementById('delete-event-btn').style.display,
        };
    });
}

const row = (name, count, index) => ({
    name,
    value: `<b>${count} ${count === 1 ? 'day' : 'days'}</b>`,
    critical: count === 1,
    index: String(index),
    edit: 'Edit',
});

describe('parseDate', () => {
    const rows = [
        ['', null],
        ['2026-12-25', '2026-12-25'],
        ['2026-13-01', null],
        ['2026-00-10', null],
        ['2026-12-32', null],
        ['2026-02-30', '2026-02-30'],
        ['12/25/26', '2026-12-25'],
        ['12/25/99', '2099-12-25'],
        ['12/25/2026', '2026-12-25'],
        ['2/30/2026', '2026-03-02'],
        ['2/29/2027', '2027-03-01'],
        ['13/1/2026', '2027-01-01'],
        ['0/10/2026', '2025-12-10'],
        ['2026/12/25', '2193-10-12'],
        ['12/25', null],
        ['12-25-2026', null],
        ['a/b/c', null],
        ['12/25/2026x', '2026-12-25'],
        [' 12/ 25/+26', '2026-12-25'],
        ['12//2026', null],
        ['1/1/9999', '9999-01-01'],
        ['12/32/9999', null],
        ['1/1/-1950', '0050-01-01'],
        ['1/1/275761', null],
    ];
    test('table', async () => {
        await withCard({}, async ({ page }) => {
            for (const [input, expected] of rows) {
                assert.equal(await page.evaluate((text) => parseDate(text), input), expected, JSON.stringify(input));
            }
        });
    });

    test('a day past the month end counts as the next month', async () => {
        await withCard({ time: new Date('2026-02-27T15:00:00Z'), storage: stored([entry('Late', '2026-02-30')]) }, async ({ page }) => {
            assert.deepEqual((await eventView(page)).children, [row('Late', 2, 0)]);
        });
    });
});

describe('rows', { concurrency: 4 }, () => {
    test('on 23 December 2026 at 15:00', async () => {
        const entries = [
            entry('Today', '2026-12-23'),
            entry('Eve', '2026-12-24'),
            entry('Christmas', '2026-12-25'),
            entry('Boxing', '2026-12-26'),
            entry('New year', '2027-01-01'),
        ];
        await withCard({ storage: stored(entries) }, async (card) => {
            assert.deepEqual(await eventView(card.page), {
                children: [
                    'divider',
                    row('Eve', 0, 1),
                    'divider',
                    row('Christmas', 1, 2),
                    'divider',
                    row('Boxing', 2, 3),
                    'divider',
                    row('New year', 8, 4),
                ],
                list: 'block',
                divider: 'block',
                addRow: 'none',
                form: 'none',
                deleteLink: 'none',
            });
            // Every entry is current, so nothing is written.
            assert.deepEqual(await card.storage(), stored(entries));
            assert.equal(await card.page.locator('.value.critical').innerText(), '1 DAY');
        });
    });

    test('markup in a name shows as typed', async () => {
        const name = '<img src=x onerror="window.__ran = true"><b>Trip</b>';
        await withCard({ storage: stored([entry(name, '2027-01-10')]) }, async ({ page }) => {
            assert.equal(await page.locator('#events-container .label').textContent(), name);
            assert.equal(await page.locator('#events-container img, #events-container .label b').count(), 0);
            assert.equal(await page.evaluate(() => window.__ran ?? false), false);
        });
    });

    test('a fresh profile reads no events and writes nothing', async () => {
        await withCard({}, async (card) => {
            assert.deepEqual(await eventView(card.page), {
                children: [],
                list: 'none',
                divider: 'none',
                addRow: 'flex',
                form: 'none',
                deleteLink: 'none',
            });
            assert.deepEqual(await card.storage(), {});
        });
    });

    test('passed entries are removed and the gap closes', async () => {
        const entries = [entry('Old', '2026-12-01'), entry('Trip', '2027-01-10'), entry('Older', '2026-12-22')];
        await withCard({ storage: stored(entries) }, async (card) => {
            assert.deepEqual(await card.storage(), stored([entry('Trip', '2027-01-10')]));
            assert.deepEqual((await eventView(card.page)).children, [row('Trip', 17, 0)]);
        });
    });
});

describe('stored list', { concurrency: 4 }, () => {
    test('the older single entry moves to the list on the first read', async () => {
        const legacy = { customEvent: JSON.stringify(entry('Trip', '2027-01-10')) };
        await withCard({ storage: legacy }, async (card) => {
            assert.deepEqual(await card.storage(), { customEvents: '[{"name":"Trip","date":"2027-01-10"}]' });
            assert.deepEqual((await eventView(card.page)).children, [row('Trip', 17, 0)]);
        });
    });

    test('the older entry is ignored while the list holds text', async () => {
        const storage = { customEvents: '[]', customEvent: JSON.stringify(entry('Trip', '2027-01-10')) };
        await withCard({ storage }, async (card) => {
            assert.deepEqual(await card.storage(), storage);
            assert.deepEqual((await eventView(card.page)).children, []);
        });
    });

    // Stored values that this page never writes: the card works, shows the usable
    // entries, and reading or re-drawing writes nothing.
    const unusable = [
        ['not JSON', '{not json'],
        ['a single object', '{"name":"Trip","date":"2027-01-10"}'],
        ['a string', '"Trip"'],
        ['a number', '42'],
        ['null', 'null'],
        ['items that are no entries', '[1,"a",null,[]]'],
        ['a name that is no string', '[{"name":5,"date":"2027-01-10"}]'],
        ['a missing name', '[{"date":"2027-01-10"}]'],
        ['a missing date', '[{"name":"Trip"}]'],
        ['a typed date', '[{"name":"Trip","date":"1/10/2027"}]'],
        ['a short date', '[{"name":"Trip","date":"2027-1-10"}]'],
        ['month 13', '[{"name":"Trip","date":"2027-13-10"}]'],
        ['a date with a time', '[{"name":"Trip","date":"2027-01-10T00:00"}]'],
        ['a date that is no string', '[{"name":"Trip","date":20270110}]'],
    ];
    for (const [what, value] of unusable) {
        test(`customEvents holding ${what}`, async () => {
            await withCard({ storage: { customEvents: value } }, async (card) => {
                assert.equal(await card.page.locator('#weeks-left').textContent(), '1');
                assert.deepEqual(await eventView(card.page), {
                    children: [],
                    list: 'none',
                    divider: 'none',
                    addRow: 'flex',
                    form: 'none',
                    deleteLink: 'none',
                });
                await card.page.evaluate(() => updateDisplay());
                assert.deepEqual(await card.storage(), { customEvents: value });
                assert.deepEqual(card.consoleMessages, []);
            });
        });
    }

    test('usable entries show beside unusable items, which stay stored', async () => {
        const value = JSON.stringify([entry('Trip', '2027-01-10'), 'junk', entry('Bad', '01/01/2027'), entry('Exam', '2027-02-02')]);
        await withCard({ storage: { customEvents: value } }, async (card) => {
            assert.deepEqual((await eventView(card.page)).children, [row('Trip', 17, 0), 'divider', row('Exam', 40, 1)]);
            assert.deepEqual(await card.storage(), { customEvents: value });
        });
    });

    test('removing passed entries keeps the unusable items in place', async () => {
        const value = JSON.stringify([entry('Old', '2026-01-01'), 'junk', entry('Trip', '2027-01-10'), { note: 1 }]);
        await withCard({ storage: { customEvents: value } }, async (card) => {
            assert.deepEqual(await card.storage(), { customEvents: JSON.stringify(['junk', entry('Trip', '2027-01-10'), { note: 1 }]) });
        });
    });

    const legacyUnusable = ['garbage', '[{"name":"Trip","date":"2027-01-10"}]', '{"name":"Trip","date":"Jan 10"}'];
    for (const value of legacyUnusable) {
        test(`an unusable older entry ${value} stays where it is`, async () => {
            await withCard({ storage: { customEvent: value } }, async (card) => {
                assert.deepEqual((await eventView(card.page)).children, []);
                assert.deepEqual(await card.storage(), { customEvent: value });
            });
        });
    }

    // Save over a stored value that is no list keeps that value as the list's first item.
    const kept = [
        ['{not json', '"{not json"'],
        ['{"a":1}', '{"a":1}'],
        ['null', 'null'],
    ];
    for (const [value, item] of kept) {
        test(`Save over ${value} loses nothing`, async () => {
            await withCard({ storage: { customEvents: value } }, async (card) => {
                await addEvent(card.page, 'Trip', '12/25/2026');
                assert.deepEqual(await card.storage(), { customEvents: `[${item},{"name":"Trip","date":"2026-12-25"}]` });
                assert.deepEqual((await eventView(card.page)).children, [row('Trip', 1, 0)]);
            });
        });
    }

    test('Save and Delete keep unusable items in place', async () => {
        const value = JSON.stringify(['junk', entry('Trip', '2027-01-10'), 7, entry('Exam', '2027-02-02')]);
        await withCard({ storage: { customEvents: value } }, async (card) => {
            await card.page.click('.edit-event-btn >> nth=1');
            await card.page.fill('#event-name-input', 'Final exam');
            await card.page.click('#save-event-btn');
            assert.deepEqual(await card.storage(), {
                customEvents: JSON.stringify(['junk', entry('Trip', '2027-01-10'), 7, entry('Final exam', '2027-02-02')]),
            });
            await card.page.click('.edit-event-btn >> nth=0');
            await card.page.click('#delete-event-btn');
            assert.deepEqual(await card.storage(), { customEvents: JSON.stringify(['junk', 7, entry('Final exam', '2027-02-02')]) });
        });
    });
});

async function addEvent(page, name, date) {
    await page.click('#add-event-btn');
    await page.fill('#event-name-input', name);
    await page.fill('#event-date-input', date);
    await page.click('#save-event-btn');
}

// The open form: what lies right before it (the add row's id or a row's name) and its fields.
function formState(page) {
    return page.evaluate(() => {
        const previous = document.getElementById('event-input-container').previousElementSibling;
        return {
            after: previous.id || previous.querySelector('.label').textContent,
            name: document.getElementById('event-name-input').value,
            date: document.getElementById('event-date-input').value,
            picker: document.getElementById('event-date-picker').value,
            focused: document.activeElement.id,
            saveDisabled: document.getElementById('save-event-btn').disabled,
            editingIndex,
        };
    });
}

const resize = (isConcise) => ({ command: 'resize_window', args: { isConcise } });
const height = (value) => ({ command: 'set_height', args: { height: value } });

describe('editor', { concurrency: 4 }, () => {
    test('Add opens an empty form below the add row and Save appends', async () => {
        await withCard({ storage: stored([entry('Trip', '2027-01-10')]) }, async (card) => {
            const { page } = card;
            await card.clearCommands();
            await page.click('#add-event-btn');
            const opened = await formState(page);
            assert.deepEqual(opened, {
                after: 'add-event-link-container',
                name: '',
                date: '',
                picker: '',
                focused: 'event-name-input',
                saveDisabled: true,
                editingIndex: -1,
            });
            const view = await eventView(page);
            assert.deepEqual([view.form, view.addRow, view.deleteLink], ['flex', 'none', 'none']);
            assert.deepEqual(await card.commands(), [resize(false), height(495)]);

            await card.clearCommands();
            await page.fill('#event-name-input', '  Party  ');
            await page.fill('#event-date-input', ' 12/25/26 ');
            await page.click('#save-event-btn');
            assert.deepEqual(await card.storage(), {
                customEvents: '[{"name":"Trip","date":"2027-01-10"},{"name":"Party","date":"2026-12-25"}]',
            });
            const saved = await eventView(page);
            assert.deepEqual(saved.children, [row('Trip', 17, 0), 'divider', row('Party', 1, 1)]);
            assert.deepEqual([saved.form, saved.addRow], ['none', 'flex']);
            assert.deepEqual(await card.commands(), [resize(false), height(425)]);
        });
    });

    test('Save is enabled exactly for a name and a date from today on', async () => {
        const rows = [
            ['Trip', '12/25/2026', true],
            [' Trip ', ' 2026-12-25 ', true],
            ['Trip', '12/23/2026', true],
            ['Trip', '2026-12-23', true],
            ['Trip', '12/22/2026', false],
            ['', '12/25/2026', false],
            ['   ', '12/25/2026', false],
            ['Trip', '', false],
            ['Trip', '12/25', false],
            ['Trip', '2026-13-01', false],
            ['Trip', 'soon', false],
        ];
        await withCard({}, async ({ page }) => {
            await page.click('#add-event-btn');
            for (const [name, date, enabled] of rows) {
                await page.fill('#event-name-input', name);
                await page.fill('#event-date-input', date);
                assert.equal(await page.locator('#save-event-btn').isEnabled(), enabled, `${name} / ${date}`);
            }
        });
    });

    test('Edit opens the form below its row; Save replaces in place; Cancel keeps the fields', async () => {
        const entries = [entry('Trip', '2027-01-10'), entry('Party', '2026-12-05'), entry('Exam', '2027-02-02')];
        // Dated the 5th: seen from 1 December.
        await withCard({ time: new Date('2026-12-01T10:00:00Z'), storage: stored(entries) }, async (card) => {
            const { page } = card;
            await card.clearCommands();
            await page.click('.edit-event-btn >> nth=1');
            const opened = await formState(page);
            assert.deepEqual(opened, {
                after: 'Party',
                name: 'Party',
                date: '12/05/2026',
                picker: '2026-12-05',
                focused: 'event-name-input',
                saveDisabled: false,
                editingIndex: 1,
            });
            const view = await eventView(page);
            assert.deepEqual([view.form, view.addRow, view.deleteLink], ['flex', 'none', 'flex']);
            assert.deepEqual(await card.commands(), [resize(false), height(565)]);

            await card.clearCommands();
            await page.fill('#event-name-input', 'Birthday');
            await page.click('#cancel-event-btn');
            const cancelled = await page.evaluate(() => {
                const form = document.getElementById('event-input-container');
                return {
                    home: form.parentElement.className,
                    last: form.parentElement.lastElementChild === form,
                    name: document.getElementById('event-name-input').value,
                };
            });
            assert.deepEqual(cancelled, { home: 'custom-event-section', last: true, name: 'Birthday' });
            assert.equal((await eventView(page)).form, 'none');
            assert.deepEqual(await card.commands(), [resize(false), height(425)]);
            assert.deepEqual(await card.storage(), stored(entries));

            await page.click('.edit-event-btn >> nth=1');
            await page.fill('#event-name-input', 'Birthday');
            await page.fill('#event-date-input', '12/06/2026');
            await page.click('#save-event-btn');
            assert.deepEqual(await card.storage(), stored([entries[0], entry('Birthday', '2026-12-06'), entries[2]]));
        });
    });

    test('Edit while the form is open re-targets it; a stale Edit link is ignored', async () => {
        const entries = [entry('Trip', '2027-01-10'), entry('Exam', '2027-02-02')];
        await withCard({ storage: stored(entries) }, async (card) => {
            const { page } = card;
            await page.click('.edit-event-btn >> nth=0');
            await page.click('.edit-event-btn >> nth=1');
            assert.equal(await page.inputValue('#event-name-input'), 'Exam');
            assert.equal(await page.evaluate(() => editingIndex), 1);
            await page.click('#cancel-event-btn');

            await page.evaluate(() => {
                document.querySelectorAll('.edit-event-btn')[1].dataset.index = '5';
            });
            await card.clearCommands();
            await page.click('.edit-event-btn >> nth=1');
            assert.equal((await eventView(page)).form, 'none');
            assert.deepEqual(await card.commands(), []);
        });
    });

    test('deleting the only entry stores an empty list and shows the add row', async () => {
        await withCard({ storage: stored([entry('Trip', '2027-01-10')]) }, async (card) => {
            await card.page.click('.edit-event-btn');
            await card.clearCommands();
            await card.page.click('#delete-event-btn');
            assert.deepEqual(await card.storage(), { customEvents: '[]' });
            assert.deepEqual(await eventView(card.page), {
                children: [],
                list: 'none',
                divider: 'none',
                addRow: 'flex',
                form: 'none',
                deleteLink: 'flex',
            });
            assert.deepEqual(await card.commands(), [resize(false), height(345)]);
        });
    });

    test('an entry saved for today shows no row but counts', async () => {
        await withCard({}, async (card) => {
            await card.clearCommands();
            await addEvent(card.page, 'Now', '12/23/2026');
            assert.deepEqual(await card.storage(), stored([entry('Now', '2026-12-23')]));
            const view = await eventView(card.page);
            assert.deepEqual([view.children, view.list, view.divider, view.addRow], [[], 'block', 'block', 'flex']);
            assert.deepEqual((await card.commands()).slice(-2), [resize(false), height(390)]);
        });
    });

    test('three current entries hide the add row until one passes', async () => {
        const entries = [entry('Eve', '2026-12-24'), entry('Trip', '2027-01-10'), entry('Exam', '2027-02-02')];
        await withCard({ storage: stored(entries), paused: true }, async (card) => {
            assert.equal((await eventView(card.page)).addRow, 'none');
            // 24 December is today after 9 hours and has passed after 33.
            await card.page.clock.runFor(34 * 3600 * 1000);
            assert.equal((await eventView(card.page)).addRow, 'flex');
            assert.deepEqual(await card.storage(), stored(entries.slice(1)));
        });
    });

    test('the hourly re-draw moves an open form home without closing it', async () => {
        const entries = [entry('Trip', '2027-01-10'), entry('Exam', '2027-02-02')];
        await withCard({ storage: stored(entries), paused: true }, async (card) => {
            const { page } = card;
            await page.click('.edit-event-btn >> nth=0');
            await page.fill('#event-name-input', 'Typed');
            await page.clock.runFor(3600 * 1000);
            const state = await page.evaluate(() => {
                const form = document.getElementById('event-input-container');
                return {
                    home: form.parentElement.className,
                    display: form.style.display,
                    name: document.getElementById('event-name-input').value,
                };
            });
            assert.deepEqual(state, { home: 'custom-event-section', display: 'flex', name: 'Typed' });
        });
    });
});

describe('editing across a re-draw that removes passed entries', { concurrency: 4 }, () => {
    // Opened at 23:30 on the 23rd; the re-draw an hour later, on the 24th, removes
    // the entry dated the 23rd, which sits before the one being edited.
    const entries = [entry('Today', '2026-12-23'), entry('Boxing', '2026-12-26'), entry('Trip', '2027-01-10')];
    const options = { time: new Date('2026-12-23T23:30:00Z'), paused: true, storage: stored(entries) };

    async function editTripThenRedraw(page) {
        await page.click('.edit-event-btn >> nth=1');
        assert.equal(await page.inputValue('#event-name-input'), 'Trip');
        await page.clock.runFor(3600 * 1000);
    }

    test('Save replaces the entry that was opened', async () => {
        await withCard(options, async (card) => {
            await editTripThenRedraw(card.page);
            assert.deepEqual(await card.storage(), stored(entries.slice(1)));
            await card.page.fill('#event-name-input', 'Long trip');
            await card.page.click('#save-event-btn');
            assert.deepEqual(await card.storage(), stored([entries[1], entry('Long trip', '2027-01-10')]));
        });
    });

    test('Delete removes the entry that was opened', async () => {
        await withCard(options, async (card) => {
            await editTripThenRedraw(card.page);
            await card.page.click('#delete-event-btn');
            assert.deepEqual(await card.storage(), stored([entries[1]]));
        });
    });

    // Opened for "Eve", dated the 24th, which the first re-draw on the 25th removes.
    const passing = { ...options, storage: stored([entry('Eve', '2026-12-24'), entry('Trip', '2027-01-10')]) };

    async function editEveUntilItPasses(page) {
        await page.click('.edit-event-btn >> nth=0');
        assert.equal(await page.inputValue('#event-name-input'), 'Eve');
        await page.fill('#event-date-input', '12/31/2026');
        await page.clock.runFor(25 * 3600 * 1000);
    }

    test('an opened entry that has passed meanwhile is saved as a new one', async () => {
        await withCard(passing, async (card) => {
            await editEveUntilItPasses(card.page);
            assert.deepEqual(await card.storage(), stored([entry('Trip', '2027-01-10')]));
            await card.page.click('#save-event-btn');
            assert.deepEqual(await card.storage(), stored([entry('Trip', '2027-01-10'), entry('Eve', '2026-12-31')]));
        });
    });

    test('Delete of an opened entry that has passed meanwhile removes nothing else', async () => {
        await withCard(passing, async (card) => {
            await editEveUntilItPasses(card.page);
            await card.page.click('#delete-event-btn');
            assert.deepEqual(await card.storage(), stored([entry('Trip', '2027-01-10')]));
            assert.equal((await eventView(card.page)).form, 'none');
        });
    });
});

describe('date picker', { concurrency: 4 }, () => {
    function recordPickerOpening() {
        window.__pickerOpened = [];
        HTMLInputElement.prototype.showPicker = function showPicker() {
            window.__pickerOpened.push({ id: this.id, value: this.value });
        };
    }

    const picker = (page) =>
        page.evaluate(() => ({ value: document.getElementById('event-date-picker').value, opened: window.__pickerOpened }));

    test('the calendar glyph opens the picker at the typed date or month', async () => {
        const rows = [
            ['5', '2026-05-01'],
            ['5/10', '2026-05-01'],
            ['12/25/2026', '2026-12-25'],
            ['2027-03-04', '2027-03-04'],
            ['13', 'unchanged'],
            ['', 'unchanged'],
            ['May', 'unchanged'],
        ];
        await withCard({ initScripts: [recordPickerOpening] }, async ({ page }) => {
            await page.click('#add-event-btn');
            for (const [text, expected] of rows) {
                await page.evaluate(() => {
                    document.getElementById('event-date-picker').value = '2030-06-15';
                    window.__pickerOpened.length = 0;
                });
                await page.fill('#event-date-input', text);
                await page.click('#calendar-icon');
                const value = expected === 'unchanged' ? '2030-06-15' : expected;
                assert.deepEqual(await picker(page), { value, opened: [{ id: 'event-date-picker', value }] }, text);
            }
        });
    });

    test('without showPicker the picker is focused and clicked', async () => {
        const withoutShowPicker = () => {
            delete HTMLInputElement.prototype.showPicker;
        };
        await withCard({ initScripts: [withoutShowPicker] }, async ({ page }) => {
            await page.evaluate(() => {
                window.__pickerEvents = [];
                const element = document.getElementById('event-date-picker');
                for (const type of ['focus', 'click']) {
                    element.addEventListener(type, () => window.__pickerEvents.push(type));
                }
            });
            await page.click('#add-event-btn');
            await page.click('#calendar-icon');
            assert.deepEqual(await page.evaluate(() => window.__pickerEvents), ['focus', 'click']);
        });
    });

    test('a chosen date fills the text field and enables Save', async () => {
        await withCard({}, async ({ page }) => {
            await page.click('#add-event-btn');
            await page.fill('#event-name-input', 'Trip');
            const choose = (value) =>
                page.evaluate((value) => {
                    const element = document.getElementById('event-date-picker');
                    element.value = value;
                    element.dispatchEvent(new Event('change', { bubbles: true }));
                }, value);
            await choose('2026-12-25');
            assert.equal(await page.inputValue('#event-date-input'), '12/25/2026');
            assert.equal(await page.locator('#save-event-btn').isEnabled(), true);
            await choose('');
            assert.equal(await page.inputValue('#event-date-input'), '12/25/2026');
        });
    });

    test('closeDatePicker: on focus of the date field and on presses outside its row', async () => {
        await withCard({ paused: true }, async ({ page }) => {
            const type = () => page.evaluate(() => document.getElementById('event-date-picker').type);
            await page.click('#main-header');
            assert.equal(await type(), 'date', 'form closed: presses change nothing');

            await page.click('#add-event-btn');
            // The press on Add came before the form was open.
            assert.equal(await type(), 'date');
            const rows = [
                ['#event-name-input', 'text'],
                ['#main-header', 'text'],
                ['#calendar-icon', 'date'],
                ['#event-date-input', 'text'],
            ];
            for (const [target, expected] of rows) {
                await page.clock.runFor(10);
                assert.equal(await type(), 'date');
                await page.dispatchEvent(target, 'pointerdown', { button: 0 });
                if (target === '#event-date-input') {
                    await page.focus('#event-name-input');
                    await page.focus(target);
                }
                assert.equal(await type(), expected, target);
            }
            await page.clock.runFor(9);
            assert.equal(await type(), 'text');
            await page.clock.runFor(1);
            assert.equal(await type(), 'date');

            // Two calls inside the delay still hand back the picker's own type.
            await page.evaluate(() => {
                closeDatePicker();
                closeDatePicker();
            });
            await page.clock.runFor(20);
            assert.equal(await type(), 'date');
        });
    });
});
