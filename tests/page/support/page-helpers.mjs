// Small readers of the page's layout and styles.

export function styleOf(page, selector, property) {
    return page.evaluate(
        ([selector, property]) => {
            const element = document.querySelector(selector);
            if (element === null) {
                throw new Error(`no element ${selector}`);
            }
            return getComputedStyle(element).getPropertyValue(property);
        },
        [selector, property]
    );
}

export function box(page, selector) {
    return page.evaluate((selector) => {
        const rect = document.querySelector(selector).getBoundingClientRect();
        return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
    }, selector);
}

// Waits, within a time-out, for a style that a transition is still animating.
export async function waitForStyle(page, selector, property, expected, timeout = 15000) {
    try {
        await page.waitForFunction(
            ([selector, property, expected]) =>
                getComputedStyle(document.querySelector(selector)).getPropertyValue(property) === expected,
            [selector, property, expected],
            { timeout }
        );
    } catch {
        const actual = await styleOf(page, selector, property);
        throw new Error(`${selector} ${property}: expected ${expected}, found ${actual}`);
    }
}

// The RGBA values of one pixel of a PNG screenshot, decoded by the browser itself.
export function pixelAt(page, png, x, y) {
    return page.evaluate(
        async ([base64, x, y]) => {
            const bytes = Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
            const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
            const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
            const context = canvas.getContext('2d');
            context.drawImage(bitmap, 0, 0);
            return [...context.getImageData(x, y, 1, 1).data];
        },
        [png.toString('base64'), x, y]
    );
}
