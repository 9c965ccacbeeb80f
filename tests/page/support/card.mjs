// Runs the card page in real Chromium: a loopback server for the page's files (app/ and the
// font the page ships with), every other request refused, a recording stand-in for the shell's
// bridge, and a controllable clock and time zone.
import { readFile, mkdir } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const appFolder = path.resolve(here, '../../../app');
// The build embeds these files under /fonts/ beside the page's own.
const fontFolder = path.resolve(here, '../../../third_party/fonts/node_modules/@fontsource-variable/crimson-pro/files');
export const pageFonts = ['crimson-pro-latin-wght-normal.woff2', 'crimson-pro-latin-wght-italic.woff2'];

const contentTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.woff2': 'font/woff2',
};

// The file a request path names, or null.
function pageFile(name) {
    const font = name.match(/^\/fonts\/([^/]+)$/);
    if (font) {
        return pageFonts.includes(font[1]) ? path.join(fontFolder, font[1]) : null;
    }
    const file = path.join(appFolder, path.normalize(name === '/' ? '/index.html' : name));
    return file.startsWith(appFolder + path.sep) ? file : null;
}

// Serves the page's files: app/, and the page's fonts under /fonts/.
export async function startServer() {
    const server = createServer(async (request, response) => {
        const name = new URL(request.url, 'http://127.0.0.1').pathname;
        if (name === '/favicon.ico') {
            response.writeHead(204);
            response.end();
            return;
        }
        const file = pageFile(name);
        if (file === null) {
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

// The page needs nothing beyond its own files: every request is recorded, and those that go
// anywhere else are refused.
async function routeRequests(context, origin, ownRequests, outsideRequests) {
    await context.route('**/*', async (route) => {
        const url = new URL(route.request().url());
        if (url.origin === origin) {
            ownRequests.push(url.pathname);
            return route.continue();
        }
        outsideRequests.push(url.href);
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
    const ownRequests = [];
    const outsideRequests = [];
    await routeRequests(context, server.origin, ownRequests, outsideRequests);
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
        ownRequests,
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
