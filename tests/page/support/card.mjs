// Runs the card page in real Chromium: a loopback server for app/, the web-font hosts
// answered from a local copy of the font, a recording stand-in for the shell's bridge,
// and a controllable clock and time zone.
import { readFile, mkdir } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const appFolder = path.resolve(here, '../../../app');
const fontFolder = path.resolve(here, '../node_modules/@fontsource/crimson-pro');

export const fontSheetHost = 'https://fonts.googleapis.com';
export const fontFileHost = 'https://fonts.gstatic.com';
const fontFilePath = '/s/crimsonpro/local/';

const contentTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
};

// Serves the page's files from app/.
export async function startServer() {
    const server = createServer(async (request, response) => {
        const name = new URL(request.url, 'http://127.0.0.1').pathname;
        if (name === '/favicon.ico') {
            response.writeHead(204);
            response.end();
            return;
        }
        const file = path.join(appFolder, path.normalize(name === '/' ? '/index.html' : name));
        if (!file.startsWith(appFolder + path.sep)) {
            response.writeHead(404);
            response.end();
            return;
        }
        try {
            const body = await readFile(file);
            response.writeHead(200, { 'content-type': contentTypes[path.extname(file)] ?? 'application/octet-stream' });
            response.end(body);
        } catch {
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', resolve);
    });
    const { port } = server.address();
    return {
        origin: `http://127.0.0.1:${port}`,
        close: () => new Promise((resolve) => server.close(resolve)),
    };
}

export async function launchBrowser() {
    return chromium.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        timeout: 60000,
        args: [
            '--no-sandbox',
            '--disable-gpu',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--no-first-run',
            '--disable-quic',
        ],
    });
}

let fontSheet;

// The css2 answer for every weight from 200 to 900, upright and italic, with the
// font files pointed at the font-file host.
async function fontSheetText() {
    if (fontSheet === undefined) {
        const parts = [];
        for (let weight = 200; weight <= 900; weight += 100) {
            for (const style of ['', '-italic']) {
                const css = await readFile(path.join(fontFolder, `${weight}${style}.css`), 'utf8');
                parts.push(css.replaceAll('./files/', fontFileHost + fontFilePath));
            }
        }
        fontSheet = parts.join('\n');
    }
    return fontSheet;
}

async function routeOutsideRequests(context, origin, outsideRequests) {
    await context.route('**/*', async (route) => {
        const url = new URL(route.request().url());
        if (url.origin === origin) {
            return route.continue();
        }
        outsideRequests.push(url.href);
        if (url.origin === fontSheetHost && url.pathname === '/css2') {
            return route.fulfill({
                status: 200,
                contentType: 'text/css; charset=utf-8',
                headers: { 'access-control-allow-origin': '*' },
                body: await fontSheetText(),
            });
        }
        if (url.origin === fontFileHost && url.pathname.startsWith(fontFilePath)) {
            const name = path.basename(url.pathname);
            try {
                const body = await readFile(path.join(fontFolder, 'files', name));
                return route.fulfill({
                    status: 200,
                    contentType: name.endsWith('.woff2') ? 'font/woff2' : 'font/woff',
                    headers: { 'access-control-allow-origin': '*' },
                    body,
                });
            } catch {
                return route.fulfill({ status: 404, body: '' });
            }
        }
        // Nothing may leave the machine.
        return route.abort('blockedbyclient');
    });
}

// The shell injects its bridge before the page's scripts run; this stand-in records
// every command and answers null, or rejects while told to.
function installBridge({ bridge }) {
    window.__commands = [];
    window.__rejectCommands = bridge === 'reject';
    if (bridge === 'absent') {
        return;
    }
    window.nativeHost = {
        core: {
            invoke(command, args) {
                window.__commands.push({ command, args: JSON.parse(JSON.stringify(args)) });
                window.__windowCommand(command, args);
                return window.__rejectCommands ? Promise.reject('refused by the test') : Promise.resolve(null);
            },
        },
    };
}

// Opens the card. `time` (a Date or text) installs the fake clock at that moment
// before the page loads; `storage` is written to local storage first.
export async function openCard(browser, server, options = {}) {
    const {
        timezoneId = 'UTC',
        storage = {},
        bridge = 'record',
        time,
        paused = false,
        initScripts = [],
        viewport = { width: 350, height: 345 },
    } = options;
    const context = await browser.newContext({ timezoneId, viewport, locale: 'en-US' });
    const outsideRequests = [];
    await routeOutsideRequests(context, server.origin, outsideRequests);
    const page = await context.newPage();
    const consoleMessages = [];
    page.on('console', (message) => consoleMessages.push({ type: message.type(), text: message.text() }));
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(String(error)));
    if (time !== undefined && paused) {
        // The clock can only be paused ahead of itself.
        await page.clock.install({ time: new Date(new Date(time).getTime() - 60000) });
        await page.clock.pauseAt(time);
    } else if (time !== undefined) {
        await page.clock.install({ time });
    }
    // The window follows the size commands as the shell's window would.
    const windowSize = { ...viewport };
    let resizing = Promise.resolve();
    await page.exposeFunction('__windowCommand', (command, args) => {
        if (command === 'resize_window') {
            Object.assign(windowSize, args.isConcise ? { width: 320, height: 200 } : { width: 350, height: 420 });
        } else if (command === 'set_height') {
            windowSize.height = args.height;
        } else {
            return;
        }
        const size = { ...windowSize };
        resizing = resizing.then(() => page.setViewportSize(size)).catch(() => {});
    });
    await page.addInitScript(installBridge, { bridge });
    for (const script of initScripts) {
        await page.addInitScript(script);
    }
    // Storage is written before the page's scripts run, once per tab, so a reload
    // finds what the page itself stored.
    await page.addInitScript((entries) => {
        if (sessionStorage.getItem('solvane-test-seeded') === null) {
            sessionStorage.setItem('solvane-test-seeded', 'yes');
            for (const [key, value] of Object.entries(entries)) {
                localStorage.setItem(key, value);
            }
        }
    }, storage);
    await page.goto(server.origin + '/index.html', { waitUntil: 'load' });
    const settle = async () => {
        // Binding calls made before this round trip have reached the test by its end.
        await page.evaluate(() => 0);
        await resizing;
    };
    await settle();
    return {
        settle,
        windowSize: () => ({ ...windowSize }),
        context,
        page,
        consoleMessages,
        pageErrors,
        outsideRequests,
        waitForConsole: (count) => waitUntil(() => consoleMessages.length >= count, `${count} console messages`),
        commands: () => page.evaluate(() => window.__commands.slice()),
        clearCommands: () => page.evaluate(() => { window.__commands.length = 0; }),
        storage: () => page.evaluate(() => Object.fromEntries(Object.keys(localStorage).sort().map((key) => [key, localStorage.getItem(key)]))),
        close: () => context.close(),
    };
}

// Polls a condition of the test's own records, within a time-out.
export async function waitUntil(condition, what, timeout = 15000) {
    const deadline = Date.now() + timeout;
    while (!condition()) {
        if (Date.now() > deadline) {
            throw new Error(`timed out waiting for ${what}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
}

// Shared set-up of a test file: one browser and one server, closed at the end.
export async function startSession() {
    const server = await startServer();
    const browser = await launchBrowser();
    return {
        server,
        browser,
        open: (options) => openCard(browser, server, options),
        close: async () => {
            await browser.close();
            await server.close();
        },
    };
}

// A test file's session: started before its first test and closed after its last.
export function useSession() {
    const handle = {};
    before(async () => {
        Object.assign(handle, await startSession());
    });
    after(async () => {
        await handle.close?.();
    });
    return handle;
}

export async function artifactsFolder() {
    const folder = process.env.SOLVANE_PAGE_ARTIFACTS ?? path.resolve(here, '../../../build/tests/page/artifacts');
    await mkdir(folder, { recursive: true });
    return folder;
}
