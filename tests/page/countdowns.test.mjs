// The year and season countdowns: the table of moments, daylight-saving steps and the
// hourly re-draw across midnight.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useSession } from './support/card.mjs';

const session = useSession();

function shown(page) {
    return page.evaluate(() => ({
        weeks: document.getElementById('weeks-left').textContent,
        label: document.getElementById('season-label').textContent,
        season: document.getElementById('season-countdown').innerHTML,
        year: document.getElementById('year-countdown').innerHTML,
    }));
}

const days = (count) => `<b>${count} ${count === 1 ? 'day' : 'days'}</b>`;

// Draws the card at a fixed moment.
async function drawAt(page, moment) {
    await page.clock.setFixedTime(moment);
    await page.evaluate(() => updateDisplay());
    return shown(page);
}

describe('countdown table', () => {
    // UTC has no daylight-saving change: [local moment, season, season count, year count, weeks]
    const rows = [
        ['2026-01-01T00:00:00', 'Winter', 59, 365, 52],
        ['2028-01-01T00:00:00', 'Winter', 60, 366, 52],
        ['2028-02-29T12:00:00', 'Winter', 1, 307, 43],
        ['2026-03-01T00:00:00', 'Spring', 92, 306, 43],
        ['2026-06-01T00:00:00', 'Summer', 92, 214, 30],
        ['2026-09-01T00:00:00', 'Autumn', 91, 122, 17],
        ['2026-11-30T18:00:00', 'Autumn', 1, 32, 4],
        ['2026-12-01T00:00:00', 'Winter', 90, 31, 4],
        ['2027-12-01T00:00:00', 'Winter', 91, 31, 4],
        ['2026-12-19T00:00:00', 'Winter', 72, 13, 1],
        ['2026-12-24T12:00:00', 'Winter', 67, 8, 1],
        ['2026-12-25T23:59:58', 'Winter', 66, 7, 1],
        ['2026-12-25T23:59:59', 'Winter', 65, 6, 0],
        ['2026-12-31T00:00:00', 'Winter', 60, 1, 0],
        ['2026-12-31T12:00:00', 'Winter', 60, 1, 0],
        ['2026-12-31T23:59:59.500', 'Winter', 59, 0, 0],
        ['2026-05-31T23:59:58', 'Spring', 1, 215, 30],
        ['2026-05-31T23:59:59.500', 'Spring', 0, 214, 30],
        ['2027-02-28T12:00:00', 'Winter', 1, 307, 43],
    ];

    test('every row, drawn at start-up and by updateDisplay', async () => {
        const card = await session.open({ time: new Date(rows[0][0] + 'Z'), timezoneId: 'UTC' });
        try {
            assert.deepEqual(await shown(card.page), { weeks: '52', label: 'Winter Ends', season: days(59), year: days(365) });
            for (const [moment, name, season, year, weeks] of rows) {
                const expected = { weeks: String(weeks), label: `${name} Ends`, season: days(season), year: days(year) };
                assert.deepEqual(await drawAt(card.page, new Date(moment + 'Z')), expected, moment);
                const direct = await card.page.evaluate(() => [getCurrentSeasonInfo(), getDaysRemainingInYear()]);
                assert.deepEqual(direct, [{ name, daysLeft: season }, year], moment);
            }
        } finally {
            await card.close();
        }
    });
});

describe('daylight saving', { concurrency: 2 }, () => {
    // Moments with their offset; counts divide elapsed time by a fixed day.
    const zones = {
        'America/New_York': [
            // A shortened day (8 March) lies ahead: the count steps down at 22:59:59.
            ['2026-03-01T22:59:58-05:00', 'Spring', 92, 306],
            ['2026-03-01T22:59:59-05:00', 'Spring', 91, 306],
            // Past the shortened day the season steps at 23:59:59 again, while the
            // year's lengthened day still lies ahead.
            ['2026-03-08T23:59:58-04:00', 'Spring', 85, 299],
            ['2026-03-08T23:59:59-04:00', 'Spring', 84, 299],
            ['2026-03-09T00:59:59-04:00', 'Spring', 84, 298],
            // A lengthened day (1 November) lies ahead: one higher until 00:59:58.
            ['2026-09-01T00:00:00-04:00', 'Autumn', 92, 123],
            ['2026-09-01T00:59:58-04:00', 'Autumn', 92, 123],
            ['2026-09-01T00:59:59-04:00', 'Autumn', 91, 122],
        ],
        'Europe/Berlin': [
            ['2026-03-01T22:59:58+01:00', 'Spring', 92, 306],
            ['2026-03-01T22:59:59+01:00', 'Spring', 91, 306],
            ['2026-10-01T00:30:00+02:00', 'Autumn', 62, 93],
            ['2026-10-01T00:59:59+02:00', 'Autumn', 61, 92],
            ['2026-10-26T00:00:00+01:00', 'Autumn', 36, 67],
        ],
    };
    for (const [timezoneId, rows] of Object.entries(zones)) {
        test(timezoneId, async () => {
            const card = await session.open({ time: new Date(rows[0][0]), timezoneId });
            try {
                for (const [moment, name, season, year] of rows) {
                    const drawn = await drawAt(card.page, new Date(moment));
                    assert.deepEqual([drawn.label, drawn.season, drawn.year], [`${name} Ends`, days(season), days(year)], moment);
                }
            } finally {
                await card.close();
            }
        });
    }
});

describe('hourly re-draw', () => {
    test('counts change at the first tick after midnight, not at midnight', async () => {
        // Loaded at 23:30 local on 23 December 2026, with an event dated the 24th.
        const card = await session.open({
            time: new Date('2026-12-23T23:30:00+01:00'),
            paused: true,
            timezoneId: 'Europe/Berlin',
            storage: { customEvents: JSON.stringify([{ name: 'Eve', date: '2026-12-24' }]) },
        });
        try {
            const { page } = card;
            const rowsShown = () => page.locator('#events-container .metric-row').count();
            assert.equal((await shown(page)).year, days(9));
            assert.equal(await rowsShown(), 1);
            await card.clearCommands();

            await page.clock.runFor(31 * 60 * 1000);
            assert.equal(await page.evaluate(() => new Date().getDate()), 24);
            assert.equal((await shown(page)).year, days(9));
            assert.equal(await rowsShown(), 1);

            await page.clock.runFor(29 * 60 * 1000);
            assert.equal((await shown(page)).year, days(8));
            // Dated today: no row, still stored and still listed.
            assert.equal(await rowsShown(), 0);
            assert.equal(await page.evaluate(() => document.getElementById('events-container').style.display), 'block');
            assert.deepEqual(JSON.parse((await card.storage()).customEvents), [{ name: 'Eve', date: '2026-12-24' }]);

            // The first tick on the 25th removes it; the window height is not sent again.
            await page.clock.runFor(24 * 60 * 60 * 1000);
            assert.equal((await card.storage()).customEvents, '[]');
            assert.equal(await page.evaluate(() => document.getElementById('events-container').style.display), 'none');
            assert.deepEqual(await card.commands(), []);
        } finally {
            await card.close();
        }
    });
});
