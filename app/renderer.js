'use strict';

// ---------------------------------------------------------------------------
// Bridge

// Outside the shell there is no bridge; every command is then skipped silently.
const nativeCore = window.nativeHost?.core;
const invoke = typeof nativeCore?.invoke === 'function' ? nativeCore.invoke.bind(nativeCore) : undefined;

// Sends one command and never waits for it; a failure is only logged.
function sendCommand(command, args = {}) {
    if (!invoke) {
        return;
    }
    let reply;
    try {
        reply = invoke(command, args);
    } catch (error) {
        logCommandFailure(command, error);
        return;
    }
    Promise.resolve(reply).catch((error) => logCommandFailure(command, error));
}

function logCommandFailure(command, error) {
    console.error('Solvane: command failed: ' + command, error);
}

// ---------------------------------------------------------------------------
// Elements

const card = document.querySelector('.widget-container');
const customEventSection = document.querySelector('.custom-event-section');
const closeButton = document.getElementById('close-btn');
const themeToggleButton = document.getElementById('theme-toggle-btn');
const pinButton = document.getElementById('pin-btn');
const pinHint = document.getElementById('pin-hint');
const transparencyButton = document.getElementById('transparency-btn');
const sizeButton = document.getElementById('size-btn');
const addEventButton = document.getElementById('add-event-btn');
const cancelEventButton = document.getElementById('cancel-event-btn');
const saveEventButton = document.getElementById('save-event-btn');
const deleteEventButton = document.getElementById('delete-event-btn');
const eventsContainer = document.getElementById('events-container');
const addEventLinkContainer = document.getElementById('add-event-link-container');
const eventInputContainer = document.getElementById('event-input-container');
const eventNameInput = document.getElementById('event-name-input');
const eventDateInput = document.getElementById('event-date-input');
const eventDatePicker = document.getElementById('event-date-picker');
const calendarIcon = document.getElementById('calendar-icon');
const weeksLeft = document.getElementById('weeks-left');
const seasonLabel = document.getElementById('season-label');
const seasonCountdown = document.getElementById('season-countdown');
const yearCountdown = document.getElementById('year-countdown');
const metricsDivider = document.getElementById('metrics-divider');

// ---------------------------------------------------------------------------
// Dates and the clock

const millisecondsPerDay = 86400000;
const redrawPeriod = 3600000;
const pinHintDuration = 3000;
const datePickerResetDelay = 10;

function twoDigits(number) {
    return String(number).padStart(2, '0');
}

// A local calendar date, carrying overflow as the calendar does. setFullYear keeps
// years below 100 as they are, which the Date constructor would move to the 1900s.
function localMidnight(year, monthIndex, day) {
    const date = new Date(2000, 0, 1);
    date.setFullYear(year, monthIndex, day);
    return date;
}

function formatDate(date) {
    return String(date.getFullYear()).padStart(4, '0') + '-' + twoDigits(date.getMonth() + 1) + '-' + twoDigits(date.getDate());
}

function startOfToday() {
    const now = new Date();
    return new Date(now.getFullYear(), now.getMonth(), now.getDate());
}

// True for "YYYY-MM-DD" with month 01 to 12 and day 01 to 31; a day beyond the
// month's end is allowed and counts as a day of the next month.
function isStoredDateText(text) {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) {
        return false;
    }
    const month = Number(text.slice(5, 7));
    const day = Number(text.slice(8, 10));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Local midnight at the start of a stored "YYYY-MM-DD" day.
function dateMoment(text) {
    return localMidnight(Number(text.slice(0, 4)), Number(text.slice(5, 7)) - 1, Number(text.slice(8, 10)));
}

function isCurrentDate(text) {
    return dateMoment(text).getTime() >= startOfToday().getTime();
}

// "YYYY-MM-DD" to "MM/DD/YYYY", parts as written.
function toTypedDate(text) {
    const [year, month, day] = text.split('-');
    return month + '/' + day + '/' + year;
}

function parseDate(text) {
    if (text === '') {
        return null;
    }
    if (/^\d{4}-\d{2}-\d{2}$/.test(text)) {
        return isStoredDateText(text) ? text : null;
    }
    const parts = text.split('/');
    if (parts.length !== 3) {
        return null;
    }
    const month = parseInt(parts[0], 10);
    const day = parseInt(parts[1], 10);
    let year = parseInt(parts[2], 10);
    if (Number.isNaN(month) || Number.isNaN(day) || Number.isNaN(year)) {
        return null;
    }
    if (year < 100) {
        year += 2000;
    }
    const date = localMidnight(year, month - 1, day);
    // A year that needs more than four digits cannot be stored as "YYYY-MM-DD".
    if (Number.isNaN(date.getTime()) || date.getFullYear() < 0 || date.getFullYear() > 9999) {
        return null;
    }
    return formatDate(date);
}

function getDaysRemainingInYear() {
    const now = new Date();
    const yearEnd = new Date(now.getFullYear(), 11, 31, 23, 59, 59);
    return Math.max(0, Math.ceil((yearEnd - now) / millisecondsPerDay));
}

function isLeapYear(year) {
    return localMidnight(year, 1, 29).getMonth() === 1;
}

function endOfFebruary(year) {
    return new Date(year, 1, isLeapYear(year) ? 29 : 28, 23, 59, 59);
}

function getCurrentSeasonInfo() {
    const now = new Date();
    const year = now.getFullYear();
    const month = now.getMonth();
    let name;
    let end;
    if (month >= 2 && month <= 4) {
        name = 'Spring';
        end = new Date(year, 4, 31, 23, 59, 59);
    } else if (month >= 5 && month <= 7) {
        name = 'Summer';
        end = new Date(year, 7, 31, 23, 59, 59);
    } else if (month >= 8 && month <= 10) {
        name = 'Autumn';
        end = new Date(year, 10, 30, 23, 59, 59);
    } else if (month === 11) {
        name = 'Winter';
        end = endOfFebruary(year + 1);
    } else {
        name = 'Winter';
        end = endOfFebruary(year);
    }
    return { name, daysLeft: Math.max(0, Math.ceil((end - now) / millisecondsPerDay)) };
}

// ---------------------------------------------------------------------------
// Stored custom events
//
// Storage may hold values this page did not write. Unusable parts are never shown,
// and never dropped by a write either: a write keeps every stored item it does not
// mean to change, so nothing the user stored is lost.

function isEventEntry(item) {
    return (
        item !== null &&
        typeof item === 'object' &&
        !Array.isArray(item) &&
        typeof item.name === 'string' &&
        typeof item.date === 'string' &&
        isStoredDateText(item.date)
    );
}

function parseJson(text) {
    try {
        return { ok: true, value: JSON.parse(text) };
    } catch {
        return { ok: false, value: undefined };
    }
}

function writeStoredItems(items) {
    localStorage.setItem('customEvents', JSON.stringify(items));
}

// The stored list as { items, entries, unreadable }: `items` is the stored array as
// it is (null when there is none), `entries` its usable entries with their position
// (`slot`) in `items`, and `unreadable` a stored text that is not such an array.
function readStoredEvents() {
    const text = localStorage.getItem('customEvents');
    if (text) {
        const parsed = parseJson(text);
        if (!parsed.ok || !Array.isArray(parsed.value)) {
            return { items: null, entries: [], unreadable: parsed.ok ? { value: parsed.value } : { value: text } };
        }
        const entries = [];
        parsed.value.forEach((item, slot) => {
            if (isEventEntry(item)) {
                entries.push({ name: item.name, date: item.date, slot });
            }
        });
        return { items: parsed.value, entries, unreadable: null };
    }
    const legacyText = localStorage.getItem('customEvent');
    if (legacyText) {
        // The older single entry moves over only when it is usable; anything else
        // stays where it is rather than being thrown away.
        const parsed = parseJson(legacyText);
        if (parsed.ok && isEventEntry(parsed.value)) {
            const items = [{ name: parsed.value.name, date: parsed.value.date }];
            writeStoredItems(items);
            localStorage.removeItem('customEvent');
            return { items, entries: [{ name: items[0].name, date: items[0].date, slot: 0 }], unreadable: null };
        }
    }
    return { items: null, entries: [], unreadable: null };
}

// The array a write starts from; an unreadable stored value is kept inside it.
function itemsForWriting(stored) {
    if (stored.items) {
        return stored.items.slice();
    }
    return stored.unreadable ? [stored.unreadable.value] : [];
}

function getCustomEvents() {
    return readStoredEvents().entries.map((entry) => ({ name: entry.name, date: entry.date }));
}

function countCurrentEvents(entries) {
    return entries.filter((entry) => isCurrentDate(entry.date)).length;
}

// ---------------------------------------------------------------------------
// View settings and window size

let hintTimeout = null;

function showPinHint() {
    if (hintTimeout !== null) {
        clearTimeout(hintTimeout);
    }
    pinHint.classList.add('show');
    hintTimeout = setTimeout(() => {
        pinHint.classList.remove('show');
        hintTimeout = null;
    }, pinHintDuration);
}

function isFormOpen() {
    return eventInputContainer.style.display === 'flex';
}

function updateWindowHeight() {
    const concise = document.body.classList.contains('concise-mode');
    const count = countCurrentEvents(getCustomEvents());
    if (concise) {
        sendCommand('resize_window', { isConcise: true });
        sendCommand('set_height', { height: 135 + 30 * count });
        return;
    }
    sendCommand('resize_window', { isConcise: false });
    if (isFormOpen()) {
        sendCommand('set_height', { height: 460 + 35 * count });
        return;
    }
    const eventsHeight = count > 0 ? 35 * count + 10 : 0;
    const addRowHeight = count < 3 ? 35 : 0;
    sendCommand('set_height', { height: 310 + eventsHeight + addRowHeight });
}

const dragExclusions = [
    'button',
    'input',
    'select',
    'textarea',
    'a',
    '.icon-btn',
    '.control-btn',
    '.action-link',
    '.delete-link',
    '.calendar-icon',
].join(', ');

function startDragFromPress(event) {
    if (event.button !== 0) {
        return;
    }
    if (event.target instanceof Element && event.target.closest(dragExclusions)) {
        return;
    }
    sendCommand('start_drag');
}

function toggleTheme() {
    const dark = document.body.classList.toggle('dark-mode');
    localStorage.setItem('theme', dark ? 'dark' : 'light');
}

function togglePinned() {
    const pinned = pinButton.classList.toggle('pinned');
    localStorage.setItem('isPinned', String(pinned));
    sendCommand('toggle_always_on_top', { isPinned: pinned });
    if (pinned) {
        showPinHint();
    }
}

function toggleTransparency() {
    transparencyButton.classList.toggle('active');
    const transparent = card.classList.toggle('transparent-mode');
    localStorage.setItem('isTransparent', String(transparent));
}

function toggleConcise() {
    const concise = document.body.classList.toggle('concise-mode');
    localStorage.setItem('isConcise', String(concise));
    updateDisplay();
    updateWindowHeight();
}

// ---------------------------------------------------------------------------
// Countdowns

function writeCount(element, count) {
    const bold = document.createElement('b');
    bold.textContent = count + ' ' + (count === 1 ? 'day' : 'days');
    element.replaceChildren(bold);
}

function updateDisplay() {
    const seasonInfo = getCurrentSeasonInfo();
    const daysLeft = getDaysRemainingInYear();
    weeksLeft.textContent = String(Math.floor(daysLeft / 7));
    seasonLabel.textContent = seasonInfo.name + ' Ends';
    writeCount(seasonCountdown, seasonInfo.daysLeft);
    writeCount(yearCountdown, daysLeft);
    renderCustomEvents();
}

// ---------------------------------------------------------------------------
// Custom events: editor and rows

let editingIndex = -1;
// The entry opened for editing, by content and stored position: the position moves
// when a re-draw removes passed entries before it while the form is open.
let editingTarget = null;

function buildEventRow(entry, index, days) {
    const row = document.createElement('div');
    row.className = 'metric-row';
    const label = document.createElement('div');
    label.className = 'label';
    label.textContent = entry.name;
    const group = document.createElement('div');
    group.className = 'value-group';
    const value = document.createElement('span');
    value.className = days === 1 ? 'value critical' : 'value';
    const bold = document.createElement('b');
    bold.textContent = days + ' ' + (days === 1 ? 'day' : 'days');
    value.appendChild(bold);
    const edit = document.createElement('span');
    edit.className = 'action-link edit-event-btn';
    edit.dataset.index = String(index);
    edit.textContent = 'Edit';
    group.append(value, edit);
    row.append(label, group);
    return row;
}

function divider() {
    const element = document.createElement('div');
    element.className = 'divider';
    return element;
}

// Removes the given stored positions, keeping every other stored item as it is.
function removeStoredSlots(stored, slots) {
    const removed = new Set(slots);
    writeStoredItems(stored.items.filter((item, slot) => !removed.has(slot)));
    if (editingTarget !== null) {
        if (removed.has(editingTarget.slot)) {
            editingTarget = null;
        } else {
            editingTarget.slot -= slots.filter((slot) => slot < editingTarget.slot).length;
        }
    }
}

function renderCustomEvents() {
    const stored = readStoredEvents();
    const entries = stored.entries;
    if (eventInputContainer.parentElement !== customEventSection) {
        customEventSection.appendChild(eventInputContainer);
    }
    eventsContainer.replaceChildren();
    if (entries.length > 0) {
        const now = Date.now();
        entries.forEach((entry, index) => {
            const difference = dateMoment(entry.date).getTime() - now;
            if (difference > 0) {
                if (index > 0) {
                    eventsContainer.appendChild(divider());
                }
                eventsContainer.appendChild(buildEventRow(entry, index, Math.floor(difference / millisecondsPerDay)));
            }
        });
        const passed = entries.filter((entry) => !isCurrentDate(entry.date)).map((entry) => entry.slot);
        if (passed.length > 0) {
            removeStoredSlots(stored, passed);
            updateDisplay();
            return;
        }
        eventsContainer.style.display = 'block';
        metricsDivider.style.display = 'block';
    } else {
        eventsContainer.style.display = 'none';
        metricsDivider.style.display = 'none';
    }
    if (countCurrentEvents(entries) >= 3) {
        addEventLinkContainer.style.display = 'none';
    } else if (!isFormOpen()) {
        addEventLinkContainer.style.display = 'flex';
    }
}

function checkInputs() {
    const name = eventNameInput.value.trim();
    const date = parseDate(eventDateInput.value.trim());
    saveEventButton.disabled = !(name !== '' && date !== null && isCurrentDate(date));
}

function openForm(after, editing) {
    after.after(eventInputContainer);
    addEventLinkContainer.style.display = 'none';
    eventInputContainer.style.display = 'flex';
    deleteEventButton.style.display = editing ? 'flex' : 'none';
    checkInputs();
    eventNameInput.focus();
    updateWindowHeight();
}

function closeForm() {
    eventInputContainer.style.display = 'none';
    updateDisplay();
    updateWindowHeight();
}

function addEvent() {
    editingIndex = -1;
    editingTarget = null;
    eventNameInput.value = '';
    eventDateInput.value = '';
    eventDatePicker.value = '';
    openForm(addEventLinkContainer, false);
}

function editEvent(event) {
    const link = event.target;
    if (!(link instanceof Element) || !link.classList.contains('edit-event-btn')) {
        return;
    }
    const index = parseInt(link.dataset.index, 10);
    const entries = readStoredEvents().entries;
    const entry = entries[index];
    if (entry === undefined) {
        return;
    }
    editingIndex = index;
    editingTarget = { name: entry.name, date: entry.date, slot: entry.slot };
    eventNameInput.value = entry.name;
    eventDateInput.value = toTypedDate(entry.date);
    eventDatePicker.value = entry.date;
    openForm(link.closest('.metric-row'), true);
}

// The stored position of the entry opened for editing, or -1 when it is gone.
function editedSlot(stored) {
    if (editingTarget === null) {
        return -1;
    }
    const matches = (entry) => entry.name === editingTarget.name && entry.date === editingTarget.date;
    const atSlot = stored.entries.find((entry) => entry.slot === editingTarget.slot);
    if (atSlot !== undefined && matches(atSlot)) {
        return atSlot.slot;
    }
    const elsewhere = stored.entries.find(matches);
    return elsewhere === undefined ? -1 : elsewhere.slot;
}

function saveEvent() {
    const name = eventNameInput.value.trim();
    const date = parseDate(eventDateInput.value.trim());
    if (name === '' || date === null) {
        return;
    }
    const stored = readStoredEvents();
    const items = itemsForWriting(stored);
    const entry = { name, date };
    const slot = editingIndex >= 0 ? editedSlot(stored) : -1;
    // An edited entry that has gone meanwhile is saved as a new one rather than lost.
    if (slot >= 0) {
        items[slot] = entry;
    } else {
        items.push(entry);
    }
    writeStoredItems(items);
    closeForm();
}

function cancelEvent() {
    closeForm();
}

function deleteEvent() {
    if (editingIndex < 0) {
        return;
    }
    const stored = readStoredEvents();
    const slot = editedSlot(stored);
    if (slot >= 0) {
        const items = itemsForWriting(stored);
        items.splice(slot, 1);
        writeStoredItems(items);
    }
    closeForm();
}

// ---------------------------------------------------------------------------
// Date picker

// The picker's own input type. While a reset is pending its type reads "text", which
// a second call inside the delay must not take for the picker's own.
let datePickerType = eventDatePicker.type;

function closeDatePicker() {
    eventDatePicker.blur();
    if (eventDatePicker.type !== 'text') {
        datePickerType = eventDatePicker.type;
    }
    eventDatePicker.type = 'text';
    setTimeout(() => {
        eventDatePicker.type = datePickerType;
    }, datePickerResetDelay);
}

function openDatePicker() {
    const text = eventDateInput.value.trim();
    const parsed = parseDate(text);
    if (parsed !== null) {
        eventDatePicker.value = parsed;
    } else {
        const leading = /^\d{1,2}/.exec(text);
        const month = leading === null ? 0 : Number(leading[0]);
        if (month >= 1 && month <= 12) {
            eventDatePicker.value = new Date().getFullYear() + '-' + twoDigits(month) + '-01';
        }
    }
    if (typeof eventDatePicker.showPicker === 'function') {
        try {
            eventDatePicker.showPicker();
            return;
        } catch {
            // Refused (for instance while the type is being reset): fall back to a click.
        }
    }
    eventDatePicker.focus();
    eventDatePicker.click();
}

function takePickedDate() {
    if (eventDatePicker.value === '') {
        return;
    }
    eventDateInput.value = toTypedDate(eventDatePicker.value);
    checkInputs();
}

function closeDatePickerOnOutsidePress(event) {
    if (!isFormOpen()) {
        return;
    }
    if (event.target instanceof Element && event.target.closest('.date-input-wrapper')) {
        return;
    }
    closeDatePicker();
}

// ---------------------------------------------------------------------------
// Start-up

closeButton.addEventListener('click', () => sendCommand('close_window'));
themeToggleButton.addEventListener('click', toggleTheme);
pinButton.addEventListener('click', togglePinned);
transparencyButton.addEventListener('click', toggleTransparency);
sizeButton.addEventListener('click', toggleConcise);
card.addEventListener('pointerdown', startDragFromPress);
addEventButton.addEventListener('click', addEvent);
eventsContainer.addEventListener('click', editEvent);
saveEventButton.addEventListener('click', saveEvent);
cancelEventButton.addEventListener('click', cancelEvent);
deleteEventButton.addEventListener('click', deleteEvent);
eventNameInput.addEventListener('input', checkInputs);
eventDateInput.addEventListener('input', checkInputs);
eventDateInput.addEventListener('focus', closeDatePicker);
calendarIcon.addEventListener('click', openDatePicker);
eventDatePicker.addEventListener('change', takePickedDate);
document.addEventListener('pointerdown', closeDatePickerOnOutsidePress);

eventDatePicker.min = formatDate(startOfToday());

setInterval(updateDisplay, redrawPeriod);

const startDark = localStorage.getItem('theme') === 'dark';
const startPinned = localStorage.getItem('isPinned') !== 'false';
const startConcise = localStorage.getItem('isConcise') === 'true';
const startTransparent = localStorage.getItem('isTransparent') === 'true';

if (startConcise) {
    document.body.classList.add('concise-mode');
    sendCommand('resize_window', { isConcise: true });
}
if (!startPinned) {
    pinButton.classList.remove('pinned');
    sendCommand('toggle_always_on_top', { isPinned: false });
} else {
    showPinHint();
}
if (startTransparent) {
    transparencyButton.classList.add('active');
    card.classList.add('transparent-mode');
}
if (startDark) {
    document.body.classList.add('dark-mode');
}

updateDisplay();
updateWindowHeight();
checkInputs();
